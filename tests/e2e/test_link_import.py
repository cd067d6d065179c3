"""A link typed into the import dialog: a loopback server serves a spoken
MP4, yt-dlp downloads it, the video opens once imported, and the
transcription, title and subtitled clips follow against the local backend.
The sidebar's Importing pill comes while it runs and goes once nothing is
left, and the Imports view says the import finished."""

import glob
import os
import shutil
import tempfile

import pytest
from selenium.webdriver.common.by import By
from selenium.webdriver.support import expected_conditions as EC
from selenium.webdriver.support.ui import WebDriverWait

from conftest import screenshot
from import_support import (LinkServer, check_import_results, make_speech_video, pending_stages,
                            read_json, signed_in_workspace, wait_for)


@pytest.fixture
def link_server():
    folder = tempfile.mkdtemp(prefix="tv-e2e-links-")
    make_speech_video(os.path.join(folder, "walk.mp4"))
    server = LinkServer(folder)
    yield server
    server.close()
    shutil.rmtree(folder, ignore_errors=True)


@pytest.fixture
def workspace(home, backend):
    return signed_in_workspace(home, backend)


@pytest.fixture
def app_env(home, backend, workspace):
    env = dict(os.environ)
    env["HOME"] = home
    env["TESSARVOLDE_BACKEND_URL"] = backend.url
    # The distribution's yt-dlp, so the test never fetches a release.
    env["TESSARVOLDE_YT_DLP"] = shutil.which("yt-dlp") or "/usr/bin/yt-dlp"
    return env


def pill_count(driver):
    pills = driver.find_elements(By.CSS_SELECTOR, ".sidebar .imports-pill .sidebar-badge")
    return int(pills[0].text) if pills else 0


def open_import_dialog(driver, wait):
    # No control opens the dialog yet: the automation-only page message does.
    driver.execute_script("window.webkit.messageHandlers.tv.postMessage("
                          "JSON.stringify({kind: 'automation_open_import'}))")
    return wait.until(EC.presence_of_element_located((By.CSS_SELECTOR, ".confirm-backdrop .import-modal-card")))


def imported_video(workspace, link):
    for info_path in glob.glob(os.path.join(workspace, "original-videos", "*", "info.json")):
        info = read_json(info_path)
        if info.get("source_url") == link:
            folder = os.path.dirname(info_path)
            return os.path.join(folder, info["uuid"] + ".mp4"), info
    return None


def test_link_import_through_the_dialog(driver, backend, workspace, link_server):
    wait = WebDriverWait(driver, 30)
    driver.set_window_size(1280, 900)  # room for the pill below the library rows
    wait_for(lambda: driver.execute_script("return window.innerHeight") >= 800, 10, "the larger window")
    # Two frames, so the next screenshot shows the larger window painted.
    driver.execute_async_script("requestAnimationFrame(() => requestAnimationFrame(arguments[0]))")
    wait.until(EC.presence_of_element_located((By.CSS_SELECTOR, ".app .sidebar")))
    assert pill_count(driver) == 0
    card = open_import_dialog(driver, wait)
    link = link_server.url("walk.mp4")
    card.find_element(By.CSS_SELECTOR, ".import-url-row input").send_keys(link)
    screenshot(driver, "link-import-1-dialog")
    card.find_element(By.CSS_SELECTOR, ".import-url-row button.primary").click()

    # The dialog closes on the Imports view, and the pill counts the import
    # (the whole run takes seconds: a download, an analysis, a transcription).
    wait.until(EC.presence_of_element_located((By.CSS_SELECTOR, ".content.pane-imports")))
    wait.until(lambda d: not d.find_elements(By.CSS_SELECTOR, ".import-modal-card"))
    wait_for(lambda: pill_count(driver) >= 1, 30, "the Importing pill")
    screenshot(driver, "link-import-2-importing")

    found = wait_for(lambda: imported_video(workspace, link), 120, "the imported video's folder")
    video, _ = found
    info_path = os.path.join(os.path.dirname(video), "info.json")
    wait_for(lambda: os.path.exists(video) and not pending_stages(read_json(info_path)), 300,
             "every stage to be done")
    transcript, info, clips = check_import_results(workspace, video, read_json(info_path)["uuid"])
    assert info["source_url"] == link

    wait_for(lambda: pill_count(driver) == 0, 30, "the Importing pill to go")
    # Still on the Imports view when the clips were done: its banner names the video.
    wait_for(lambda: "Import finished" in driver.find_element(By.CSS_SELECTOR, ".content").text, 30,
             "the import finished banner")
    screenshot(driver, "link-import-3-done")
    print(f"{len(transcript['words'])} words, title {info['title']!r}, {len(clips)} clips")
