"""A signed-in start over a library of finished videos whose titles are
missing asks the backend a few things, never one request per video: the
launch walk asks for one title, and when the backend refuses it the other
videos wait for the next launch."""

import json
import os
import uuid
from collections import Counter

import pytest

from selenium.webdriver.common.by import By

from conftest import screenshot
from import_support import signed_in_workspace, wait_for, write_json

VIDEOS = 8
DONE = {"state": "done"}
STAGES = ("downloading", "scenes", "faces", "transcribing", "clips", "clip_titles")


def untitled_library(workspace):
    """Finished videos with a transcript, a scene report, a cover and two clips
    each, and no title. Returns the info.json paths."""
    infos = []
    for n in range(VIDEOS):
        video_uuid = str(uuid.uuid4())
        folder = os.path.join(workspace, "original-videos", video_uuid)
        os.makedirs(os.path.join(folder, "metadata"))
        with open(os.path.join(folder, video_uuid + ".mp4"), "w") as f:
            f.write("x")
        with open(os.path.join(folder, video_uuid + "-cover.webp"), "wb") as f:
            f.write(b"RIFF\x04\x00\x00\x00WEBP")
        info = os.path.join(folder, "info.json")
        # Compact on purpose: the launch walk writes each record back pretty,
        # which tells that it has passed the video.
        with open(info, "w") as f:
            json.dump({"uuid": video_uuid, "original_filename": f"talk{n}.mp4", "imported_at_unix": 1,
                       "ext": "mp4", "video_bytes": 1, "import_status": {s: DONE for s in STAGES}}, f)
        infos.append(info)
        write_json(os.path.join(folder, "metadata", "transcript.json"),
                   {"paragraphs": [], "text": "growing beans at home", "words": []})
        write_json(os.path.join(folder, "metadata", "scenes.json"),
                   {"duration": 30.0, "scenes": [{"start": 0.0}], "schema_version": 2,
                    "source_height": 1080, "source_width": 1920})
        for c in range(2):
            clip_uuid = str(uuid.uuid4())
            write_json(os.path.join(workspace, "clips", video_uuid, clip_uuid, "clip.json"),
                       {"uuid": clip_uuid, "video_uuid": video_uuid, "start_word": 0, "end_word": 3,
                        "start_ms": 0, "end_ms": 4000, "text": "growing beans", "created_at_unix": 1})
    return infos


def walked(info):
    with open(info) as f:
        return "\n" in f.read()


@pytest.fixture
def untitled(home, backend):
    workspace = signed_in_workspace(home, backend)
    infos = untitled_library(workspace)
    backend.post_json("/_control/script", {"method": "POST", "path": "/api/llm/chat", "status": 500,
                                           "body": {"error": "unavailable"}, "times": 100})
    return infos


@pytest.fixture
def app_env(app_env, untitled):
    # The library is in place before the application starts.
    return app_env


def test_start_asks_no_request_per_video(driver, backend, untitled):
    infos = untitled
    wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, ".app .sidebar .sidebar-item")
             and driver.find_elements(By.CSS_SELECTOR, ".app .today-pane"), 60, "the first screen")
    screenshot(driver, "startup-requests-1-first-screen")
    wait_for(lambda: all(walked(i) for i in infos), 60, "the launch walk over every video")
    chats = lambda: [r for r in backend.get_json("/_control/requests") if r["path"] == "/api/llm/chat"]
    wait_for(lambda: chats(), 60, "the first missing title asked for")
    paths = Counter(r["path"] for r in backend.get_json("/_control/requests"))
    assert paths["/api/llm/chat"] == 1, paths
    assert all(n < VIDEOS for n in paths.values()), paths
    print(f"requests at start over {VIDEOS} videos: {dict(paths)}")
