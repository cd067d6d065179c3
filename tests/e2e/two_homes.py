"""Two homes of one machine signed in to one account, for the sync
scenarios: each home's application on a session bus of its own, so a start
in one home does not go to the other's running instance."""

import contextlib
import json
import os
import shutil
import subprocess
import tempfile
import urllib.request

from selenium.common.exceptions import StaleElementReferenceException, WebDriverException
from selenium.webdriver.common.by import By
from selenium.webdriver.support import expected_conditions as EC

from conftest import _wait_until, end_processes_of_home, machine_hardware_uuid, start_app_driver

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


def write_whole(path, content):
    """Written to a hidden sibling and renamed: the watcher sees one finished file."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    tmp = os.path.join(os.path.dirname(path), "." + os.path.basename(path) + ".tmp")
    with open(tmp, "wb" if isinstance(content, bytes) else "w") as f:
        f.write(content)
    os.replace(tmp, path)


def reported(backend, relpath):
    """Whether an upsert naming the relpath reached the backend."""
    for r in backend.get_json("/_control/requests"):
        if r["path"] == "/api/sync/upsert" and json.dumps(relpath) in r["body"]:
            return True
    return False


def refuse_realtime_tokens(backend):
    script(backend, "/api/sync/realtime-token", 503, times=1000)


def sign_in(drv, backend, env, wait, email=EMAIL, until=".app .sidebar"):
    """Signs `email` in by its mailed link; waits for `until` to show."""
    field = wait.until(EC.presence_of_element_located((By.CSS_SELECTOR, ".login-screen .login-input")))
    field.send_keys(email)
    drv.find_element(By.CSS_SELECTOR, ".login-btn--primary").click()
    wait.until(EC.text_to_be_present_in_element((By.CSS_SELECTOR, ".login-title"), "Check your inbox"))
    link = [l for l in backend.get_json("/_control/magic-links") if l["email"] == email][-1]
    # The desktop hands the deep link to a second start, which passes it to
    # the running instance of the same session bus.
    subprocess.run([env["TV_E2E_APP"], link["deep_link"]], env=env, timeout=60, check=True)
    wait.until(EC.presence_of_element_located((By.CSS_SELECTOR, until)))


def first_home_signed_in(drv, backend, env, home, wait):
    """Signs the first home in on a fresh install; gives its one workspace,
    once the backend has it."""
    sign_in(drv, backend, env, wait)
    _wait_until(lambda: len(workspace_ids(home)) == 1, 60, "the first home's one workspace")
    ws = workspace_ids(home)[0]
    _wait_until(lambda: any(r["path"] == "/api/workspaces/register" and ws in r["body"]
                            for r in backend.get_json("/_control/requests")), 60,
                "the workspace's registration")
    return ws


def switcher_entries(drv, wait):
    """The workspace names the switcher offers (its settings entry left out)."""
    drv.find_element(By.CSS_SELECTOR, ".workspace-switcher .dd-trigger").click()
    wait.until(EC.presence_of_element_located((By.CSS_SELECTOR, ".workspace-switcher .dd-item")))

    def read_labels(d):
        # The switcher renders again every second: a label replaced between
        # the look-up and its text is read again.
        try:
            return [e.text for e in d.find_elements(By.CSS_SELECTOR, ".workspace-switcher .dd-item-label")]
        except StaleElementReferenceException:
            return None

    labels = wait.until(read_labels)
    drv.find_element(By.CSS_SELECTOR, ".workspace-switcher .dd-backdrop").click()
    return [l for l in labels if l != "Settings…"]


@contextlib.contextmanager
def second_home(app_env):
    """(env, driver) of an application in a new home on a bus of its own."""
    home = tempfile.mkdtemp(prefix="tv-e2e-home-b-")
    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                           stdout=subprocess.PIPE, text=True)
    drv = None
    left = []
    try:
        env = dict(app_env, HOME=home, XDG_RUNTIME_DIR=home,
                   DBUS_SESSION_BUS_ADDRESS=bus.stdout.readline().strip(),
                   TESSARVOLDE_AUTOMATION_FILE_ANSWERS=os.path.join(home, "answers.json"))
        drv = start_app_driver(env)
        yield env, drv
    finally:
        quit_quietly(drv)
        left = end_processes_of_home(home)
        bus.terminate()
        bus.wait(timeout=10)
        shutil.rmtree(home, ignore_errors=True)
    assert not left, f"still running in the second home once it was over: {left}"


def quit_quietly(drv):
    if drv is None:
        return
    try:
        drv.quit()
    except WebDriverException:
        pass  # its application was ended on purpose


def session_call(backend, home, path, body):
    """A backend call with the home's own session, as the application makes it."""
    with open(os.path.join(home, SUPPORT, "tessarvolde-session.json")) as f:
        token = json.load(f)["device_token"]
    req = urllib.request.Request(backend.url + path, data=json.dumps(body).encode(), method="POST",
                                 headers={"Content-Type": "application/json",
                                          "Authorization": "Bearer " + token,
                                          "X-Device-UUID": machine_hardware_uuid()})
    with urllib.request.urlopen(req, timeout=10) as r:
        assert 200 <= r.status < 300
        return r.read()


def script(backend, path, status, times=1, body="{}"):
    backend.post_json("/_control/script", {"method": "POST", "path": path, "status": status,
                                           "body": body, "delay_ms": 0, "close": False,
                                           "times": times, "content_type": "application/json"})
