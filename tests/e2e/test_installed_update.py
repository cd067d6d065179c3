"""The installed copy: started from an install root on a home with a legacy
flat layout and a session, it migrates, fetches the update feed, and its
"Check for Updates..." action (exported on the session bus) opens the
download address of a newer version."""

import json
import os
import subprocess
import time

import pytest

from conftest import _wait_until, machine_hardware_uuid, screenshot

SUPPORT = os.path.join("Library", "Application Support", "Tessarvolde")
APP_ID_PATH = "/org/tessarvolde/Tessarvolde"
CHECK_UPDATES_ACTION = "menu-tessarvolde.2echeck.5fupdates"


@pytest.fixture
def install_root(home):
    root = os.path.join(home, "apps", "Tessarvolde install")
    build = os.path.dirname(os.environ["TV_E2E_APP"])
    subprocess.run(["cmake", "--install", build, "--prefix", root], check=True,
                   stdout=subprocess.DEVNULL, timeout=120)
    return root


@pytest.fixture
def legacy_home(home, backend):
    support = os.path.join(home, SUPPORT)
    video = "0b6a1c1e-8f8e-4b8a-9c3d-2f1e5d7a9b01"
    os.makedirs(os.path.join(support, "original-videos", video))
    os.makedirs(os.path.join(support, "preferences"))
    with open(os.path.join(support, "preferences", "ui.json"), "w") as f:
        json.dump({"sidebar_width": 300, "latest_format": "Vertical"}, f)
    made = backend.post_json("/_control/sessions",
                             {"email": "ana@example.org", "hardware_uuid": machine_hardware_uuid()})
    session = {k: made[k] for k in ("device_token", "refresh_token", "email",
                                    "device_token_expires_at", "refresh_token_expires_at")}
    with open(os.path.join(support, "preferences", "session.json"), "w") as f:
        json.dump(session, f)
    return support


@pytest.fixture
def app_env(home, backend, install_root, legacy_home):
    env = dict(os.environ)
    env["HOME"] = home
    env["TESSARVOLDE_BACKEND_URL"] = backend.url
    env["TV_E2E_APP"] = os.path.join(install_root, "bin", "tessarvolde")
    env["TESSARVOLDE_AUTOMATION_LOG"] = os.path.join(home, "opened-urls.txt")
    return env


def test_installed_copy_migrates_and_checks_for_updates(driver, backend, app_env, home, legacy_home):
    release = os.path.join(home, "Tessarvolde-linux.zip")
    backend.post_json("/_control/release", {"version": "0.10.30", "file": release})

    # The window opens on the signed-in main window of the migrated layout.
    _wait_until(lambda: driver.find_elements("css selector", ".app .sidebar"), 30, "the main window")
    screenshot(driver, "installed-main-window")

    workspaces = os.listdir(os.path.join(legacy_home, "workspaces"))
    assert len(workspaces) == 1
    workspace = os.path.join(legacy_home, "workspaces", workspaces[0])
    with open(os.path.join(workspace, "workspace.json")) as f:
        assert json.load(f) == {"name": "My workspace"}
    assert os.path.isdir(os.path.join(workspace, "original-videos"))
    assert not os.path.exists(os.path.join(legacy_home, "preferences"))
    with open(os.path.join(legacy_home, "user-preferences.json")) as f:
        assert json.load(f) == {"current_workspace": workspaces[0], "sidebar_width": 300}
    assert os.path.isfile(os.path.join(legacy_home, "tessarvolde-session.json"))

    # An installed copy this user may write polls the feed by itself.
    _wait_until(lambda: any(r["path"] == "/version.json"
                            for r in backend.get_json("/_control/requests")),
                30, "the update feed to be fetched")

    # "Check for Updates..." as the desktop's menu would run it.
    subprocess.run(["gdbus", "call", "--session", "--dest", "org.tessarvolde.Tessarvolde",
                    "--object-path", APP_ID_PATH, "--method", "org.gtk.Actions.Activate",
                    CHECK_UPDATES_ACTION, "[]", "{}"], check=True, stdout=subprocess.DEVNULL,
                   timeout=30)
    log = app_env["TESSARVOLDE_AUTOMATION_LOG"]
    _wait_until(lambda: os.path.exists(log), 30, "the download address to be opened")
    with open(log) as f:
        assert f.read().splitlines() == [backend.url + "/releases/Tessarvolde-linux.zip"]
