"""One account on two homes of one machine: A signs in first and gets one
workspace; B signs in, restores it and drops its own empty default; a record
written in A reaches B by realtime; with B's socket dropped and its realtime
token refused, the next reaches B by its discovery pull; a video A deletes
from the cloud leaves B too. B's copy of A's video stays in the cloud until
B opens it in the player, which downloads the same bytes. A logs out: only
A's sign-in ends, and B keeps syncing. Then B's own sign-in is ended on the
backend: B goes to the sign-in screen with its unsynced file kept; another
address signing in there is asked first (and cancels), and the file goes up
once B's own address signs in again."""

import json
import os
import re
import subprocess
import tempfile
import urllib.request
import uuid

from selenium.common.exceptions import StaleElementReferenceException
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support import expected_conditions as EC
from selenium.webdriver.support.ui import WebDriverWait

from conftest import _wait_until, machine_hardware_uuid, screenshot
from import_support import STAGES, made_once
from test_main_window import press
from test_sidebar import row
from two_homes import (SUPPORT, read, reported, second_home, session_call, sign_in, switcher_entries,
                       workspace_ids, workspaces_root, write_whole)


def session_of(home):
    with open(os.path.join(home, SUPPORT, "tessarvolde-session.json")) as f:
        return json.load(f)


def session_token(home):
    return session_of(home)["device_token"]


def in_cloud(backend, home, ws, relpath):
    """Whether the cloud lists the relpath, asked with the home's own session."""
    rows = json.loads(session_call(backend, home, "/api/sync/rows", {"workspace_uuid": ws}))["rows"]
    return any(r.get("relpath") == relpath for r in rows)


def log_out(drv, wait):
    """Log out from Preferences → Account, confirmed."""
    drv.find_element(By.CSS_SELECTOR, ".app").click()
    press(drv, ",", Keys.CONTROL)
    wait.until(EC.presence_of_element_located((By.CSS_SELECTOR, ".prefs-card")))
    [t for t in drv.find_elements(By.CSS_SELECTOR, ".prefs-tab") if t.text == "Account"][0].click()
    wait.until(EC.element_to_be_clickable((By.CSS_SELECTOR, ".prefs-account-row button.danger"))).click()
    wait.until(EC.element_to_be_clickable((By.CSS_SELECTOR, ".confirm-actions button.danger"))).click()
    wait.until(EC.presence_of_element_located((By.CSS_SELECTOR, ".login-screen")))


def end_sign_in_on_backend(backend, home):
    """What a log-out elsewhere with this sign-in's tokens does to it."""
    req = urllib.request.Request(
        backend.url + "/api/devices/self-disconnect", method="POST",
        data=json.dumps({"refresh_token": session_of(home)["refresh_token"],
                         "hardware_uuid": machine_hardware_uuid()}).encode(),
        headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(req, timeout=10) as r:
        assert r.status == 200


def joined_connections(backend, ws):
    return sum(1 for c in backend.get_json("/_control/realtime")
               if c["joined"] and c["open"] and c["workspace"] == ws)


def by_token(r, token):
    return any(v == "Bearer " + token for k, v in r["headers"].items() if k.lower() == "authorization")


def rows_read_by(backend, token):
    """Whether the home of `token` asked for the rows since the log was cleared."""
    return any(r["path"] == "/api/sync/rows" and by_token(r, token)
               for r in backend.get_json("/_control/requests"))


def _make_small_video(out):
    subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25",
                    "-f", "lavfi", "-i", "sine", "-t", "3", "-c:v", "libx264", "-preset", "ultrafast",
                    "-pix_fmt", "yuv420p", "-c:a", "aac", "-movflags", "+faststart", out],
                   check=True, timeout=120)


def small_video():
    """The bytes of a short H.264/AAC MP4 the player can show (made once per
    build: the scenario runs again on the S3 engine)."""
    with tempfile.TemporaryDirectory(prefix="tv-e2e-sync-video-") as tmp:
        out = made_once(os.path.join(tmp, "v.mp4"), ["three seconds of test pattern and tone"],
                        _make_small_video)
        with open(out, "rb") as f:
            return f.read()


def read_bytes(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


def presigned_get_by(backend, token, relpath):
    """Whether the home of `token` asked for a download address of the relpath."""
    return any(r["path"] == "/api/workspaces/sync/presign-get" and json.dumps(relpath) in r["body"] and
               by_token(r, token) for r in backend.get_json("/_control/requests"))


def open_first_video(drv, wait):
    """Opens the first card of the Videos pane on the player's stage."""
    row(drv, "Videos").click()
    wait.until(EC.element_to_be_clickable((By.CSS_SELECTOR, ".scene-grid .scene-card"))).click()
    wait.until(EC.presence_of_element_located((By.CSS_SELECTOR, ".player-area .video-stage")))


def test_two_homes_one_account(driver, backend, app_env, home):
    wait = WebDriverWait(driver, 60)

    # A: signed in on a fresh install, one workspace, registered.
    sign_in(driver, backend, app_env, wait)
    _wait_until(lambda: len(workspace_ids(home)) == 1, 60, "A's one workspace")
    ws = workspace_ids(home)[0]
    _wait_until(lambda: any(r["path"] == "/api/workspaces/register" and ws in r["body"]
                            for r in backend.get_json("/_control/requests")), 60, "A's registration")

    video = str(uuid.uuid4())
    clip = str(uuid.uuid4())
    a_ws = os.path.join(workspaces_root(home), ws)
    # An imported video: its media stays in the cloud on B, its record comes down.
    video_relpath = f"original-videos/{video}/{video}.mp4"
    video_bytes = small_video()
    write_whole(os.path.join(a_ws, video_relpath), video_bytes)
    write_whole(os.path.join(a_ws, "original-videos", video, "info.json"),
                json.dumps({"uuid": video, "original_filename": "talk.mp4", "imported_at_unix": 1,
                            "ext": "mp4", "video_bytes": len(video_bytes),
                            "import_status": {s: {"state": "done"} for s in STAGES}}))
    write_whole(os.path.join(a_ws, "clips", video, clip, "clip.json"), '{"v":1}')
    _wait_until(lambda: reported(backend, f"clips/{video}/{clip}/clip.json"), 60, "A's first upload")
    _wait_until(lambda: reported(backend, video_relpath), 60, "A's video upload")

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
        b_video = os.path.join(b_ws, video_relpath)
        assert not os.path.exists(b_video)

        # Opened in B's player, the video comes down from the cloud: B asks
        # for its address and lands A's bytes, whole.
        b_token = session_token(b_home)
        open_first_video(b_driver, b_wait)
        assert read_bytes(os.path.join(a_ws, video_relpath)) == video_bytes
        _wait_until(lambda: read_bytes(b_video) == video_bytes, 60, "A's video in B's player")
        assert presigned_get_by(backend, b_token, video_relpath)
        # The notice may leave the page while it is being looked up.
        WebDriverWait(b_driver, 60, ignored_exceptions=(StaleElementReferenceException,)).until(
            lambda d: not d.find_elements(By.CSS_SELECTOR, ".player-area .cloud-fetching"))
        screenshot(b_driver, "workspace-sync-b-player")

        # A record written in A reaches B by realtime: B's rows reads are
        # refused meanwhile (for B's sign-in only), so its discovery pull,
        # every 10 s, cannot bring the record instead. (The change may carry
        # its download address, so B need not ask for one.)
        _wait_until(lambda: joined_connections(backend, ws) >= 2, 60, "both homes' realtime connections")
        backend.post_json("/_control/reset", {})
        backend.post_json("/_control/script", {"method": "POST", "path": "/api/sync/rows", "status": 503,
                                               "body": "away", "times": 10000, "device_token": b_token})
        note = os.path.join("clips", video, clip, "note.json")
        write_whole(os.path.join(a_ws, note), '{"n":1}')
        _wait_until(lambda: read(os.path.join(b_ws, note)) == '{"n":1}', 60, "A's record in B by realtime")
        backend.post_json("/_control/reset", {})

        # B's socket dropped and its realtime token refused (for B's sign-in
        # only): A's later edit arrives by B's next discovery pull.
        backend.post_json("/_control/script", {"method": "POST", "path": "/api/sync/realtime-token",
                                               "status": 503, "body": "away", "times": 1000,
                                               "device_token": b_token})
        assert backend.post_json("/_control/realtime", {"action": "drop", "device_token": b_token})["reached"] == 1
        write_whole(os.path.join(a_ws, "clips", video, clip, "clip.json"), '{"v":2}')
        _wait_until(lambda: read(b_clip) == '{"v":2}', 60, "A's edit in B")
        assert rows_read_by(backend, b_token)

        # A's video deleted from the cloud leaves B.
        session_call(backend, home, "/api/sync/delete-prefix",
                     {"prefixes": [f"original-videos/{video}/"], "workspace_uuid": ws})
        _wait_until(lambda: not os.path.exists(os.path.join(b_ws, "original-videos", video)), 60,
                    "the deleted video gone from B")

        assert switcher_entries(driver, wait) == ["My workspace"]
        assert switcher_entries(b_driver, b_wait) == ["My workspace"]
        screenshot(driver, "workspace-sync-a")
        screenshot(b_driver, "workspace-sync-b")

        # A logs out. The two homes are one device to the backend (one
        # machine, one address), yet only A's sign-in ends: B's record goes
        # up after it, and B stays signed in.
        log_out(driver, wait)
        b_note = f"clips/{video}/{clip}/b-note.json"
        write_whole(os.path.join(b_ws, *b_note.split("/")), '{"b":1}')
        _wait_until(lambda: in_cloud(backend, b_home, ws, b_note), 60, "B's record in the cloud after A left")
        assert not b_driver.find_elements(By.CSS_SELECTOR, ".login-screen")

        # B's sign-in ended on the backend: B's next call is refused, and B
        # goes to the sign-in screen with its file kept on disk.
        end_sign_in_on_backend(backend, b_home)
        b_kept = f"clips/{video}/{clip}/b-kept.json"
        b_kept_path = os.path.join(b_ws, *b_kept.split("/"))
        write_whole(b_kept_path, '{"kept":1}')
        b_wait.until(EC.presence_of_element_located((By.CSS_SELECTOR, ".login-screen")))
        screenshot(b_driver, "workspace-sync-b-ended")
        assert read(b_kept_path) == '{"kept":1}'
        assert not os.path.exists(os.path.join(b_home, SUPPORT, "tessarvolde-session.json"))
        # Another address signing in is asked first; Cancel keeps the file
        # and the window signed out.
        sign_in(b_driver, backend, b_env, b_wait, email="ben@example.org", until=".confirm-card")
        assert b_driver.find_element(By.CSS_SELECTOR, ".confirm-title").text == "Sign in as ben@example.org?"
        # The kept file at least.
        assert re.fullmatch(r"(1 file|\d+ files) of ana@example\.org on this computer (is|are) not synced yet and "
                            r"will be deleted\.", b_driver.find_element(By.CSS_SELECTOR, ".confirm-message").text)
        screenshot(b_driver, "workspace-sync-b-another-account")
        b_driver.find_element(By.CSS_SELECTOR, ".confirm-actions button.ghost").click()
        b_wait.until(lambda d: not d.find_elements(By.CSS_SELECTOR, ".confirm-card"))
        assert b_driver.find_elements(By.CSS_SELECTOR, ".login-screen")
        assert read(b_kept_path) == '{"kept":1}'
        # The same account signs in again: the kept file goes up.
        b_driver.find_element(By.XPATH, "//button[text()='Use a different email']").click()
        sign_in(b_driver, backend, b_env, b_wait)
        _wait_until(lambda: in_cloud(backend, b_home, ws, b_kept), 60, "B's kept file in the cloud")
        assert read(b_kept_path) == '{"kept":1}'
