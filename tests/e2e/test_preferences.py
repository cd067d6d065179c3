"""Preferences in the real window, signed in with two workspaces and two
seeded social accounts: Ctrl+comma opens the modal, every tab is shown (the
storage figures and the workspace sizes arrive); a new workspace is made,
made current and registered; Connect opens the backend's connect page, whose
deep link, handed to a second start, brings the new account into the list;
Check now finds the released 0.10.30 and "Download" opens its archive. With a
video open in the player, the whole X screen shows the modal as the page
draws it, no video layer over it. The Sync tab names a video whose import
sync waits for, and a session the backend refuses as "Your session
expired — log in again." with the sidebar's dot no longer green, until a
call is answered again. Log out from the Account tab, with a
render the cloud does not hold yet, counts it; "Sync first" uploads it and
ends on the sign-in screen with the session file gone, the device
disconnected and no request made with the old token after that."""

import json
import os
import re
import shutil
import subprocess
import urllib.error
import urllib.parse
import urllib.request
import uuid

import pytest
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from conftest import driver_of, screen_shows_page, screenshot
from import_support import SUPPORT, read_json, signed_in_workspace, wait_for, write_json
from small_window import SMALL, resize
from test_main_window import press
from test_metadata import place_spoken_video
from test_player import page_origin, picture_share
from test_sidebar import row

LARGE = (1920, 1080)
EMAIL = "ana@example.org"
SHOTS = []


def text(element):
    return element.get_attribute("textContent")


def texts(driver, selector):
    return [text(e) for e in driver.find_elements(By.CSS_SELECTOR, selector)]


def painted(driver, name):
    driver.execute_async_script(
        "const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()))")
    SHOTS.append(screenshot(driver, name))


def both_sizes(driver, name):
    resize(driver, SMALL)
    painted(driver, name + "-900")
    resize(driver, LARGE)
    painted(driver, name + "-1920")
    resize(driver, SMALL)


def shows_page(driver, name):
    """Whether the whole X screen shows the window as the page draws it (the
    two pictures are taken one after the other, so a frame may fall between)."""
    try:
        screen_shows_page(driver, name)
        return True
    except AssertionError:
        return False


def tab(driver, label):
    [b for b in driver.find_elements(By.CSS_SELECTOR, ".prefs-tab") if text(b) == label][0].click()
    wait_for(lambda: texts(driver, ".prefs-tab.is-active") == [label], 10, "the " + label + " tab")


def button(driver, label, scope=""):
    found = [b for b in driver.find_elements(By.CSS_SELECTOR, scope + " button") if text(b) == label]
    assert found, "no button " + label
    return found[0]


def tab_row_place(driver):
    """Where the tab row and the card's top edge are on the page."""
    return tuple(round(v) for v in driver.execute_script(
        "const r = document.querySelector('.prefs-tabs').getBoundingClientRect();"
        "return [r.left, r.top, document.querySelector('.prefs-card').getBoundingClientRect().top]"))


def open_prefs(driver):
    driver.find_element(By.CSS_SELECTOR, ".app").click()
    press(driver, ",", Keys.CONTROL)
    wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, ".prefs-card"), 20, "the Preferences modal")


def requests_to(backend, path):
    return [r for r in backend.get_json("/_control/requests") if r["path"] == path]


def opened(app_env):
    try:
        with open(app_env["TESSARVOLDE_AUTOMATION_LOG"]) as f:
            return f.read().splitlines()
    except OSError:
        return []


class _NoRedirect(urllib.request.HTTPRedirectHandler):
    def redirect_request(self, *args):
        return None


def press_connect(url):
    """Submits the connect page's form as the browser would; the page's
    redirect is the deep link the desktop hands to the application."""
    query = urllib.parse.urlparse(url).query
    fields = dict(urllib.parse.parse_qsl(query))
    base = url.split("/connect?")[0]
    with urllib.request.urlopen(url, timeout=10) as page:
        assert 'id="connect"' in page.read().decode()
    opener = urllib.request.build_opener(_NoRedirect)
    try:
        opener.open(base + "/connect", data=urllib.parse.urlencode(fields).encode(), timeout=10)
    except urllib.error.HTTPError as e:
        assert e.code == 302
        return e.headers["Location"]
    raise AssertionError("the connect page did not redirect")


@pytest.fixture
def seeded(home, backend):
    folder = signed_in_workspace(home, backend)
    place_spoken_video(folder, "Park day")
    second = str(uuid.uuid4())
    write_json(os.path.join(home, SUPPORT, "workspaces", second, "workspace.json"), {"name": "Client \"B\""})
    backend.post_json("/_control/social", {
        "email": EMAIL, "workspace_uuid": os.path.basename(folder),
        "x_accounts": [{"id": "x-ann", "x_username": "ann", "x_name": "Ann Example"}],
        "zernio_accounts": [{"id": "z-tt", "platform": "tiktok", "username": "ann.tt",
                             "displayName": "Ann on TikTok", "isActive": True}]})
    release = os.path.join(home, "Tessarvolde-linux.zip")
    backend.post_json("/_control/release", {"version": "0.10.30", "file": release})
    return folder


@pytest.fixture
def app_env(app_env, seeded, home):
    app_env["TESSARVOLDE_AUTOMATION_LOG"] = os.path.join(home, "opened-urls.txt")
    return app_env


def application_log(home):
    return os.path.join(home, "application.log")


@pytest.fixture
def driver(app_env, home):
    """The application's lines go to a file, read at the end for the
    session's tokens; printed afterwards, so that a failure still shows them."""
    try:
        yield from driver_of(app_env, application_log(home))
    finally:
        if os.path.exists(application_log(home)):
            with open(application_log(home), errors="replace") as f:
                print(f.read())


def sync_label(driver):
    labels = texts(driver, ".prefs-section .prefs-account-row .prefs-label")
    return labels[0] if labels else None


def sync_dot(driver):
    dots = driver.find_elements(By.CSS_SELECTOR, ".sidebar .ws-dot")
    return dots[0].get_attribute("class") if dots else None


def check_sync_status(driver, backend, workspace):
    """What sync waits for, and a refused session, said on the Sync tab."""
    tab(driver, "Sync")
    wait_for(lambda: sync_label(driver) == "Idle", 60, "sync at rest")
    # A video whose import is still under way (its download has not begun):
    # its files wait, and the status says for what, by the video's title.
    held = str(uuid.uuid4())
    folder = os.path.join(workspace, "original-videos", held)
    write_json(os.path.join(folder, "info.json"), {
        "uuid": held, "title": "Harbour talk", "original_filename": "Harbour talk.mp4", "ext": "mp4",
        "import_status": {"downloading": {"state": "pending"}}})
    wait_for(lambda: sync_label(driver) == "Idle \u00b7 waiting for the import of Harbour talk", 60,
             "the held import named")
    screenshot(driver, "prefs-3-sync-waiting")
    shutil.rmtree(folder)
    wait_for(lambda: sync_label(driver) == "Idle", 60, "nothing held any more")

    # The backend refuses the session, after the refresh too: the status says
    # so, never "Idle", and the dot is not green; a call answered again ends it.
    backend.post_json("/_control/script", {"method": "POST", "path": "/api/workspaces/sync/presign",
                                           "status": 401, "body": '{"error":"device revoked"}', "times": 2})
    write_json(os.path.join(workspace, "notes", "expired.json"), {"n": 1})
    wait_for(lambda: sync_label(driver) == "Your session expired \u2014 log in again.", 60, "the refused session")
    wait_for(lambda: "is-offline" in (sync_dot(driver) or ""), 10, "the dot to leave green")
    screenshot(driver, "prefs-3-sync-session-expired")
    wait_for(lambda: sync_label(driver) == "Idle", 60, "the next answered call")
    wait_for(lambda: "is-synced" in (sync_dot(driver) or ""), 10, "the dot green again")


def test_preferences(driver, backend, app_env, home, seeded):
    support = os.path.join(home, SUPPORT)
    first = os.path.basename(seeded)
    resize(driver, SMALL)
    wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, ".app .sidebar"), 30, "the signed-in window")

    # A video open in the player: its picture is on the screen, then the
    # modal opened over it shows on the screen exactly as the page draws it.
    row(driver, "Videos").click()
    wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, ".scene-grid .scene-card"), 30, "the video card")
    driver.find_element(By.CSS_SELECTOR, ".scene-grid .scene-card").click()
    wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, ".player-area .video-stage"), 30, "the player")
    origin = page_origin(driver)
    wait_for(lambda: picture_share(driver, origin, "prefs-0-video-screen") > 0.9, 30, "the video's picture")
    press(driver, ",", Keys.CONTROL)
    wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, ".prefs-card"), 20, "the Preferences modal")
    wait_for(lambda: shows_page(driver, "prefs-0-over-video"), 30, "the screen to show the modal as the page does")
    press(driver, Keys.ESCAPE)
    wait_for(lambda: not driver.find_elements(By.CSS_SELECTOR, ".prefs-card"), 20, "the modal to close")
    row(driver, "Today").click()
    open_prefs(driver)

    # Storage: the measured usage arrives.
    wait_for(lambda: not texts(driver, ".prefs-section .prefs-hint")[0].startswith("0 B"), 30, "the disk usage")
    both_sizes(driver, "prefs-1-storage")

    tab_rows = [tab_row_place(driver)]
    tab(driver, "Workspaces")
    wait_for(lambda: "\u2026" not in texts(driver, ".prefs-ws-info .prefs-hint"), 30, "the workspace sizes")
    tab_rows.append(tab_row_place(driver))
    assert sorted(texts(driver, ".prefs-ws-name")) == sorted(["My workspacecurrent", "Client \"B\""])
    both_sizes(driver, "prefs-2-workspaces")

    for label, name in (("Sync", "prefs-3-sync"), ("Update", "prefs-5-update"),
                        ("Shortcuts", "prefs-6-shortcuts"), ("Invite", "prefs-7-invite"),
                        ("Account", "prefs-8-account")):
        tab(driver, label)
        tab_rows.append(tab_row_place(driver))
        both_sizes(driver, name)
    # The card keeps its place whatever the tab holds: the next tab is where
    # the pointer left it.
    assert len(set(tab_rows)) == 1, tab_rows
    assert texts(driver, ".prefs-account-email") == [EMAIL]

    check_sync_status(driver, backend, seeded)

    # Social: the seeded accounts, then one connected through the browser.
    tab(driver, "Social")
    wait_for(lambda: texts(driver, ".prefs-social-row .prefs-label")[:1] == ["@ann"], 30, "the X account")
    assert "\U0001F3B5 tiktok" in texts(driver, ".prefs-platform-badge")
    both_sizes(driver, "prefs-4-social")
    button(driver, "X / Twitter", ".prefs-plan-grid").click()
    wait_for(lambda: any("/connect?" in u for u in opened(app_env)), 30, "the connect page to be opened")
    connect = [u for u in opened(app_env) if "/connect?" in u][0]
    assert connect.startswith(backend.url + "/connect?platform=x&wt=")
    assert connect.endswith("&workspace_uuid=" + first)
    deep_link = press_connect(connect)
    assert deep_link.startswith("tessarvolde://social-connected?username=")
    second = subprocess.run([app_env["TV_E2E_APP"], deep_link], env=app_env, timeout=60)
    assert second.returncode == 0
    wait_for(lambda: len(driver.find_elements(By.CSS_SELECTOR, ".prefs-social-row")) == 3, 30,
             "the connected account in the list")

    # Update: Check now finds 0.10.30; a build tree downloads it.
    tab(driver, "Update")
    button(driver, "Check now").click()
    wait_for(lambda: texts(driver, ".prefs-account-row .prefs-label") ==
             ["v0.10.29 \u00b7 update to v0.10.30 available"], 30, "the newer version")
    painted(driver, "prefs-9-update-found-900")
    button(driver, "Download", ".prefs-section").click()
    wait_for(lambda: backend.url + "/releases/Tessarvolde-linux.zip" in opened(app_env), 20,
             "the archive to be opened")

    # A new workspace: made, current, registered, and in the switcher.
    tab(driver, "Workspaces")
    button(driver, "New workspace\u2026").click()
    wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, ".workspace-card .workspace-input"), 10,
             "the workspace dialog")
    assert not driver.find_elements(By.CSS_SELECTOR, ".prefs-card")
    field = driver.find_element(By.CSS_SELECTOR, ".workspace-input")
    field.send_keys("  Launch team  ")
    painted(driver, "prefs-10-workspace-dialog-900")
    button(driver, "Create", ".workspace-card").click()
    wait_for(lambda: not driver.find_elements(By.CSS_SELECTOR, ".workspace-card"), 20, "the dialog to close")
    made = [w for w in os.listdir(os.path.join(support, "workspaces")) if
            read_json(os.path.join(support, "workspaces", w, "workspace.json")).get("name") == "Launch team"]
    assert len(made) == 1
    assert read_json(os.path.join(support, "user-preferences.json"))["current_workspace"] == made[0]
    wait_for(lambda: any(json.loads(r["body"] or "{}").get("workspace_uuid") == made[0]
                         for r in requests_to(backend, "/api/workspaces/register")), 30, "the registration")
    wait_for(lambda: "Launch team" in driver.find_element(By.CSS_SELECTOR, ".workspace-switcher").text or
             "Launch team" in text(driver.find_element(By.CSS_SELECTOR, ".workspace-switcher")), 30,
             "the new workspace in the switcher")
    resize(driver, LARGE)
    painted(driver, "prefs-11-new-workspace-1920")

    # Log out from the Account tab, confirmed: the sign-in screen, no session
    # file, the device disconnected without an Authorization header, and no
    # request carries the old token after that (sync has stopped).
    session_path = os.path.join(support, "tessarvolde-session.json")
    session = read_json(session_path)
    token = session["device_token"]
    # A render that could not go up yet (every upload breaks): the question
    # counts it and offers "Sync first", which uploads it before the wipe.
    backend.post_json("/_control/transfer-fault", {"method": "PUT", "action": "cut", "after_bytes": 0,
                                                   "times": 10000})
    current = read_json(os.path.join(support, "user-preferences.json"))["current_workspace"]
    render_rel = "clips/" + str(uuid.uuid4()) + "/" + str(uuid.uuid4()) + "/export-9x16-1.mp4"
    render_path = os.path.join(support, "workspaces", current, *render_rel.split("/"))
    os.makedirs(os.path.dirname(render_path))
    with open(render_path, "wb") as f:
        f.write(b"\0" * 4096)
    resize(driver, SMALL)
    open_prefs(driver)
    tab(driver, "Account")
    button(driver, "Log out", ".prefs-account-row").click()
    wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, ".confirm-actions"), 30, "the log-out question")
    message = text(driver.find_element(By.CSS_SELECTOR, ".confirm-message"))
    # The render at least; the rest of the library may have gone up already.
    assert message == "1 file on this computer is not synced yet and will be deleted." or \
        re.fullmatch(r"\d+ files on this computer are not synced yet and will be deleted\.", message), message
    assert texts(driver, ".confirm-actions button") == ["Cancel", "Sync first", "Log out anyway"]
    painted(driver, "prefs-12-log-out-900")
    resize(driver, LARGE)
    painted(driver, "prefs-12-log-out-1920")
    resize(driver, SMALL)
    backend.post_json("/_control/transfer-fault", {"method": "PUT", "action": "clear"})
    button(driver, "Sync first", ".confirm-actions").click()
    wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, ".login-screen"), 120, "the sign-in screen")
    # Nothing lost: the render went up before the folder was emptied.
    assert any(r["path"] == "/api/sync/upsert" and render_rel in r["body"]
               for r in backend.get_json("/_control/requests")), render_rel
    assert not os.path.exists(render_path)
    assert not os.path.exists(session_path)
    assert not driver.find_elements(By.CSS_SELECTOR, ".prefs-card")
    # The device is revoked in the background once sync has stopped.
    wait_for(lambda: any(r["path"] == "/api/devices/self-disconnect" for r in backend.get_json("/_control/requests")),
             30, "the device disconnect")
    log = backend.get_json("/_control/requests")
    disconnects = [i for i, r in enumerate(log) if r["path"] == "/api/devices/self-disconnect"]
    assert len(disconnects) == 1, disconnects
    assert json.loads(log[disconnects[0]]["body"])["refresh_token"] == session["refresh_token"]
    assert "authorization" not in json.dumps(log[disconnects[0]]["headers"]).lower()
    both_sizes(driver, "prefs-13-signed-out")
    after = backend.get_json("/_control/requests")[disconnects[0] + 1:]
    assert not [r["path"] for r in after if token in json.dumps(r) or session["refresh_token"] in json.dumps(r)]

    # No token of this session, nor the web token that the connect page took,
    # in any line the application wrote.
    web_token = urllib.parse.parse_qs(urllib.parse.urlsplit(connect).query)["wt"][0]
    with open(application_log(home), errors="replace") as f:
        lines = f.read().splitlines()
    assert any(line.startswith("[connect] ") for line in lines)
    secrets = (token, session["refresh_token"], web_token)
    assert not [line for line in lines if any(s in line for s in secrets)]
