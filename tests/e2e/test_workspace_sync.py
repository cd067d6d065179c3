"""One account on two homes of one machine: A signs in first and gets one
workspace; B signs in, restores it and drops its own empty default; records
written in A reach B by the periodic discovery pull (the realtime token is
refused), and a video A deletes from the cloud leaves B too."""

import json
import os
import uuid

from selenium.webdriver.support.ui import WebDriverWait

from conftest import _wait_until, screenshot
from import_support import STAGES
from two_homes import (first_home_signed_in, read, refuse_realtime_tokens, reported, second_home,
                       session_call, sign_in, switcher_entries, workspace_ids, workspaces_root,
                       write_whole)


def test_two_homes_one_account(driver, backend, app_env, home):
    wait = WebDriverWait(driver, 60)
    refuse_realtime_tokens(backend)

    # A: signed in on a fresh install, one workspace, registered.
    ws = first_home_signed_in(driver, backend, app_env, home, wait)

    video = str(uuid.uuid4())
    clip = str(uuid.uuid4())
    a_ws = os.path.join(workspaces_root(home), ws)
    # An imported video: its media stays in the cloud on B, its record comes down.
    write_whole(os.path.join(a_ws, "original-videos", video, video + ".mp4"), "x")
    write_whole(os.path.join(a_ws, "original-videos", video, "info.json"),
                json.dumps({"uuid": video, "original_filename": "talk.mp4", "imported_at_unix": 1,
                            "ext": "mp4", "video_bytes": 1,
                            "import_status": {s: {"state": "done"} for s in STAGES}}))
    write_whole(os.path.join(a_ws, "clips", video, clip, "clip.json"), '{"v":1}')
    _wait_until(lambda: reported(backend, f"clips/{video}/{clip}/clip.json"), 60, "A's first upload")

    # B: its own home and session bus, so its start does not go to A.
    with second_home(app_env) as (b_env, b_driver):
        b_home = b_env["HOME"]
        b_wait = WebDriverWait(b_driver, 60)
        sign_in(b_driver, backend, b_env, b_wait)
        b_ws = os.path.join(workspaces_root(b_home), ws)
        b_clip = os.path.join(b_ws, "clips", video, clip, "clip.json")
        _wait_until(lambda: read(b_clip) == '{"v":1}', 60, "A's record restored in B")
        _wait_until(lambda: workspace_ids(b_home) == [ws], 60, "B's empty default dropped")
        assert os.path.isfile(os.path.join(b_ws, "original-videos", video, "info.json"))
        assert not os.path.exists(os.path.join(b_ws, "original-videos", video, video + ".mp4"))

        # A later edit in A arrives by B's next discovery pull.
        write_whole(os.path.join(a_ws, "clips", video, clip, "clip.json"), '{"v":2}')
        _wait_until(lambda: read(b_clip) == '{"v":2}', 60, "A's edit in B")

        # A's video deleted from the cloud leaves B.
        session_call(backend, home, "/api/sync/delete-prefix",
                     {"prefixes": [f"original-videos/{video}/"], "workspace_uuid": ws})
        _wait_until(lambda: not os.path.exists(os.path.join(b_ws, "original-videos", video)), 60,
                    "the deleted video gone from B")

        assert switcher_entries(driver, wait) == ["My workspace"]
        assert switcher_entries(b_driver, b_wait) == ["My workspace"]
        screenshot(driver, "workspace-sync-a")
        screenshot(b_driver, "workspace-sync-b")
