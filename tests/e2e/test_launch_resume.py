"""A video a quit left half imported (file in place, every later stage
pending) on a signed-in home: the launch resume transcribes it against the
local backend, titles it and makes subtitled clips, while the sidebar's
Importing pill shows it, and the pill goes once nothing is left."""

import json
import os
import time
import uuid

import pytest
from selenium.webdriver.common.by import By

from conftest import screenshot
from import_support import (check_import_results, make_speech_video, pending_stages, read_json,
                            signed_in_workspace, wait_for, write_json)

VIDEO_UUID = str(uuid.UUID("5d1c0b7e-3a44-4c6e-9b0f-2e7d8c9a1b3f"))


@pytest.fixture
def left_video(home, backend):
    workspace = signed_in_workspace(home, backend)
    folder = os.path.join(workspace, "original-videos", VIDEO_UUID)
    os.makedirs(folder)
    video = make_speech_video(os.path.join(folder, VIDEO_UUID + ".mp4"))
    pending = {"state": "pending"}
    write_json(os.path.join(folder, "info.json"), {
        "uuid": VIDEO_UUID, "original_filename": "walk.mp4", "imported_at_unix": int(time.time()),
        "ext": "mp4", "video_bytes": os.path.getsize(video),
        "import_status": {"downloading": {"state": "done"}, "scenes": pending, "faces": pending,
                          "transcribing": pending, "clips": pending, "clip_titles": pending}})
    return workspace, video


@pytest.fixture
def app_env(home, backend, left_video):
    env = dict(os.environ)
    env["HOME"] = home
    env["TESSARVOLDE_BACKEND_URL"] = backend.url
    return env


def pill_count(driver):
    pills = driver.find_elements(By.CSS_SELECTOR, ".sidebar .imports-pill .sidebar-badge")
    return int(pills[0].text) if pills else 0


def test_launch_resume_transcribes_a_left_video(driver, backend, left_video):
    workspace, video = left_video
    info_path = os.path.join(os.path.dirname(video), "info.json")
    driver.set_window_size(1280, 900)  # room for the pill below the library rows
    wait_for(lambda: driver.execute_script("return window.innerHeight") >= 800, 10, "the larger window")
    # Two frames, so the next screenshot shows the larger window painted.
    driver.execute_async_script("requestAnimationFrame(() => requestAnimationFrame(arguments[0]))")
    wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, ".app .sidebar"), 30, "the signed-in window")
    # The pill counts the one unfinished video while its stages run.
    wait_for(lambda: pill_count(driver) == 1 or not pending_stages(read_json(info_path)), 30,
             "the Importing pill")
    screenshot(driver, "launch-resume-1-importing")

    wait_for(lambda: not pending_stages(read_json(info_path)), 240, "every stage to be done")
    transcript, info, clips = check_import_results(workspace, video, VIDEO_UUID)
    # The transcription asked the backend itself: nothing was asked before the sign-in.
    paths = [r["path"] for r in backend.get_json("/_control/requests")]
    assert "/api/transcribe/sign-upload" in paths
    assert not os.path.exists(os.path.join(os.path.dirname(video), VIDEO_UUID + "-audio.m4a"))

    wait_for(lambda: pill_count(driver) == 0, 30, "the Importing pill to go")
    screenshot(driver, "launch-resume-2-done")
    print(f"{len(transcript['words'])} words, title {info['title']!r}, {len(clips)} clips")
