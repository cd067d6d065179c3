"""The library player in the real window: a video with speech placed on disk,
opened from the Videos pane. An X grab of the whole screen shows its picture
inside the stage; play, Space, the right arrow and a scrub move the position;
the trim confirmation over the stage hides the picture until it closes; a
trimmed middle range gives a shorter file and the import runs again to done;
a crop gives a smaller frame."""

import json
import os
import subprocess

import pytest
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support import expected_conditions as EC
from selenium.webdriver.support.ui import WebDriverWait

import x_screen
from conftest import driver_of, page_offset_on_screen, parent_of, png_pixels, screenshot
from import_support import STAGES, file_digest, made_once, read_json, write_json
from test_library import painted
from test_main_window import sign_in
from test_metadata import place_spoken_video
from small_window import SMALL, covered_controls, long_transcript_follows_seeks, resize
from test_sidebar import row

SUPPORT = os.path.join("Library", "Application Support", "Tessarvolde")
PICTURE = (0x22, 0x44, 0x66)  # the colour the spoken video is filled with


def probe(video):
    """(duration in seconds, width, height) of a video file, by ffprobe."""
    out = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                          "stream=width,height:format=duration", "-of", "json", video],
                         check=True, capture_output=True, timeout=60).stdout
    info = json.loads(out)
    stream = info["streams"][0]
    return float(info["format"]["duration"]), stream["width"], stream["height"]


def key_frame_every_second(video):
    """Re-encodes the video with a key frame each second: a trim copies the
    streams from the key frame before its start, so a middle cut needs one
    near it."""
    tmp = video + ".keys.mp4"
    made_once(tmp, ["key frame every second", file_digest(video)], lambda out: subprocess.run(
        ["ffmpeg", "-v", "error", "-y", "-i", video, "-c:v", "libx264", "-preset", "ultrafast",
         "-g", "10", "-pix_fmt", "yuv420p", "-c:a", "copy", "-movflags", "+faststart", out],
        check=True, timeout=120))
    os.replace(tmp, video)


def write_scene_report(video):
    """The scene report an import leaves, where the player reads duration and size."""
    duration, width, height = probe(video)
    folder = os.path.dirname(video)
    write_json(os.path.join(folder, "metadata", "scenes.json"), {
        "schema_version": 2, "duration": duration, "source_width": width, "source_height": height,
        "scenes": [{"start": 0.0}]})
    return duration


def grab_screen(name):
    w, _, rgb = x_screen.grab_to(os.path.join(os.environ["TV_E2E_SCREENSHOTS"], name + ".png"))
    return w, rgb


def page_origin(driver):
    """Where the page's top-left corner sits on the X screen, matched on the
    sidebar column, which nothing native covers."""
    page_png = screenshot(driver, "player-origin-page")
    pw, ph, page = png_pixels(page_png)
    sw, screen = grab_screen("player-origin-screen")
    points = [(int(pw * 0.02) + i * 7, int(ph * (j + 0.5) / 40)) for i in range(6) for j in range(40)]
    _, dx, dy = page_offset_on_screen(driver, (pw, ph, page), (sw, len(screen) // (sw * 3), screen), points)
    win = driver.get_window_rect()
    return win["x"] + dx, win["y"] + dy


def stage_rect(driver, selector=".player-area .video-stage"):
    return driver.execute_script(
        "const r = document.querySelector(arguments[0]).getBoundingClientRect();"
        "return [r.left, r.top, r.width, r.height];", selector)


def picture_share(driver, origin, name, selector=".player-area .video-stage", tenths_down=9):
    """The share of points inside the stage rectangle (its upper `tenths_down`
    tenths) that show the video's colour on the X screen (a page screenshot
    never holds the native picture)."""
    points = [(i / 10, j / 10) for i in range(1, 10) for j in range(1, tenths_down + 1)]
    return _picture_at(driver, origin, name, selector, points) / len(points)


def picture_in_corners(driver, origin, name, selector=".player-area .video-stage"):
    """How many of the four corners of the stage rectangle (just inside it)
    show the video's colour on the X screen: all four where the picture
    covers the stage, whatever the captions in its middle hide."""
    return _picture_at(driver, origin, name, selector, [(x, y) for x in (0.03, 0.97) for y in (0.03, 0.97)])


def _picture_at(driver, origin, name, selector, points):
    """How many `points` (fractions of the stage rectangle) show the video's
    colour on the grabbed screen."""
    sw, screen = grab_screen(name)
    left, top, width, height = stage_rect(driver, selector)
    hits = 0
    for fx, fy in points:
        a = (int(origin[1] + top + height * fy) * sw + int(origin[0] + left + width * fx)) * 3
        if max(abs(screen[a + k] - PICTURE[k]) for k in range(3)) <= 12:
            hits += 1
    return hits


def seconds_shown(driver, selector):
    text = driver.find_element(By.CSS_SELECTOR, selector).get_attribute("textContent")
    minutes, seconds = text.split(":")
    return int(minutes) * 60 + int(seconds)


def position(driver):
    """The Player's position text in whole seconds."""
    return seconds_shown(driver, ".player-area .controls .time")


def duration_shown(driver):
    return seconds_shown(driver, ".player-area .controls .time.right")


def play_button(driver):
    return driver.find_element(By.CSS_SELECTOR, ".player-area .controls button.icon")


def tool_button(driver, title):
    return driver.find_element(By.CSS_SELECTOR, f".player-area .controls button[title='{title}']")


def button_in(driver, selector, text):
    for b in driver.find_elements(By.CSS_SELECTOR, selector + " button"):
        if b.get_attribute("textContent") == text:
            return b
    raise AssertionError(f"no button {text} in {selector}")


def drag_handle(driver, edge, fraction):
    """Drags a trim handle to a fraction of the strip, the way a pointer does."""
    strip = driver.find_element(By.CSS_SELECTOR, ".trim-strip")
    handle = driver.find_element(By.CSS_SELECTOR, f".trim-handle[data-edge='{edge}']")
    width = strip.rect["width"]
    ActionChains(driver).click_and_hold(handle).move_to_element_with_offset(
        strip, int(width * (fraction - 0.5)), 0).release().perform()


def handle_at(driver, which):
    """A trim handle's place in percent of the strip, as the program rendered it."""
    style = driver.find_element(By.CSS_SELECTOR, f".trim-handle.{which}").get_attribute("style")
    return float(style.split("left:")[1].split("%")[0])


def probed(video):
    """The probe, or nothing while the file is being replaced."""
    try:
        return probe(video)
    except (subprocess.CalledProcessError, KeyError, IndexError, ValueError):
        return None


def reimported(video, info_path):
    """The import ran again on the replaced file: every stage finished and the
    scene report describes the new file."""
    # The record first: it is read in-process, where a probe starts ffprobe.
    status = read_json(info_path).get("import_status", {})
    if any(status.get(s, {}).get("state") not in ("done", "skipped") for s in STAGES):
        return False
    now = probed(video)
    if not now:
        return False
    scenes = read_json(os.path.join(os.path.dirname(video), "metadata", "scenes.json"))
    return (abs(scenes["duration"] - now[0]) < 0.5 and
            (scenes["source_width"], scenes["source_height"]) == now[1:])


def open_first_video(driver, backend, app_env, wait):
    """Signs in and opens the first video of the Videos pane on the player's
    stage, its length known."""
    sign_in(driver, backend, app_env, wait)
    wait.until(EC.presence_of_element_located((By.CSS_SELECTOR, ".app .sidebar")))
    row(driver, "Videos").click()
    wait.until(EC.presence_of_element_located((By.CSS_SELECTOR, ".scene-grid .scene-card"))).click()
    wait.until(EC.presence_of_element_located((By.CSS_SELECTOR, ".player-area .video-stage")))
    wait.until(lambda d: d.find_element(By.CSS_SELECTOR, ".player-area .controls .time.right")
               .get_attribute("textContent") != "0:00")


def web_process_gl_threads(driver):
    """LP_NUM_THREADS as each WebKit process below the driver has it
    (None: not set)."""
    root, found = driver.service.process.pid, []
    for entry in (e for e in os.listdir("/proc") if e.isdigit()):
        pid = int(entry)
        try:
            with open(f"/proc/{pid}/comm") as f:
                if not f.read().startswith("WebKitWebProces"):
                    continue
            up = pid
            while up > 1 and up != root:
                up = parent_of(up)
            if up != root:
                continue
            with open(f"/proc/{pid}/environ", "rb") as f:
                env = dict(v.split(b"=", 1) for v in f.read().split(b"\0") if b"=" in v)
        except OSError:
            continue  # ended meanwhile
        found.append(env.get(b"LP_NUM_THREADS"))
    return found


@pytest.fixture
def driver(app_env, home):
    """The application's lines go to a file: what playing writes is read at the end."""
    yield from driver_of(app_env, os.path.join(home, "application.log"))


def check_play_lines(home):
    """Playing writes the lines the player's record asks for (the clock against
    the audio), not a line for every few paints of the window."""
    with open(os.path.join(home, "application.log"), errors="replace") as f:
        lines = f.read().splitlines()
    assert [line for line in lines if line.startswith("[av-sync] ")], "no [av-sync] line"
    assert not [line for line in lines if line.startswith("[present/window] ")]


def test_player(driver, backend, app_env, home):
    wait = WebDriverWait(driver, 60)
    wait.until(EC.presence_of_element_located((By.CSS_SELECTOR, ".login-screen")))
    with open(os.path.join(home, SUPPORT, "user-preferences.json")) as f:
        workspace = os.path.join(home, SUPPORT, "workspaces", json.load(f)["current_workspace"])
    folder, video = place_spoken_video(workspace, "Park day")
    key_frame_every_second(video)
    duration = write_scene_report(video)
    assert duration > 12, duration  # room for a ten-second arrow step and a middle cut
    info_path = os.path.join(folder, "info.json")

    driver.set_window_size(1500, 950)
    open_first_video(driver, backend, app_env, wait)
    painted(driver, "player-1-open")

    # The native picture fills the stage on the screen.
    origin = page_origin(driver)
    wait.until(lambda d: picture_share(d, origin, "player-2-picture-screen") > 0.9)

    # Play moves the position; Space pauses it where it is.
    play_button(driver).click()
    wait.until(lambda d: position(d) >= 2)
    # The page's web processes draw the software GL on one thread: split over
    # every core, a playing video's page changes cost them several cores.
    threads = web_process_gl_threads(driver)
    assert threads and all(t == b"0" for t in threads), threads
    ActionChains(driver).send_keys(Keys.SPACE).perform()
    wait.until(lambda d: play_button(d).get_attribute("title") == "Play")
    paused_at = position(driver)
    painted(driver, "player-3-paused")

    # The right arrow while paused: ten seconds on, never past the end.
    ActionChains(driver).send_keys(Keys.ARROW_RIGHT).perform()
    wait.until(lambda d: position(d) >= min(paused_at + 9, int(duration) - 1))
    painted(driver, "player-4-arrow")
    # Right again runs into the end; left from there lands ten seconds before
    # the end, not ten seconds before a place past it.
    ActionChains(driver).send_keys(Keys.ARROW_RIGHT).send_keys(Keys.ARROW_LEFT).perform()
    wait.until(lambda d: abs(position(d) - (duration - 10)) <= 1)

    # A click on the seek strip at a quarter of its width.
    strip = driver.find_element(By.CSS_SELECTOR, ".player-area .video-progress.scrubber-strip")
    ActionChains(driver).move_to_element_with_offset(strip, int(-strip.rect["width"] / 4), 0).click().perform()
    quarter = int(duration / 4)
    wait.until(lambda d: abs(position(d) - quarter) <= 1)
    painted(driver, "player-5-scrub")

    # Trim a middle range: the confirmation hides the picture until it closes.
    tool_button(driver, "Trim video").click()
    wait.until(EC.presence_of_element_located((By.CSS_SELECTOR, ".trim-strip")))
    drag_handle(driver, "a", 0.25)
    drag_handle(driver, "b", 0.75)
    wait.until(lambda d: handle_at(d, "end") < 80)
    assert 15 < handle_at(driver, "start") < 35 and 65 < handle_at(driver, "end")
    button_in(driver, ".trim-controls", "Trim & re-import").click()
    wait.until(EC.presence_of_element_located((By.CSS_SELECTOR, ".confirm-backdrop")))
    painted(driver, "player-6-trim-confirm")
    wait.until(lambda d: picture_share(d, origin, "player-6-trim-confirm-screen") < 0.1)
    button_in(driver, ".confirm-backdrop", "Trim & re-import").click()
    wait.until(EC.invisibility_of_element_located((By.CSS_SELECTOR, ".confirm-backdrop")))
    wait.until(lambda d: (probed(video) or (duration,))[0] < duration * 0.7)
    trimmed = probe(video)[0]
    assert trimmed > duration * 0.3, (trimmed, duration)
    WebDriverWait(driver, 180).until(lambda d: reimported(video, info_path))
    # The Player's duration follows the replaced file.
    wait.until(lambda d: abs(duration_shown(d) - int(probe(video)[0])) <= 1)
    painted(driver, "player-7-trimmed")
    wait.until(lambda d: picture_share(d, origin, "player-7-trimmed-screen") > 0.9)

    # Crop with the seeded box: a smaller frame.
    _, width, height = probe(video)
    wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, ".player-area .controls button[title='Crop video']"))
    tool_button(driver, "Crop video").click()
    wait.until(EC.presence_of_element_located((By.CSS_SELECTOR, "#crop-box")))
    painted(driver, "player-8-crop")
    button_in(driver, ".crop-controls", "Export crop").click()
    wait.until(lambda d: (probed(video) or (0, width, height))[1:] != (width, height))
    _, new_width, new_height = probe(video)
    assert new_width < width and new_height < height, (new_width, new_height, width, height)
    WebDriverWait(driver, 180).until(lambda d: reimported(video, info_path))
    # The stage takes the new frame size and shows the cropped file.
    wait.until(lambda d: d.find_element(By.ID, "video-src-dims").get_attribute("data-src-w") == str(new_width))
    painted(driver, "player-9-cropped")
    wait.until(lambda d: picture_share(d, origin, "player-9-cropped-screen") > 0.9)

    # In a small window the player yields room to the middle column and keeps
    # its controls clear; the page never scrolls while the transcript follows
    # seeks through a long transcript.
    resize(driver, SMALL)
    assert covered_controls(driver, ".player-area .controls") == []
    painted(driver, "player-10-small-window")
    long_transcript_follows_seeks(driver, video, probe(video)[0])
    painted(driver, "player-11-small-window-seeked")

    # Back to the large window: the native picture follows the stage on every
    # change of size (the whole X screen holds the native layer).
    driver.set_window_size(1500, 950)
    wait.until(lambda d: picture_share(d, origin, "player-12-large-again-screen") > 0.9)
    # Grown while the stage is away (the Videos pane shows): the video opened
    # again fills its stage, not the rectangle the small window's stage had
    # (the stage's corner stays where it was, so only the size tells).
    resize(driver, SMALL)
    wait.until(lambda d: picture_in_corners(d, origin, "player-13-small-again-screen") == 4)
    row(driver, "Videos").click()
    wait.until(EC.presence_of_element_located((By.CSS_SELECTOR, ".scene-grid .scene-card")))
    driver.set_window_size(1500, 950)
    driver.find_element(By.CSS_SELECTOR, ".scene-grid .scene-card").click()
    wait.until(EC.presence_of_element_located((By.CSS_SELECTOR, ".player-area .video-stage")))
    wait.until(lambda d: picture_share(d, origin, "player-14-opened-large-screen") > 0.9)
    check_play_lines(home)
