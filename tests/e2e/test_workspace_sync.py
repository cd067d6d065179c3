"""Two homes of one account on one machine: A signed in through the window, B
(started on a session bus of its own, so that its start is not handed to A)
signed in by the magic link's deep link. Records written in A reach B by the
realtime connection, or by B's next discovery pull while B's connection is
down; a cloud deletion of A's video reaches B; each home ends with one
workspace."""

import json
import os
import shutil
import signal
import subprocess
import tempfile
import urllib.request
import uuid

from selenium.webdriver.common.by import By
from selenium.webdriver.support import expected_conditions as EC
from selenium.webdriver.support.ui import WebDriverWait

from conftest import _wait_until, machine_hardware_uuid, screenshot

SUPPORT = os.path.join("Library", "Application Support", "Tessarvolde")
EMAIL = "ana@example.org"


def support(home):
    return os.path.join(home, SUPPORT)


def read_json(path):
    try:
        with open(path) as f:
            return json.load(f)
    except (OSError, ValueError):
        return None


def current_workspace(home):
    prefs = read_json(os.path.join(support(home), "user-preferences.json")) or {}
    return prefs.get("current_workspace")


def workspace_ids(home):
    root = os.path.join(support(home), "workspaces")
    return sorted(os.listdir(root)) if os.path.isdir(root) else []


def read_text(path):
    try:
        with open(path) as f:
            return f.read()
    except OSError:
        return None


def write_text(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path + ".part", "w") as f:
        f.write(text)
    os.replace(path + ".part", path)


def as_device(backend, home, path, body):
    """A backend call with the home's own session."""
    session = read_json(os.path.join(support(home), "tessarvolde-session.json"))
    request = urllib.request.Request(
        backend.url + path, data=json.dumps(body).encode(), method="POST",
        headers={"Content-Type": "application/json", "Authorization": "Bearer " + session["device_token"],
                 "X-Device-UUID": machine_hardware_uuid()})
    with urllib.request.urlopen(request, timeout=10) as r:
        return json.loads(r.read().decode())


def sign_in_a(driver, backend, app_env):
    wait = WebDriverWait(driver, 30)
    field = wait.until(EC.presence_of_element_located((By.CSS_SELECTOR, ".login-screen .login-input")))
    field.send_keys(EMAIL)
    driver.find_element(By.CSS_SELECTOR, ".login-btn--primary").click()
    wait.until(EC.text_to_be_present_in_element((By.CSS_SELECTOR, ".login-title"), "Check your inbox"))
    link = backend.get_json("/_control/magic-links")[0]
    assert subprocess.run([app_env["TV_E2E_APP"], link["deep_link"]], env=app_env, timeout=60).returncode == 0
    wait.until(EC.presence_of_element_located((By.CSS_SELECTOR, ".app .sidebar")))


def start_b(backend, app_env, home_b, log):
    backend.post_json("/api/auth/magic-link", {"email": EMAIL})
    link = backend.get_json("/_control/magic-links")[0]
    env = dict(app_env, HOME=home_b, XDG_RUNTIME_DIR=home_b)
    env.pop("TESSARVOLDE_AUTOMATION_FILE_ANSWERS", None)
    return subprocess.Popen(["dbus-run-session", "--", app_env["TV_E2E_APP"], link["deep_link"]],
                            env=env, stdout=subprocess.DEVNULL, stderr=log, start_new_session=True)


def switcher_labels(driver):
    def listed(d):
        if not d.find_elements(By.CSS_SELECTOR, ".dd-menu"):
            d.find_element(By.CSS_SELECTOR, ".workspace-switcher .dd-trigger").click()
        labels = d.execute_script(
            "return Array.from(document.querySelectorAll('.dd-menu .dd-item-label'), e => e.textContent)")
        return labels or None
    labels = WebDriverWait(driver, 30).until(listed)
    screenshot(driver, "workspace-sync-switcher")
    driver.find_element(By.CSS_SELECTOR, ".dd-backdrop").click()
    return labels


def test_two_homes_stay_in_step(driver, backend, app_env, home):
    sign_in_a(driver, backend, app_env)
    _wait_until(lambda: current_workspace(home) in workspace_ids(home), 60, "A's workspace")
    ws = current_workspace(home)
    _wait_until(lambda: any(w["workspace_uuid"] == ws for w in as_device(backend, home, "/api/workspaces/list", {})
                            ["workspaces"]), 60, "A's workspace registered")
    folder_a = os.path.join(support(home), "workspaces", ws)

    home_b = tempfile.mkdtemp(prefix="tv-e2e-home-b-")
    log_path = os.path.join(home, "b.log")
    with open(log_path, "w") as log:
        b = start_b(backend, app_env, home_b, log)
    try:
        _wait_until(lambda: current_workspace(home_b) == ws, 90, "B restoring A's workspace")
        folder_b = os.path.join(support(home_b), "workspaces", ws)
        _wait_until(lambda: "[sync-rt] subscribed to sync_files for " + ws in read_text(log_path), 60,
                    "B's realtime connection")

        # A record written in A reaches B by realtime. B's own pulls (the one
        # each connection starts, discovery's every 10 s) may bring one first;
        # of three, one comes by realtime unless realtime is broken.
        by_realtime = []
        for n in range(3):
            relpath = f"notes/one-{n}.json"
            write_text(os.path.join(folder_a, relpath), '{"n":%d}' % n)
            _wait_until(lambda: read_text(os.path.join(folder_b, relpath)) == '{"n":%d}' % n, 30,
                        "a record in B")
            if "[sync-rt] applied pull: " + relpath in read_text(log_path):
                by_realtime.append(relpath)
                break
        assert by_realtime

        # B's connection dropped and refused: B's discovery pull brings the next.
        b_token = read_json(os.path.join(support(home_b), "tessarvolde-session.json"))["device_token"]
        backend.post_json("/_control/script", {"method": "POST", "path": "/api/sync/realtime-token",
                                               "status": 503, "body": "away", "times": 1000,
                                               "device_token": b_token})
        backend.post_json("/_control/realtime", {"action": "drop", "device_token": b_token})
        _wait_until(lambda: "[sync-rt] session ended: websocket read" in read_text(log_path), 30,
                    "B's dropped connection")
        write_text(os.path.join(folder_a, "notes", "two.json"), '{"n":2}')
        _wait_until(lambda: read_text(os.path.join(folder_b, "notes", "two.json")) == '{"n":2}', 60,
                    "the second record in B")
        assert "applied pull: notes/two.json" not in read_text(log_path)
        _wait_until(lambda: "[sync-rt] session ended: realtime-token 503: away" in read_text(log_path), 60,
                    "B's refused reconnection")
        backend.post_json("/_control/reset", {})

        # A cloud deletion of A's video reaches B.
        video = str(uuid.uuid4())
        info = os.path.join("original-videos", video, "info.json")
        # A finished import's record: files of a video still importing wait.
        done = {"state": "done"}
        write_text(os.path.join(folder_a, info), json.dumps({
            "uuid": video, "original_filename": video + ".mp4", "imported_at_unix": 1_700_000_000,
            "title": "gone soon", "ext": "mp4",
            "import_status": {k: done for k in ("downloading", "scenes", "faces", "transcribing", "clips",
                                                "clip_titles")}}))
        _wait_until(lambda: read_text(os.path.join(folder_b, info)) is not None, 60, "the video's record in B")
        as_device(backend, home, "/api/sync/delete-prefix",
                  {"workspace_uuid": ws, "prefixes": ["original-videos/" + video + "/"]})
        _wait_until(lambda: not os.path.exists(os.path.join(folder_b, "original-videos", video)), 60,
                    "the deletion in B")

        # One workspace in each home.
        assert switcher_labels(driver)[1:] == ["Settings…"]
        assert workspace_ids(home) == [ws]
        assert workspace_ids(home_b) == [ws]
    finally:
        os.killpg(b.pid, signal.SIGTERM)
        b.wait(timeout=30)
        shutil.rmtree(home_b, ignore_errors=True)
