"""One account on two homes of one machine: A signs in first and gets one
workspace; B signs in, restores it and drops its own empty default; records
written in A reach B by the periodic discovery pull (the realtime token is
refused), and a video A deletes from the cloud leaves B too."""

import json
import os
import shutil
import subprocess
import tempfile
import urllib.request
import uuid

from selenium import webdriver
from selenium.common.exceptions import WebDriverException
from selenium.webdriver.common.by import By
from selenium.webdriver.support import expected_conditions as EC
from selenium.webdriver.support.ui import WebDriverWait

from conftest import _wait_until, machine_hardware_uuid, screenshot
from import_support import STAGES

EMAIL = "ana@example.org"
SUPPORT = os.path.join("Library", "Application Support", "Tessarvolde")


def workspaces_root(home):
    return os.path.join(home, SUPPORT, "workspaces")


def workspace_ids(home):
    root = workspaces_root(home)
    if not os.path.isdir(root):
        return []
    return sorted(n for n in os.listdir(root) if len(n) == 36 and not n.startswith("."))


def read(path):
    try:
        with open(path, encoding="utf-8") as f:
            return f.read()
    except OSError:
        return None


def write_whole(path, text):
    """Written to a hidden sibling and renamed: the watcher sees one finished file."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    tmp = os.path.join(os.path.dirname(path), "." + os.path.basename(path) + ".tmp")
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, path)


def reported(backend, relpath):
    """Whether an upsert naming the relpath reached the backend."""
    for r in backend.get_json("/_control/requests"):
        if r["path"] == "/api/sync/upsert" and json.dumps(relpath) in r["body"]:
            return True
    return False


def refuse_realtime_tokens(backend):
    backend.post_json("/_control/script", {"method": "POST", "path": "/api/sync/realtime-token",
                                           "status": 503, "body": "{}", "delay_ms": 0,
                                           "close": False, "times": 1000,
                                           "content_type": "application/json"})


def sign_in(drv, backend, env, wait):
    field = wait.until(EC.presence_of_element_located((By.CSS_SELECTOR, ".login-screen .login-input")))
    field.send_keys(EMAIL)
    drv.find_element(By.CSS_SELECTOR, ".login-btn--primary").click()
    wait.until(EC.text_to_be_present_in_element((By.CSS_SELECTOR, ".login-title"), "Check your inbox"))
    link = [l for l in backend.get_json("/_control/magic-links") if l["email"] == EMAIL][-1]
    # The desktop hands the deep link to a second start, which passes it to
    # the running instance of the same session bus.
    subprocess.run([env["TV_E2E_APP"], link["deep_link"]], env=env, timeout=60, check=True)
    wait.until(EC.presence_of_element_located((By.CSS_SELECTOR, ".app .sidebar")))


def switcher_entries(drv, wait):
    """The workspace names the switcher offers (its settings entry left out)."""
    drv.find_element(By.CSS_SELECTOR, ".workspace-switcher .dd-trigger").click()
    wait.until(EC.presence_of_element_located((By.CSS_SELECTOR, ".workspace-switcher .dd-item")))
    labels = [e.text for e in drv.find_elements(By.CSS_SELECTOR, ".workspace-switcher .dd-item-label")]
    drv.find_element(By.CSS_SELECTOR, ".workspace-switcher .dd-backdrop").click()
    return [l for l in labels if l != "Settings…"]


def start_driver(env):
    saved = dict(os.environ)
    os.environ.clear()
    os.environ.update(env)
    options = webdriver.WebKitGTKOptions()
    options.binary_location = env["TV_E2E_APP"]
    options.add_argument("--automation")
    options.set_capability("browserName", "tessarvolde")
    try:
        return webdriver.WebKitGTK(
            executable_path=shutil.which("WebKitWebDriver") or "/usr/bin/WebKitWebDriver",
            options=options)
    finally:
        os.environ.clear()
        os.environ.update(saved)


def delete_prefix(backend, home, workspace, prefix):
    """The cloud deletion A's video deletion sends, with A's own session."""
    with open(os.path.join(home, SUPPORT, "tessarvolde-session.json")) as f:
        token = json.load(f)["device_token"]
    body = json.dumps({"prefixes": [prefix], "workspace_uuid": workspace}).encode()
    req = urllib.request.Request(backend.url + "/api/sync/delete-prefix", data=body, method="POST",
                                 headers={"Content-Type": "application/json",
                                          "Authorization": "Bearer " + token,
                                          "X-Device-UUID": machine_hardware_uuid()})
    with urllib.request.urlopen(req, timeout=10) as r:
        assert 200 <= r.status < 300


def test_two_homes_one_account(driver, backend, app_env, home):
    wait = WebDriverWait(driver, 60)
    refuse_realtime_tokens(backend)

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
    write_whole(os.path.join(a_ws, "original-videos", video, video + ".mp4"), "x")
    write_whole(os.path.join(a_ws, "original-videos", video, "info.json"),
                json.dumps({"uuid": video, "original_filename": "talk.mp4", "imported_at_unix": 1,
                            "ext": "mp4", "video_bytes": 1,
                            "import_status": {s: {"state": "done"} for s in STAGES}}))
    write_whole(os.path.join(a_ws, "clips", video, clip, "clip.json"), '{"v":1}')
    _wait_until(lambda: reported(backend, f"clips/{video}/{clip}/clip.json"), 60, "A's first upload")

    # B: its own home and session bus, so its start does not go to A.
    b_home = tempfile.mkdtemp(prefix="tv-e2e-home-b-")
    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                           stdout=subprocess.PIPE, text=True)
    b_driver = None
    try:
        b_env = dict(app_env, HOME=b_home, XDG_RUNTIME_DIR=b_home,
                     DBUS_SESSION_BUS_ADDRESS=bus.stdout.readline().strip(),
                     TESSARVOLDE_AUTOMATION_FILE_ANSWERS=os.path.join(b_home, "answers.json"))
        b_driver = start_driver(b_env)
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
        delete_prefix(backend, home, ws, f"original-videos/{video}/")
        _wait_until(lambda: not os.path.exists(os.path.join(b_ws, "original-videos", video)), 60,
                    "the deleted video gone from B")

        assert switcher_entries(driver, wait) == ["My workspace"]
        assert switcher_entries(b_driver, b_wait) == ["My workspace"]
        screenshot(driver, "workspace-sync-a")
        screenshot(b_driver, "workspace-sync-b")
    finally:
        if b_driver is not None:
            try:
                b_driver.quit()
            except WebDriverException:
                pass
        bus.terminate()
        bus.wait(timeout=10)
        shutil.rmtree(b_home, ignore_errors=True)
