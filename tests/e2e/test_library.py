"""The Videos pane in the real window: two spoken videos imported through the
import dialog beside one placed on disk before the application starts show
once their imports finished; search, stars with favourites only, the order, a
new collection from the selection and its view; the Clips view of an opened
video lists its clips, and a video without clips says so in one sentence; the Imports view shows an import whose transcription
the backend holds up, and its cancel removes it; a deletion from the grid."""

import glob
import json
import os
import re
import shutil
import subprocess
import time
import uuid

from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support import expected_conditions as EC
from selenium.webdriver.support.ui import WebDriverWait

from conftest import screenshot
from inline_text import inner_text, split_sentences
from import_support import (clips_of, file_digest, made_once, make_speech_video, pending_stages, read_json,
                            transcript_of, wait_for)
from test_local_import import import_through_dialog
from test_main_window import sign_in
from test_sidebar import row

SUPPORT = os.path.join("Library", "Application Support", "Tessarvolde")
DONE = {"state": "done"}

# The second video's words, none of which the first one speaks: its title is
# told apart by them.
CITY_WORDS = ("we took the bus into the city in the morning and walked along the river to the old market "
              "where we bought fresh fruit then we visited the museum and the cathedral before the ride home")
CITY_MARKS = ("river", "market", "museum", "cathedral", "bus")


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
    made_once(video, ["one second of colour", colour], lambda out: subprocess.run(
        ["ffmpeg", "-v", "error", "-f", "lavfi", "-i", f"color=c={colour}:s=320x180:r=10:d=1",
         "-pix_fmt", "yuv420p", out], check=True, timeout=60))
    # The cover the import would have made.
    made_once(os.path.join(folder, vid + "-cover.jpg"), ["jpeg cover", file_digest(video)],
              lambda out: subprocess.run(["ffmpeg", "-v", "error", "-i", video, "-frames:v", "1", out],
                                         check=True, timeout=60))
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


def import_task_titles(driver):
    return driver.execute_script(
        "return [...document.querySelectorAll('.import-task .import-task-title')].map(e => e.textContent)")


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


def library_video(workspace, original_filename):
    """(video path, record) of the library video imported from that file name."""
    for info_path in glob.glob(os.path.join(workspace, "original-videos", "*", "info.json")):
        info = read_json(info_path)
        if info.get("original_filename") == original_filename:
            return os.path.join(os.path.dirname(info_path), info["uuid"] + "." + info["ext"]), info
    return None


def script_video_titles(backend):
    """The titles the backend's stand-in gives: "City walk" for the video
    that speaks CITY_WORDS, the markup-laden one for the other."""
    for word in CITY_MARKS:
        backend.post_json("/_control/llm-script", {"feature": "video-title", "contains": word,
                                                   "content": "City walk"})
    backend.post_json("/_control/llm-script", {"feature": "video-title", "content": "Bread <b>baking</b>"})


def word_only_in(transcript, elsewhere):
    """A word of the transcript that no part of `elsewhere` contains."""
    for w in transcript["words"]:
        word = re.sub(r"[^a-z]", "", w["w"].lower())
        if len(word) >= 5 and word not in elsewhere.lower():
            return word
    raise AssertionError(f"no word of its own in {transcript['text']!r}")


def sign_uploads(backend):
    """How many transcription uploads the backend was asked to sign."""
    return sum(1 for r in backend.get_json("/_control/requests")
               if r.get("method") == "POST" and r.get("path") == "/api/transcribe/sign-upload")


def imported_and_finished(workspace, name):
    found = library_video(workspace, name)
    return found if found and not pending_stages(found[1]) and found[1].get("title") else None


def test_library(driver, backend, app_env, home, tmp_path):
    wait = WebDriverWait(driver, 30)
    # Made once; the held import is the first video again under another name.
    media = str(tmp_path)
    bread = make_speech_video(os.path.join(media, "Bread day.mp4"))
    city = make_speech_video(os.path.join(media, "City day.mp4"), (CITY_WORDS,))
    held = os.path.join(media, "Harbour evening.mp4")
    shutil.copyfile(bread, held)
    wait.until(EC.presence_of_element_located((By.CSS_SELECTOR, ".login-screen")))
    driver.set_window_size(1280, 900)  # room for a row of cards with their titles
    with open(os.path.join(home, SUPPORT, "user-preferences.json")) as f:
        workspace = os.path.join(home, SUPPORT, "workspaces", json.load(f)["current_workspace"])
    alpine, alpine_video = place_video(workspace, "Alpine hike", 1_700_000_000, "teal")
    sign_in(driver, backend, app_env, wait)
    wait.until(EC.presence_of_element_located((By.CSS_SELECTOR, ".app .sidebar")))
    script_video_titles(backend)

    # Two imports through the dialog, one after the other (a second apart, so
    # the newest-first order is certain); each goes on in the background.
    started = time.monotonic()
    import_through_dialog(driver, wait, app_env, bread)
    first = wait_for(lambda: library_video(workspace, "Bread day.mp4"), 30, "the first import's record")
    wait_for(lambda: int(time.time()) > first[1]["imported_at_unix"], 5, "the next second")
    import_through_dialog(driver, wait, app_env, city)
    finished = {}
    for name in ("Bread day.mp4", "City day.mp4"):
        finished[name] = wait_for(lambda: imported_and_finished(workspace, name), 240,
                                  f"every stage of {name} to be done")
    print(f"both imports finished {time.monotonic() - started:.1f} s after the first pick")
    videos = {"Alpine hike": (alpine, alpine_video)}
    for name, (video, info) in finished.items():
        videos[info["title"]] = (info["uuid"], video)
    assert sorted(videos) == ["Alpine hike", "Bread <b>baking</b>", "City walk"], videos
    for title in ("Bread <b>baking</b>", "City walk"):
        assert clips_of(workspace, videos[title][0]), "no clips of " + title

    row(driver, "Videos").click()
    wait.until(lambda d: len(titles(d)) == 3)
    assert titles(driver) == ["City walk", "Bread <b>baking</b>", "Alpine hike"]  # newest import first
    assert not driver.find_elements(By.CSS_SELECTOR, ".scene-title b")
    assert driver.find_element(By.CSS_SELECTOR, ".scenes-pane > .chrome-footer").text == "3 Videos"
    painted(driver, "library-1-grid")

    # Search by title, then by a word only the city video's transcript holds
    # (the search looks at titles and transcripts).
    box = driver.find_element(By.CSS_SELECTOR, ".library-toolbar .search-field-input")
    box.send_keys("hike")
    wait.until(lambda d: titles(d) == ["Alpine hike"])
    assert driver.find_element(By.CSS_SELECTOR, ".scenes-pane > .chrome-footer").text == "1 Video"
    box.send_keys(Keys.ESCAPE)
    wait.until(lambda d: len(titles(d)) == 3)
    heard = word_only_in(transcript_of(videos["City walk"][1]),
                         transcript_of(videos["Bread <b>baking</b>"][1])["text"] + " " + " ".join(videos))
    box = driver.find_element(By.CSS_SELECTOR, ".library-toolbar .search-field-input")
    box.send_keys(heard)
    wait.until(lambda d: titles(d) == ["City walk"])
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
    driver.find_element(By.CSS_SELECTOR, ".bulk-bar .ghost").click()  # clear the selection

    # An opened video's Clips view lists the clips its import made.
    city_uuid, _ = videos["City walk"]
    card(driver, "City walk").click()
    wait.until(EC.presence_of_element_located((By.CSS_SELECTOR, ".three-col-nav")))
    [b for b in driver.find_elements(By.CSS_SELECTOR, ".three-col-nav-item")
     if b.find_element(By.CSS_SELECTOR, ".three-col-nav-label").text == "Clips"][0].click()
    made = clips_of(workspace, city_uuid)
    expected = sorted(clip.get("title") or clip.get("text") for clip, _ in made)
    wait.until(lambda d: len(d.find_elements(By.CSS_SELECTOR, ".scenes-pane .scene-card")) == len(made))
    assert sorted(e.get_attribute("textContent") for e in driver.find_elements(
        By.CSS_SELECTOR, ".scene-card .clip-card-title")) == expected
    assert driver.find_element(By.CSS_SELECTOR, ".scenes-pane .chrome-footer").text == \
        (f"{len(made)} Clip" if len(made) == 1 else f"{len(made)} Clips")
    painted(driver, "library-5-clips-view")

    # A video without clips: its Clips view says so in one sentence, the
    # space before the bold "Create clip" kept.
    row(driver, "Videos").click()
    wait.until(lambda d: len(titles(d)) == 3)
    card(driver, "Alpine hike").click()
    wait.until(EC.presence_of_element_located((By.CSS_SELECTOR, ".three-col-nav")))
    [b for b in driver.find_elements(By.CSS_SELECTOR, ".three-col-nav-item")
     if b.find_element(By.CSS_SELECTOR, ".three-col-nav-label").text == "Clips"][0].click()
    wait_for(lambda: inner_text(driver, ".scenes-pane .empty")
             == "No clips yet. Select transcript words and click Create clip.", 30, "the one sentence")
    assert split_sentences(driver) == []
    painted(driver, "library-5-no-clips")

    # An import the backend holds at its transcription's first request: the
    # Imports view shows it running, and its cancel removes it and its folder.
    backend.post_json("/_control/script", {"method": "POST", "path": "/api/transcribe/sign-upload",
                                           "status": 200, "body": "{}", "delay_ms": 120_000,
                                           "close": True, "times": 1, "content_type": "application/json"})
    signs_before = sign_uploads(backend)
    import_through_dialog(driver, wait, app_env, held)
    held_video, _ = wait_for(lambda: library_video(workspace, "Harbour evening.mp4"), 30, "the held import's record")
    wait_for(lambda: sign_uploads(backend) > signs_before, 60, "the held import's transcription to reach the backend")
    wait.until(EC.presence_of_element_located((By.CSS_SELECTOR, ".content.pane-imports")))
    wait.until(lambda d: import_task_titles(d) == ["Harbour evening.mp4"])
    painted(driver, "library-6-imports-running")
    cancel = driver.find_element(By.CSS_SELECTOR, ".import-task .import-task-cancel")
    assert cancel.get_attribute("title") == "Cancel import (deletes all associated files)"
    cancel.click()
    wait.until(lambda d: d.find_element(By.CSS_SELECTOR, ".import-tasks-pane .empty").text
               == "No imports in progress.")
    wait_for(lambda: not os.path.exists(os.path.dirname(held_video)), 30, "the held import's folder to go")
    painted(driver, "library-7-imports-cancelled")

    # Delete an imported video with its clips from the grid.
    bread_uuid, bread_video = videos["Bread <b>baking</b>"]
    clip_count = len(clips_of(workspace, bread_uuid))
    row(driver, "Videos").click()
    wait.until(lambda d: len(titles(d)) == 3)
    card(driver, "Bread <b>baking</b>").find_element(By.CSS_SELECTOR, ".card-checkbox").click()
    driver.find_element(By.CSS_SELECTOR, ".bulk-bar .danger").click()
    wait.until(lambda d: d.find_element(By.CSS_SELECTOR, ".confirm-title").text == "Delete video?")
    clip_text = "1 clip" if clip_count == 1 else f"{clip_count} clips"
    assert driver.find_element(By.CSS_SELECTOR, ".confirm-message").text == \
        f"This will also delete the {clip_text} created from this video. This can't be undone."
    painted(driver, "library-8-delete")
    driver.find_element(By.CSS_SELECTOR, ".confirm-actions .danger").click()
    wait.until(lambda d: sorted(titles(d)) == ["Alpine hike", "City walk"])
    # The card goes at the click; the folder once the video's jobs have stopped.
    wait_for(lambda: not os.path.exists(os.path.dirname(bread_video)), 30, "the deleted video's folder to go")
    wait_for(lambda: clips_of(workspace, bread_uuid) == [], 30, "the deleted video's clips to go")
    # The cancelled import left nothing behind that came back meanwhile.
    assert library_video(workspace, "Harbour evening.mp4") is None
    painted(driver, "library-9-deleted")
