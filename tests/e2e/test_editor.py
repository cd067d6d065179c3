"""The clip editor in the real window: a clip of a spoken video placed on
disk, opened from the Clips view. Dragging the trim bar's end handle stores
the new range in params.json and clip.json and rebuilds the subtitles; the
Vertical format narrows the crop frame to 9:16; the preview's overlay iframe
and the player's overlay view both draw the line at the paused time; at X
level the subtitle chip of the player's overlay view is dragged up (a
whole-screen grab mid-drag shows it moved) and the vertical slot's position
changes; one Space toggles play once; hovering the watermark frames it with
handles; with a dropdown open a click over the stage only closes it; a word
edited on the Subtitles step reaches the file and the overlay at its time;
the native picture follows the preview's stage as the window grows, and when
a window manager maximises the window while the preview is away."""

import json
import os
import subprocess
import uuid

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support import expected_conditions as EC
from selenium.webdriver.support.ui import WebDriverWait

from import_support import SPOKEN, read_json, write_json
from test_clips import clip_card
from test_library import painted
from test_main_window import sign_in
from test_metadata import place_spoken_video, transcript_for
from test_player import (grab_screen, key_frame_every_second, page_origin, picture_in_corners, picture_share,
                         write_scene_report)
from test_sidebar import row
from window_manager import maximise, restore, window_manager

SUPPORT = os.path.join("Library", "Application Support", "Tessarvolde")
CLIP_START, CLIP_END = 1000, 7000
WATERMARK = "@parkwalk"


def place_clip(workspace, video_uuid, watermark=False, words=20):
    """A clip over the first `words` words (twenty: CLIP_START to CLIP_END),
    ending where the next word starts, and its subtitles in lines of three
    words, as clip creation leaves them; with `watermark`, parameters holding
    one."""
    spoken = transcript_for(SPOKEN.split())["words"]
    end_ms = spoken[words]["s"]
    clip = {"uuid": str(uuid.uuid4()), "video_uuid": video_uuid, "start_word": 0, "end_word": words - 1,
            "start_ms": CLIP_START, "end_ms": end_ms, "text": "the weather was good",
            "created_at_unix": 1_700_000_100, "title": "Park walk"}
    folder = os.path.join(workspace, "clips", video_uuid, clip["uuid"])
    write_json(os.path.join(folder, "clip.json"), clip)
    inside = [w for w in spoken if CLIP_START <= w["s"] and w["e"] <= end_ms]
    lines = [{"words": [{"start_ms": w["s"], "end_ms": w["e"], "text": w["w"]} for w in inside[i:i + 3]]}
             for i in range(0, len(inside), 3)]
    write_json(os.path.join(folder, "subtitles.json"), {"version": 1, "lines": lines})
    if not watermark:
        return clip, folder
    # A watermark in the top half, clear of the subtitle chip, for every format.
    write_json(os.path.join(folder, "params.json"),
               {"watermark": {"enabled": True, "text": WATERMARK, "opacity": 1.0, "x_pct": 50.0,
                              "y_pct": 25.0, "font_size_ratio": 0.05}})
    return clip, folder


def rect(driver, selector):
    return driver.execute_script(
        "const r = document.querySelector(arguments[0]).getBoundingClientRect();"
        "return [r.left, r.top, r.width, r.height];", selector)


def play_text(driver):
    return driver.find_element(By.CSS_SELECTOR, ".editor-transport button.icon").get_attribute("textContent")


def chip_on_screen(driver, origin, name):
    """The centre of the subtitle chip's dark box as the whole-screen grab
    shows it inside the crop frame (the player's overlay view draws it over
    the blue video); none while no chip shows."""
    width, rgb = grab_screen(name)
    left, top, w, h = rect(driver, ".editor-crop-frame")
    dark = []
    for y in range(int(origin[1] + top + h * 0.3), int(origin[1] + top + h) - 2, 2):
        for x in range(int(origin[0] + left) + 2, int(origin[0] + left + w) - 2, 2):
            at = (y * width + x) * 3
            if max(rgb[at:at + 3]) < 30:
                dark.append((x, y))
    if len(dark) < 20:
        return None
    xs = sorted(p[0] for p in dark)
    ys = sorted(p[1] for p in dark)
    return xs[len(xs) // 2], ys[len(ys) // 2]


def in_iframe(driver, script):
    """Runs `script` (a function body given `doc`) on the document of the
    preview's overlay iframe, read from the main page without switching the
    driver into the frame (which would take the keys from the page)."""
    return driver.execute_script(
        "const f = document.getElementById('overlay-iframe'); const doc = f && f.contentDocument;"
        "if (!doc) return null; return (doc => {" + script + "})(doc);")


def iframe_chip_words(driver):
    """The words the iframe's subtitle chip shows, lower-cased; none while it
    draws no chip."""
    return in_iframe(driver, "const c = doc.getElementById('sub-chip'); if (!c) return null;"
                             "return [...c.querySelectorAll('.sub-word')].map(w => w.textContent.toLowerCase());")


def paused_source_ms(driver):
    bar = driver.find_element(By.CSS_SELECTOR, ".editor-progress")
    return int(bar.get_attribute("data-start-src-ms")) + int(bar.get_attribute("data-cur-eff-ms"))


def line_at(folder, t):
    """The words of the line whose span holds `t` in the subtitles file."""
    for line in read_json(os.path.join(folder, "subtitles.json"))["lines"]:
        shown = [w for w in line["words"] if not w.get("hidden")]
        if shown and shown[0]["start_ms"] <= t <= shown[-1]["end_ms"]:
            return [w["text"].lower() for w in shown]
    return None


def xdotool(*args):
    subprocess.run(["xdotool", *[str(a) for a in args]], check=True, timeout=30)


def chip_dark_at(x, y, name):
    """Whether the whole-screen grab shows the chip's dark box around the
    pointer (the video around it is blue; its letters are light)."""
    width, rgb = grab_screen(name)
    dark = 0
    for yy in range(y - 10, y + 11, 2):
        for xx in range(x - 16, x + 17, 2):
            at = (yy * width + xx) * 3
            dark += max(rgb[at:at + 3]) < 30
    return dark >= 12


def light_in_upper_half(driver, origin, name):
    """How many points of the crop frame's upper half are near white on the
    whole-screen grab (the watermark's letters over the blue video)."""
    width, rgb = grab_screen(name)
    left, top, w, h = rect(driver, ".editor-crop-frame")
    light = 0
    for y in range(int(origin[1] + top) + 2, int(origin[1] + top + h / 2), 2):
        for x in range(int(origin[0] + left) + 2, int(origin[0] + left + w) - 2, 2):
            at = (y * width + x) * 3
            light += min(rgb[at:at + 3]) > 225
    return light


def handles_at(corners, name):
    """How many of the four corner boxes of the whole-screen grab hold the
    white square of an editing handle (11 px, dark edged, over blue video)."""
    width, rgb = grab_screen(name)
    found = 0
    for x, y in corners:
        white = 0
        for yy in range(y - 4, y + 5):
            for xx in range(x - 4, x + 5):
                at = (yy * width + xx) * 3
                white += min(rgb[at:at + 3]) > 225
        found += white >= 40
    return found


def vertical_position(folder):
    return read_json(os.path.join(folder, "params.json"))["subtitles"]["vertical"]["vertical_position"]


def test_editor(driver, backend, app_env, home):
    wait = WebDriverWait(driver, 60)
    wait.until(EC.presence_of_element_located((By.CSS_SELECTOR, ".login-screen")))
    with open(os.path.join(home, SUPPORT, "user-preferences.json")) as f:
        workspace = os.path.join(home, SUPPORT, "workspaces", json.load(f)["current_workspace"])
    folder, video = place_spoken_video(workspace, "Park day")
    key_frame_every_second(video)
    write_scene_report(video)
    clip, clip_folder = place_clip(workspace, os.path.basename(folder), watermark=True)
    subtitles_before = read_json(os.path.join(clip_folder, "subtitles.json"))

    driver.set_window_size(1500, 950)
    sign_in(driver, backend, app_env, wait)
    wait.until(EC.presence_of_element_located((By.CSS_SELECTOR, ".app .sidebar")))
    row(driver, "Clips").click()
    wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, ".scene-grid .clip-card-title"))
    clip_card(driver, "Park walk").find_element(By.CSS_SELECTOR, ".clip-card-title").click()
    wait.until(EC.presence_of_element_located((By.CSS_SELECTOR, ".editor-root .trim-bar")))
    wait.until(lambda d: play_text(d) == "❚❚")
    painted(driver, "editor-1-open")
    origin = page_origin(driver)
    # The overlay view draws the clip's watermark from the start, however
    # late its page finished loading.
    wait.until(lambda d: light_in_upper_half(d, origin, "editor-1-open-screen") >= 20)

    # The end handle dragged a fifth of the track to the left: a second
    # after the release both records hold the new end, and the subtitles
    # were rebuilt for it.
    track = driver.find_element(By.CSS_SELECTOR, ".trim-bar-track")
    handle = driver.find_element(By.CSS_SELECTOR, ".trim-bar-handle.end")
    ActionChains(driver).click_and_hold(handle).move_by_offset(-int(track.rect["width"] * 0.2), 0) \
        .release().perform()
    params_path = os.path.join(clip_folder, "params.json")
    wait.until(lambda d: os.path.exists(params_path) and read_json(params_path).get("end_ms"))
    new_end = read_json(params_path)["end_ms"]
    assert CLIP_START < new_end < CLIP_END, new_end
    wait.until(lambda d: read_json(os.path.join(clip_folder, "clip.json"))["end_ms"] == new_end)
    wait.until(lambda d: read_json(os.path.join(clip_folder, "subtitles.json")) != subtitles_before)
    for line in read_json(os.path.join(clip_folder, "subtitles.json"))["lines"]:
        assert all(w["end_ms"] <= new_end for w in line["words"]), line
    painted(driver, "editor-2-trimmed")

    # Vertical: the crop frame narrows to 9:16 and the choice is stored.
    for b in driver.find_elements(By.CSS_SELECTOR, ".seg-control .seg"):
        if b.get_attribute("textContent") == "Vertical 9:16":
            b.click()
    wait.until(lambda d: abs(rect(d, ".editor-crop-frame")[2] / rect(d, ".editor-crop-frame")[3] - 9 / 16) < 0.01)
    wait.until(lambda d: read_json(params_path)["format"] == "Vertical")
    painted(driver, "editor-3-vertical")

    # Paused on the first line: a click on the progress bar while paused
    # seeks there. (A pause timed against playback can overshoot the trimmed
    # clip's few seconds on a loaded machine and stop at its end.)
    if play_text(driver) == "❚❚":
        ActionChains(driver).send_keys(Keys.SPACE).perform()
        wait.until(lambda d: play_text(d) == "▶")
    first = read_json(os.path.join(clip_folder, "subtitles.json"))["lines"][0]["words"]
    bar = driver.find_element(By.CSS_SELECTOR, ".editor-progress")
    middle = (first[0]["start_ms"] + first[-1]["end_ms"]) // 2 - int(bar.get_attribute("data-start-src-ms"))
    share = middle / int(bar.get_attribute("data-dur-ms"))
    ActionChains(driver).move_to_element_with_offset(bar, int(bar.rect["width"] * (share - 0.5)), 0) \
        .click().perform()
    wait.until(lambda d: line_at(clip_folder, paused_source_ms(d)) == [w["text"].lower() for w in first])
    assert play_text(driver) == "▶"
    wait.until(lambda d: chip_on_screen(d, origin, "editor-4-chip-screen") is not None)
    # After the trim moved the play range, the preview's overlay iframe in the
    # page still draws the line at the paused time, as the overlay view does.
    # Both read again on each poll: the bar's time settles a tick after the pause.
    def iframe_draws_paused_line(d):
        shown_line = line_at(clip_folder, paused_source_ms(d))
        words = iframe_chip_words(d)
        return words == shown_line if shown_line is not None else bool(words)
    wait.until(iframe_draws_paused_line)
    before = vertical_position(clip_folder)
    horizontal = read_json(params_path)["subtitles"]["horizontal"]

    # At X level: press on the chip the player's overlay view shows, move up,
    # grab the whole screen mid-drag, release.
    x, y = chip_on_screen(driver, origin, "editor-4-chip-screen")
    xdotool("mousemove", x, y)
    xdotool("mousedown", 1)
    for dy in (10, 40, 80):
        xdotool("mousemove", x, y - dy)
    wait.until(lambda d: chip_dark_at(x, y - 80, "editor-5-chip-mid-drag-screen"))
    xdotool("mouseup", 1)
    wait.until(lambda d: vertical_position(clip_folder) > before)
    assert read_json(params_path)["subtitles"]["horizontal"] == horizontal
    grab_screen("editor-6-chip-dropped-screen")

    # One Space on the keyboard, one toggle: the drag left the keys with the page.
    xdotool("key", "space")
    wait.until(lambda d: play_text(d) == "❚❚")
    painted(driver, "editor-7-playing")
    xdotool("key", "space")
    wait.until(lambda d: play_text(d) == "▶")

    # Hovering the watermark on the overlay view frames it with four handles;
    # moving off takes them away. The iframe lays the same page out at the
    # same size, so its watermark box is where the view draws it.
    frame = rect(driver, ".editor-overlay-iframe")
    box = in_iframe(driver, "const r = doc.querySelector('.overlay-watermark').getBoundingClientRect();"
                            "return [r.left, r.top, r.width, r.height];")
    left, top = origin[0] + frame[0] + box[0], origin[1] + frame[1] + box[1]
    corners = [(int(left + dx), int(top + dy)) for dx in (-1, box[2] + 1) for dy in (-1, box[3] + 1)]
    assert handles_at(corners, "editor-8-watermark-screen") == 0
    xdotool("mousemove", int(left + box[2] / 2), int(top + box[3] / 2))
    wait.until(lambda d: handles_at(corners, "editor-9-watermark-hover-screen") == 4)
    stage = rect(driver, ".editor-stage-wrap")
    xdotool("mousemove", int(origin[0] + stage[0] + stage[2] + 40), int(origin[1] + stage[1] + stage[3] + 40))
    wait.until(lambda d: handles_at(corners, "editor-10-watermark-left-screen") == 0)

    # A dropdown open over the stage: a click there closes it and leaves play alone.
    triggers = driver.find_elements(By.CSS_SELECTOR, ".dd-trigger")
    if triggers:
        triggers[0].click()
        wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, ".dd-backdrop"))
        stage = rect(driver, ".editor-stage-wrap")
        xdotool("mousemove", int(origin[0] + stage[0] + stage[2] / 2), int(origin[1] + stage[1] + stage[3] / 2))
        xdotool("click", 1)
        # Asked of the page in one script: an element list can go stale as the
        # backdrop leaves.
        wait.until(lambda d: d.execute_script("return !document.querySelector('.dd-backdrop')"))
        assert play_text(driver) == "▶"

    # Subtitles: a click on the second word's chip seeks there and opens its
    # editor; the word typed and Enter reach the file, and the overlay shows
    # it at its time. (The overlay runs a little behind the picture, so the
    # line's first word would be a boundary case.)
    for item in driver.find_elements(By.CSS_SELECTOR, ".editor-nav-item"):
        if "Subtitles" in item.get_attribute("textContent"):
            item.click()
    second_chip = '.cue-row[data-line-idx="0"] .word-chip-wrap:nth-child(3) .word-chip'
    wait.until(EC.element_to_be_clickable((By.CSS_SELECTOR, second_chip))).click()
    wait.until(lambda d: d.execute_script("return document.activeElement && document.activeElement.id")
               == "subtitle-word-editor-0-1")
    ActionChains(driver).key_down(Keys.CONTROL).send_keys("a").key_up(Keys.CONTROL) \
        .send_keys("meadow").send_keys(Keys.ENTER).perform()
    subtitles_path = os.path.join(clip_folder, "subtitles.json")
    wait.until(lambda d: read_json(subtitles_path)["lines"][0]["words"][1]["text"] == "meadow")
    wait.until(lambda d: not d.find_elements(By.ID, "subtitle-word-editor-0-1"))
    word_start = read_json(subtitles_path)["lines"][0]["words"][1]["start_ms"]
    wait.until(lambda d: abs(paused_source_ms(d) - word_start) < 100)
    wait.until(lambda d: "meadow" in (iframe_chip_words(d) or []))
    assert play_text(driver) == "▶"
    painted(driver, "editor-11-word-edited")
    grab_screen("editor-11-word-edited-screen")

    for w, h, name in ((900, 600, "editor-12-small"), (1920, 1080, "editor-13-large")):
        driver.set_window_size(w, h)
        painted(driver, name)
        grab_screen(name + "-screen")
    # From the small window to the large one the native picture follows the
    # preview's stage, not the rectangle it had in the small window: the crop
    # frame (9:16, unshaded) shows the video's colour on the X screen.
    wait.until(lambda d: picture_share(d, origin, "editor-14-large-picture-screen", ".editor-crop-frame") > 0.8)

    # A user maximises through the window manager, here while the preview is
    # away (the Clips list shows): the clip opened again in the maximised
    # window shows its picture over the whole stage, not at the size the
    # small window's stage had, left in the stage's corner. The stage's
    # corner stays where it was, so only the layer's size tells.
    with window_manager():
        window = driver.tv_x_window
        restore(driver, window, 100, 100, 900, 600)
        origin = page_origin(driver)
        wait.until(lambda d: picture_in_corners(d, origin, "editor-15-wm-small-screen", ".editor-crop-frame") == 4)
        row(driver, "Clips").click()
        wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, ".scene-grid .clip-card-title"))
        maximise(driver, window)
        clip_card(driver, "Park walk").find_element(By.CSS_SELECTOR, ".clip-card-title").click()
        wait.until(EC.presence_of_element_located((By.CSS_SELECTOR, ".editor-root .editor-crop-frame")))
        origin = page_origin(driver)
        wait.until(lambda d: picture_share(d, origin, "editor-16-wm-maximised-screen", ".editor-crop-frame") > 0.8)
        # And back, with the preview shown throughout.
        restore(driver, window, 100, 100, 900, 600)
        origin = page_origin(driver)
        wait.until(lambda d: picture_in_corners(d, origin, "editor-17-wm-restored-screen", ".editor-crop-frame") == 4)
