"""What a team does, on its own S3 engine (the run's one-machine Ceph): one
account signed in in two homes, A and B. A video with speech imported in A
is transcribed (its audio through the engine), gets its clips and its title,
and the video and its clips reach B's window; a clip rendered in A (1:1)
reaches B's Download & Share step as a past render not on this device, and
B's Download brings the same bytes."""

import os

from selenium.common.exceptions import StaleElementReferenceException
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

from import_support import check_import_results, make_speech_video, pending_stages, read_json, wait_for
from test_clip_steps import open_step, share_row, text
from test_clips import clip_card
from test_library import library_video, painted, titles
from test_local_import import import_through_dialog
from test_sidebar import row
from test_workspace_sync import read_bytes
from two_homes import first_home_signed_in, second_home, sign_in, workspace_ids, workspaces_root

SQUARE = "1:1 square"
CLOUD_ONLY = "\u2601 Past render \u2014 not on this device"


def clip_titles(driver):
    return sorted(e.get_attribute("textContent")
                  for e in driver.find_elements(By.CSS_SELECTOR, ".scene-grid .clip-card-title"))


def square_row_status(driver):
    """The 1:1 row's status line, "" without one; None while the rows are drawn again."""
    try:
        lines = share_row(driver, SQUARE).find_elements(By.CSS_SELECTOR, ".share-row-status")
        return text(lines[0]) if lines else ""
    except (StaleElementReferenceException, IndexError):
        return None


def square_exported(driver):
    try:
        return bool(share_row(driver, SQUARE).find_elements(By.CSS_SELECTOR, ".share-row-exported"))
    except (StaleElementReferenceException, IndexError):
        return False


def show_square_row(driver, name):
    """A screenshot with the 1:1 row in view."""
    driver.execute_script("arguments[0].scrollIntoView({block: 'center'})", share_row(driver, SQUARE))
    painted(driver, name)


def open_share_step(driver, title):
    """The clip's editor on its Download & Share step."""
    row(driver, "Clips").click()
    wait_for(lambda: title in clip_titles(driver), 60, f"the clip card {title}")
    clip_card(driver, title).find_element(By.CSS_SELECTOR, ".clip-card-title").click()
    wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, ".editor-root .editor-nav-item"), 60, "the editor")
    open_step(driver, "Download & Share")
    wait_for(lambda: len(driver.find_elements(By.CSS_SELECTOR, ".share-row")) == 3, 30, "the format rows")


def test_team_import(driver, backend, app_env, home, tmp_path):
    assert backend.gateway, "this scenario is the S3 engine's: CTest runs it with TV_E2E_OBJECTS=s3"
    wait = WebDriverWait(driver, 60)
    driver.set_window_size(1500, 950)
    video = make_speech_video(os.path.join(str(tmp_path), "Team talk.mp4"))
    ws = first_home_signed_in(driver, backend, app_env, home, wait)
    a_ws = os.path.join(workspaces_root(home), ws)

    with second_home(app_env) as (b_env, b_driver):
        b_home = b_env["HOME"]
        b_wait = WebDriverWait(b_driver, 60)
        b_driver.set_window_size(1500, 950)
        sign_in(b_driver, backend, b_env, b_wait)
        wait_for(lambda: workspace_ids(b_home) == [ws], 60, "B on A's workspace")

        # A imports; every step runs, transcription's audio through the engine.
        import_through_dialog(driver, wait, app_env, video)
        found = wait_for(lambda: library_video(a_ws, "Team talk.mp4"), 30, "the import's record")
        uid = found[1]["uuid"]
        info_path = os.path.join(a_ws, "original-videos", uid, "info.json")
        wait_for(lambda: read_json(info_path).get("title") and not pending_stages(read_json(info_path)), 240,
                 "the import's every step")
        _, info, clips = check_import_results(a_ws, found[0], uid)
        names = sorted(clip["title"] for clip, _ in clips)
        print(f"imported in A: {info['title']!r} with clips {names}")

        # The video with its title, and its clips, in B's window.
        row(b_driver, "Videos").click()
        wait_for(lambda: info["title"] in titles(b_driver), 120, "A's video in B's Videos")
        row(b_driver, "Clips").click()
        wait_for(lambda: clip_titles(b_driver) == names, 60, "A's clips in B's Clips")
        painted(b_driver, "team-import-1-b-clips")

        # A renders the first clip square; its record and file go up.
        first = min((clip for clip, _ in clips), key=lambda c: c["start_word"])
        open_share_step(driver, first["title"])
        [b for b in share_row(driver, SQUARE).find_elements(By.CSS_SELECTOR, "button")
         if text(b) == "Render"][0].click()
        wait_for(lambda: square_exported(driver), 240, "A's 1:1 export")
        clip_folder = os.path.join(a_ws, "clips", uid, first["uuid"])
        [record] = read_json(os.path.join(clip_folder, "exports.json"))["exports"]
        assert record["format"] == "Square", record
        a_export = read_bytes(os.path.join(a_ws, record["path"]))
        assert a_export
        show_square_row(driver, "team-import-2-a-exported")

        # B sees the render as a past one, not on this device, and brings it down.
        open_share_step(b_driver, first["title"])
        wait_for(lambda: square_row_status(b_driver) == CLOUD_ONLY, 120, "A's export in B's Download & Share")
        show_square_row(b_driver, "team-import-3-b-past-render")
        [b for b in share_row(b_driver, SQUARE).find_elements(By.CSS_SELECTOR, "button")
         if text(b) == "Download"][0].click()
        wait_for(lambda: square_exported(b_driver), 120, "A's export downloaded in B")
        b_ws = os.path.join(workspaces_root(b_home), ws)
        assert read_bytes(os.path.join(b_ws, record["path"])) == a_export
