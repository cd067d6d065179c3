"""The Clips, Images and Audio views in the real window, over media placed on
disk before the application starts: a finished video with six clips, two
images and two audio files. Clips opened from the sidebar: a search, a star
saved into favorites.json, three cards Shift-selected and deleted (their
folders gone and their paths handed to the backend's cloud deletion), and a
card opening the clip editor. Images: a card's details, its title edited and
saved into the sidecar. Audio: cards whose players read their length through
the application's own audio route."""

import json
import os
import shutil
import subprocess
import uuid


from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support import expected_conditions as EC
from selenium.webdriver.support.ui import WebDriverWait

from import_support import read_json, wait_for, write_json
from test_library import painted, place_video
from test_main_window import sign_in
from test_metadata import set_field
from test_sidebar import row

SUPPORT = os.path.join("Library", "Application Support", "Tessarvolde")
CLIP_TITLES = ["Opening words", "River walk", "Market morning", "Museum visit", "Cathedral bells", "Ride home"]


def place_clips(workspace, video_uuid, video):
    """Six clips of a few seconds with the cover an import makes, the first
    title the newest."""
    cover = os.path.join(workspace, "clip-cover.jpg")
    subprocess.run(["ffmpeg", "-v", "error", "-i", video, "-frames:v", "1", "-vf", "scale=-2:360", cover],
                   check=True, timeout=60)
    made = []
    for k, title in enumerate(CLIP_TITLES):
        clip = {"uuid": str(uuid.uuid4()), "video_uuid": video_uuid, "start_word": 0, "end_word": 1,
                "start_ms": 0, "end_ms": 2000 + 1000 * k, "text": f"words of {title.lower()}",
                "created_at_unix": 1_700_000_100 - k, "title": title}
        path = os.path.join(workspace, "clips", video_uuid, clip["uuid"], "clip.json")
        write_json(path, clip)
        shutil.copyfile(cover, os.path.join(os.path.dirname(path), "cover.jpg"))
        # "Last modified" reads the file's time: the creation order, until one is opened.
        os.utime(path, (clip["created_at_unix"], clip["created_at_unix"]))
        made.append(clip)
    return made


def place_image(workspace, colour, title):
    stem = str(uuid.uuid4())
    folder = os.path.join(workspace, "images")
    os.makedirs(folder, exist_ok=True)
    image = os.path.join(folder, stem + ".png")
    subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", f"color=c={colour}:s=640x400:d=1",
                    "-frames:v", "1", image], check=True, timeout=60)
    subprocess.run(["ffmpeg", "-v", "error", "-i", image, "-vf", "scale=320:-2", "-c:v", "libwebp",
                    os.path.join(folder, stem + "-small.webp")], check=True, timeout=60)
    write_json(os.path.join(folder, stem + ".json"), {"title": title, "description": "", "tags": [],
                                                      "imported_at": 1_700_000_000, "orig_ext": "png",
                                                      "orig_bytes": os.path.getsize(image)})
    return image


def place_audio(workspace, name, seconds):
    folder = os.path.join(workspace, "audios")
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, name)
    subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", f"sine=frequency=440:duration={seconds}",
                    "-c:a", "aac", path], check=True, timeout=60)
    return path


def audio_players(driver):
    """What each audio card's player says, once each has its length or an error."""
    script = ("return [...document.querySelectorAll('.audio-pane audio')].map(a => ({duration: a.duration, "
              "ready: a.readyState, network: a.networkState, error: a.error && a.error.code}))")
    return wait_for(lambda: (lambda ps: ps if ps and all(p["error"] or p["duration"] for p in ps) else None)(
        driver.execute_script(script)), 20, "the players to load or fail")


def clip_titles(driver):
    return driver.execute_script(
        "return [...document.querySelectorAll('.scene-grid .clip-card-title')].map(e => e.textContent)")


def clip_card(driver, title):
    for c in driver.find_elements(By.CSS_SELECTOR, ".scene-grid .scene-card"):
        if c.find_element(By.CSS_SELECTOR, ".clip-card-title").get_attribute("textContent") == title:
            return c
    raise AssertionError("no clip card " + title)


def deleted_prefixes(backend):
    out = set()
    for entry in backend.get_json("/_control/sync-deletions"):
        body = entry.get("body", entry) if isinstance(entry, dict) else {}
        out.update(body.get("prefixes", []))
    return out


def test_clips(driver, backend, app_env, home):
    wait = WebDriverWait(driver, 30)
    wait.until(EC.presence_of_element_located((By.CSS_SELECTOR, ".login-screen")))
    with open(os.path.join(home, SUPPORT, "user-preferences.json")) as f:
        workspace = os.path.join(home, SUPPORT, "workspaces", json.load(f)["current_workspace"])
    video_uuid, video = place_video(workspace, "City walk", 1_700_000_000, "navy")
    clips = place_clips(workspace, video_uuid, video)
    image = place_image(workspace, "orange", "Sunset")
    place_image(workspace, "teal", "")
    for name, seconds in (("interview.m4a", 3), ("jingle.m4a", 2)):
        place_audio(workspace, name, seconds)

    driver.set_window_size(900, 600)
    sign_in(driver, backend, app_env, wait)
    wait.until(EC.presence_of_element_located((By.CSS_SELECTOR, ".app .sidebar")))

    # The Clips view lists every clip of the finished video, newest first.
    row(driver, "Clips").click()
    wait.until(lambda d: clip_titles(d) == CLIP_TITLES)
    assert driver.find_element(By.CSS_SELECTOR, ".scenes-pane > .chrome-footer").text == "6 Clips"
    painted(driver, "clips-1-list-900")
    driver.set_window_size(1920, 1080)
    painted(driver, "clips-2-list-1920")

    # A search, then back.
    box = driver.find_element(By.CSS_SELECTOR, ".library-toolbar .search-field-input")
    box.send_keys("museum")
    wait.until(lambda d: clip_titles(d) == ["Museum visit"])
    box.send_keys(Keys.ESCAPE)
    wait.until(lambda d: len(clip_titles(d)) == 6)

    # A star, saved into the workspace's favourites.
    clip_card(driver, "River walk").find_element(By.CSS_SELECTOR, ".card-fav").click()
    wait.until(lambda d: "active" in clip_card(d, "River walk").find_element(By.CSS_SELECTOR, ".card-fav")
               .get_attribute("class"))
    favorites = os.path.join(workspace, "preferences", "favorites.json")
    wait_for(lambda: os.path.exists(favorites) and clips[1]["uuid"] in read_json(favorites).get("clips", []),
             10, "the star in favorites.json")

    # Three cards by Shift, deleted from the bar.
    clip_card(driver, "Market morning").find_element(By.CSS_SELECTOR, ".card-checkbox").click()
    # The bar appears with the first selection and moves the cards down: the
    # Shift click aims at where the card is once it has.
    wait.until(lambda d: d.find_element(By.CSS_SELECTOR, ".bulk-bar .scenes-count").text == "1 clip selected")
    last = clip_card(driver, "Cathedral bells").find_element(By.CSS_SELECTOR, ".card-checkbox")
    ActionChains(driver).key_down(Keys.SHIFT).click(last).key_up(Keys.SHIFT).perform()
    wait.until(lambda d: d.find_element(By.CSS_SELECTOR, ".bulk-bar .scenes-count").text == "3 clips selected")
    painted(driver, "clips-3-selection")
    driver.find_element(By.CSS_SELECTOR, ".bulk-bar .danger").click()
    wait.until(lambda d: d.find_element(By.CSS_SELECTOR, ".confirm-title").text == "Delete 3 clips?")
    painted(driver, "clips-4-confirm")
    driver.find_element(By.CSS_SELECTOR, ".confirm-actions .danger").click()
    wait.until(lambda d: clip_titles(d) == ["Opening words", "River walk", "Ride home"])
    gone = clips[2:5]
    for clip in gone:
        assert not os.path.exists(os.path.join(workspace, "clips", video_uuid, clip["uuid"]))
    assert os.path.isdir(os.path.join(workspace, "clips", video_uuid))
    wanted = {f"clips/{video_uuid}/{clip['uuid']}/" for clip in gone}
    wait_for(lambda: wanted <= deleted_prefixes(backend), 10, "the cloud deletion of the three clips")

    # Images: a card's details, a new title saved into its sidecar.
    driver.set_window_size(900, 600)
    row(driver, "Images").click()
    wait.until(lambda d: len(d.find_elements(By.CSS_SELECTOR, ".images-pane .scene-card")) == 2)
    painted(driver, "clips-5-images-900")
    name = os.path.basename(image)
    [c for c in driver.find_elements(By.CSS_SELECTOR, ".images-pane .scene-card")
     if c.find_element(By.CSS_SELECTOR, "img").get_attribute("alt") == name][0].click()
    title = wait.until(EC.presence_of_element_located((By.CSS_SELECTOR, ".image-detail-meta input")))
    assert title.get_attribute("value") == "Sunset"
    stats = [e.get_attribute("textContent") for e in driver.find_elements(By.CSS_SELECTOR, ".image-detail-stat-val")]
    assert stats[0] == name and stats[1].endswith("B"), stats
    painted(driver, "clips-6-image-detail-900")
    set_field(driver, title, "Sunset over the bay")
    driver.find_element(By.CSS_SELECTOR, ".image-detail-meta .ghost").click()
    wait.until(lambda d: not d.find_elements(By.CSS_SELECTOR, ".image-detail-card"))
    sidecar = os.path.join(workspace, "images", os.path.splitext(name)[0] + ".json")
    wait_for(lambda: read_json(sidecar).get("title") == "Sunset over the bay", 10, "the title in the sidecar")
    assert read_json(sidecar).get("imported_at") == 1_700_000_000

    # Audio: both files as cards, each player pointed at the audio route.
    driver.set_window_size(1920, 1080)
    row(driver, "Audio").click()
    wait.until(lambda d: len(d.find_elements(By.CSS_SELECTOR, ".audio-pane audio")) == 2)
    assert sorted(a.get_attribute("src").rsplit("/", 1)[-1] for a in driver.find_elements(
        By.CSS_SELECTOR, ".audio-pane audio")) == ["interview.m4a", "jingle.m4a"]
    assert driver.find_element(By.CSS_SELECTOR, ".scenes-pane > .chrome-footer").text == "2 Audio"
    painted(driver, "clips-7-audio-1920")
    players = audio_players(driver)

    # Back in Clips, a card opens the clip editor.
    row(driver, "Clips").click()
    wait.until(lambda d: len(clip_titles(d)) == 3)
    clip_card(driver, "Ride home").find_element(By.CSS_SELECTOR, ".clip-card-title").click()
    wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, ".main-area .editor-root"))
    painted(driver, "clips-8-editor")
    # Opening moved the clip to the front of "Last modified".
    touched = os.path.join(workspace, "clips", video_uuid, clips[5]["uuid"], "clip.json")
    wait_for(lambda: os.path.getmtime(touched) > os.path.getmtime(
        os.path.join(workspace, "clips", video_uuid, clips[0]["uuid"], "clip.json")), 5, "the opened clip's touch")

    # Each player read its length through the audio route (served on loopback,
    # where the web view's media engine loads it).
    durations = [p["duration"] for p in players]
    assert sorted(round(d) for d in durations) == [2, 3], durations
