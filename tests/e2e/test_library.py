"""The Videos pane in the real window over videos placed on disk before the
application starts: search, stars with favourites only, the order, a new
collection from the selection and its view, and a deletion from the grid."""

import json
import os
import subprocess
import uuid

from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support import expected_conditions as EC
from selenium.webdriver.support.ui import WebDriverWait

from conftest import screenshot
from import_support import wait_for
from test_main_window import sign_in
from test_sidebar import row

SUPPORT = os.path.join("Library", "Application Support", "Tessarvolde")
DONE = {"state": "done"}


def write_json(path, value):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        json.dump(value, f, indent=2)


def saved_collection_names(path):
    """The names in a collections file, or None while it is missing or half
    written: the save runs in the background after the click."""
    try:
        with open(path) as f:
            saved = json.load(f)
    except (OSError, ValueError):
        return None
    saved = saved if isinstance(saved, list) else saved.get("collections", [])
    return [c.get("name") for c in saved if isinstance(c, dict)]


def place_video(workspace, title, imported_at, colour):
    vid = str(uuid.uuid4())
    folder = os.path.join(workspace, "original-videos", vid)
    os.makedirs(folder)
    video = os.path.join(folder, vid + ".mp4")
    subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", f"color=c={colour}:s=320x180:r=10:d=1",
                    "-pix_fmt", "yuv420p", video], check=True, timeout=60)
    # The cover the import would have made.
    subprocess.run(["ffmpeg", "-v", "error", "-i", video, "-frames:v", "1",
                    os.path.join(folder, vid + "-cover.jpg")], check=True, timeout=60)
    status = {k: DONE for k in ("downloading", "scenes", "faces", "transcribing", "clips", "clip_titles")}
    write_json(os.path.join(folder, "info.json"), {
        "uuid": vid, "original_filename": vid + ".mp4", "imported_at_unix": imported_at, "title": title,
        "ext": "mp4", "import_status": status})
    return vid, video


def painted(driver, name):
    """A screenshot once the page has painted what the last change drew."""
    driver.execute_async_script(
        "const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()))")
    screenshot(driver, name)


def titles(driver):
    return driver.execute_script(
        "return [...document.querySelectorAll('.scene-grid .scene-title')].map(e => e.textContent)")


def card(driver, title):
    for c in driver.find_elements(By.CSS_SELECTOR, ".scene-card"):
        if c.find_element(By.CSS_SELECTOR, ".scene-title").get_attribute("textContent") == title:
            return c
    raise AssertionError("no card " + title)


def choose(driver, wait, trigger_title, label):
    driver.find_element(By.CSS_SELECTOR, f".scenes-pane .dd-trigger[title='{trigger_title}']").click()
    for item in wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, ".dd-menu .dd-item")):
        if item.find_element(By.CSS_SELECTOR, ".dd-item-label").get_attribute("textContent") == label:
            item.click()
            return
    raise AssertionError("no option " + label)


def test_library(driver, backend, app_env, home):
    wait = WebDriverWait(driver, 30)
    wait.until(EC.presence_of_element_located((By.CSS_SELECTOR, ".login-screen")))
    with open(os.path.join(home, SUPPORT, "user-preferences.json")) as f:
        workspace = os.path.join(home, SUPPORT, "workspaces", json.load(f)["current_workspace"])
    videos = {}
    for i, (title, colour) in enumerate([("Alpine hike", "teal"), ("Bread <b>baking</b>", "orange"),
                                         ("City walk", "purple")]):
        videos[title] = place_video(workspace, title, 1_700_000_000 + i, colour)
    sign_in(driver, backend, app_env, wait)
    wait.until(EC.presence_of_element_located((By.CSS_SELECTOR, ".app .sidebar")))
    row(driver, "Videos").click()
    wait.until(lambda d: len(titles(d)) == 3)
    assert titles(driver) == ["City walk", "Bread <b>baking</b>", "Alpine hike"]  # newest import first
    assert not driver.find_elements(By.CSS_SELECTOR, ".scene-title b")
    assert driver.find_element(By.CSS_SELECTOR, ".scenes-pane > .chrome-footer").text == "3 Videos"
    painted(driver, "library-1-grid")

    # Search by title.
    box = driver.find_element(By.CSS_SELECTOR, ".library-toolbar .search-field-input")
    box.send_keys("walk")
    wait.until(lambda d: titles(d) == ["City walk"])
    assert driver.find_element(By.CSS_SELECTOR, ".scenes-pane > .chrome-footer").text == "1 Video"
    box.send_keys(Keys.ESCAPE)
    wait.until(lambda d: len(titles(d)) == 3)

    # A star, then favourites only.
    card(driver, "Alpine hike").find_element(By.CSS_SELECTOR, ".card-star").click()
    wait.until(lambda d: "fav" in card(d, "Alpine hike").find_element(By.CSS_SELECTOR, ".card-star")
               .get_attribute("class"))
    driver.find_element(By.CSS_SELECTOR, ".tb-btn[title='Favorites only']").click()
    wait.until(lambda d: titles(d) == ["Alpine hike"])
    painted(driver, "library-2-favourites")
    with open(os.path.join(workspace, "preferences", "favorites.json")) as f:
        assert videos["Alpine hike"][0] in json.load(f)["videos"]
    driver.find_element(By.CSS_SELECTOR, ".tb-btn[title='Favorites only']").click()
    wait.until(lambda d: len(titles(d)) == 3)

    # The order.
    choose(driver, wait, "", "Name (A\u2013Z)")
    wait.until(lambda d: titles(d) == ["Alpine hike", "Bread <b>baking</b>", "City walk"])

    # A new collection from two selected cards; the pane then shows it.
    card(driver, "Alpine hike").find_element(By.CSS_SELECTOR, ".card-checkbox").click()
    card(driver, "City walk").find_element(By.CSS_SELECTOR, ".card-checkbox").click()
    wait.until(lambda d: d.find_element(By.CSS_SELECTOR, ".bulk-bar .scenes-count").text == "2 videos selected")
    painted(driver, "library-3-selection")
    choose(driver, wait, "Add the current selection to a collection", "+ New collection\u2026")
    name = wait.until(EC.presence_of_element_located((By.CSS_SELECTOR, ".confirm-input")))
    name.send_keys("Outdoors")
    driver.find_element(By.XPATH, "//button[text()='Create']").click()
    wait.until(lambda d: titles(d) == ["Alpine hike", "City walk"])
    collections_file = os.path.join(workspace, "preferences", "videos_collections.json")
    wait_for(lambda: saved_collection_names(collections_file) == ["Outdoors"], 30,
             "the new collection in videos_collections.json")

    # The collection view: its section and the rest.
    choose(driver, wait, "Filter by collection", "All collections")
    choose(driver, wait, "Group videos by collection", "View: By collection")
    wait.until(lambda d: [h.text for h in d.find_elements(By.CSS_SELECTOR, ".scene-section-header")]
               == ["Outdoors", "Uncategorized"])
    painted(driver, "library-4-collections")

    # Delete one video from the grid.
    driver.find_element(By.CSS_SELECTOR, ".bulk-bar .ghost").click()  # clear the selection
    card(driver, "Bread <b>baking</b>").find_element(By.CSS_SELECTOR, ".card-checkbox").click()
    driver.find_element(By.CSS_SELECTOR, ".bulk-bar .danger").click()
    wait.until(lambda d: d.find_element(By.CSS_SELECTOR, ".confirm-title").text == "Delete video?")
    assert driver.find_element(By.CSS_SELECTOR, ".confirm-message").text == \
        "This removes the video and all its import data."
    painted(driver, "library-5-delete")
    driver.find_element(By.CSS_SELECTOR, ".confirm-actions .danger").click()
    wait.until(lambda d: sorted(titles(d)) == ["Alpine hike", "City walk"])
    assert not os.path.exists(os.path.dirname(videos["Bread <b>baking</b>"][1]))
    painted(driver, "library-6-deleted")
