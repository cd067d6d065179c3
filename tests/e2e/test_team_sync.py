"""Sync as a team's member meets it in the real window. The object storage
refusing every upload while the backend answers (on S3, the one-machine
Ceph's gateway stopped) shows in the sidebar's dot (not green) and in
Preferences -> Sync ("Error · sync failed: N files waiting: ...") until it
takes the files again, then "Idle" and "Last synced just now". With a clip open in the editor, another device's change of its
params.json ("Square 1:1") shows within three seconds, and a trim drag made
after it leaves both copies Square with the new trim. The video's Metadata
pane shows another device's saved title and notes in the fields nobody
types in, keeps the text being typed (and says a teammate changed it), and
leaving a field as it was writes nothing."""

import json
import os
import re
import time
import urllib.request

import pytest
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from conftest import bound, screenshot
from import_support import SUPPORT, read_json, signed_in_workspace, wait_for
from test_clips import clip_card
from test_editor import place_clip
from test_metadata import place_spoken_video
from test_preferences import open_prefs, tab, text
from test_sidebar import row
from two_homes import write_whole

EMAIL = "ana@example.org"
OTHER_DEVICE = "7f3c9a1e-5b2d-4c6f-8e0a-1d2c3b4a5f60"


class OtherDevice:
    """Another machine of the same account: its own sign-in, so the backend's
    realtime service tells this machine of its changes."""

    def __init__(self, backend):
        self.backend = backend
        made = backend.post_json("/_control/sessions", {"email": EMAIL, "hardware_uuid": OTHER_DEVICE})
        self.token = made["device_token"]

    def call(self, path, body):
        req = urllib.request.Request(self.backend.url + path, data=json.dumps(body).encode(), method="POST",
                                     headers={"Content-Type": "application/json",
                                              "Authorization": "Bearer " + self.token,
                                              "X-Device-UUID": OTHER_DEVICE})
        with urllib.request.urlopen(req, timeout=10) as r:
            return json.loads(r.read().decode() or "{}")

    def put(self, ws, relpath, content):
        """Uploads and reports the file, as the program does."""
        up = self.call("/api/workspaces/sync/presign",
                       {"workspace_uuid": ws,
                        "files": [{"relpath": relpath, "size": len(content), "content_type": "application/json"}]})
        address = up["uploads"][0]
        req = urllib.request.Request(address["url"], data=content, method="PUT",
                                     headers=dict(address.get("headers", {})))
        with urllib.request.urlopen(req, timeout=10) as r:
            assert 200 <= r.status < 300
        self.call("/api/sync/upsert", {"files": [{"relpath": relpath, "size": len(content)}],
                                       "workspace_uuid": ws})

    def get(self, ws, relpath):
        """The cloud's copy, or None while it has none."""
        got = self.call("/api/workspaces/sync/presign-get", {"workspace_uuid": ws, "relpaths": [relpath]})
        if not got.get("downloads"):
            return None
        with urllib.request.urlopen(got["downloads"][0]["url"], timeout=10) as r:
            return r.read()


@pytest.fixture
def seeded(home, backend):
    """The signed-in workspace with a spoken video and one clip of it."""
    folder = signed_in_workspace(home, backend)
    video_folder, _ = place_spoken_video(folder, "Park day")
    clip, clip_folder = place_clip(folder, os.path.basename(video_folder))
    return folder, clip, clip_folder


def file_version(path):
    st = os.stat(path)
    return st.st_ino, st.st_mtime_ns, st.st_size


def info_field(driver, selector):
    return driver.find_element(By.CSS_SELECTOR, ".metadata-info-card " + selector).get_property("value")


def metadata_follows_another_device(driver, home, other, ws, folder, video_uuid):
    """The other device saves the video's title and notes: the open Metadata
    pane shows them; a field being typed in keeps its text and says why;
    fields left as they were write nothing."""
    info_path = os.path.join(folder, "original-videos", video_uuid, "info.json")
    relpath = os.path.relpath(info_path, folder)
    row(driver, "Videos").click()
    wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, ".scene-grid .scene-card"), 30, "the video card")
    driver.find_element(By.CSS_SELECTOR, ".scene-grid .scene-card").click()
    wait_for(lambda: [b for b in driver.find_elements(By.CSS_SELECTOR, ".three-col-nav-item")
                      if text(b.find_element(By.CSS_SELECTOR, ".three-col-nav-label")) == "Metadata"], 30,
             "the video's views")[0].click()
    wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, ".metadata-info-card .metadata-notes-input"), 30,
             "the Info card")
    # The record as this machine holds it is the one sync last sent before
    # the other device saves over it (else sync keeps this machine's copy).
    def synced_here():
        state = read_json(os.path.join(home, SUPPORT, "workspace-sync", ws + ".json"))
        entry = state.get("files", {}).get(relpath)
        st = os.stat(info_path)
        return isinstance(entry, dict) and entry.get("fingerprint") == f"{st.st_mtime_ns}:{st.st_size}"
    wait_for(synced_here, 60, "this machine's info.json sent as it is")

    # Into each field and out again, nothing typed: the file stays as it is.
    before = file_version(info_path)
    # (Not the date: a click there opens the engine's own calendar.)
    for selector in (".metadata-text-input", ".metadata-notes-input"):
        driver.find_element(By.CSS_SELECTOR, ".metadata-info-card " + selector).click()
    driver.find_element(By.CSS_SELECTOR, ".metadata-info-card .metadata-card-title").click()
    assert file_version(info_path) == before

    theirs = read_json(info_path)
    theirs.update(title="Ana's title", private_notes="Ana's note")
    other.put(ws, relpath, json.dumps(theirs, indent=2).encode())
    wait_for(lambda: (info_field(driver, ".metadata-text-input"), info_field(driver, ".metadata-notes-input"))
             == ("Ana's title", "Ana's note"), 15, "the other device's fields shown")
    screenshot(driver, "team-sync-4-metadata-from-the-other-device")

    # Typing in Notes while the other device saves again.
    notes = driver.find_element(By.CSS_SELECTOR, ".metadata-info-card .metadata-notes-input")
    notes.click()
    notes.send_keys(Keys.END, " Ben")
    theirs.update(title="Ana's second title", private_notes="Ana's second note")
    other.put(ws, relpath, json.dumps(theirs, indent=2).encode())
    wait_for(lambda: info_field(driver, ".metadata-text-input") == "Ana's second title", 15,
             "the untouched title following")
    assert info_field(driver, ".metadata-notes-input") == "Ana's note Ben"
    assert text(driver.find_element(By.CSS_SELECTOR, ".metadata-info-status")) == \
        "A teammate changed the notes while you were typing; leaving the field saves your text."
    screenshot(driver, "team-sync-5-metadata-typing-over")


@pytest.fixture
def app_env(app_env, seeded):
    return app_env


def painted(driver):
    """Waits for the page to paint what it holds (two animation frames)."""
    driver.execute_async_script(
        "const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()))")


def dot(driver):
    return driver.find_element(By.CSS_SELECTOR, ".chrome-footer .ws-dot").get_attribute("class")


def sync_texts(driver):
    return (text(driver.find_element(By.CSS_SELECTOR, ".prefs-account-row .prefs-label")),
            text(driver.find_element(By.CSS_SELECTOR, ".prefs-account-row .prefs-slider-value")))


def waiting(driver):
    """The files Preferences -> Sync counts as waiting for the storage; 0 without an error.
    The storage refuses the uploads, or the backend cannot reach it to sign them."""
    found = re.fullmatch(r"Error \u00b7 sync failed: (\d+) files waiting: "
                         r"(curl PUT failed: curl: \(\d+\) |presign 503: ).*", sync_texts(driver)[0])
    return int(found.group(1)) if found else 0


def upload_attempts(backend):
    """Each try of the program's to send its files: with the gateway down it
    asks the backend to sign them, which cannot; else the backend's own
    storage routes see each upload."""
    if backend.gateway:
        return sum(1 for r in backend.get_json("/_control/requests")
                   if r["method"] == "POST" and r["path"] == "/api/workspaces/sync/presign")
    return sum(1 for r in backend.get_json("/_control/requests")
               if r["method"] == "PUT" and r["path"].startswith("/storage/"))


def storage_down(backend):
    if backend.gateway:
        backend.gateway.stop()
    else:  # every upload cut at its first byte
        backend.post_json("/_control/transfer-fault",
                          {"method": "PUT", "action": "cut", "after_bytes": 0, "times": 10000})


def storage_up(backend):
    if backend.gateway:
        backend.gateway.start()
    else:
        backend.post_json("/_control/reset", {})


def test_storage_outage_shows_until_the_files_go_up(driver, backend, seeded):
    folder, _, _ = seeded
    wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, ".app .sidebar"), 30, "the signed-in window")
    open_prefs(driver)
    tab(driver, "Sync")
    # The first pass sends every file; "Last synced" comes once it is over.
    wait_for(lambda: sync_texts(driver) == ("Idle", "Last synced just now"), 120, "the first uploads done")
    assert dot(driver) == "ws-dot is-synced"

    # The backend itself answers all along.
    storage_down(backend)
    write_whole(os.path.join(folder, "notes", "a.json"), '{"a":1}')
    write_whole(os.path.join(folder, "notes", "b.json"), '{"b":1}')
    wait_for(lambda: dot(driver) == "ws-dot is-offline", 30, "the dot no longer green")
    # Both notes wait, and whatever else this machine wrote meanwhile.
    wait_for(lambda: waiting(driver) >= 2, 30, "the outage in Preferences -> Sync")
    painted(driver)
    screenshot(driver, "team-sync-1-storage-refuses")
    # Retried and refused again, it still says so.
    refused = upload_attempts(backend)
    wait_for(lambda: upload_attempts(backend) >= refused + 2, 60, "two more refused uploads")
    assert waiting(driver) >= 2, sync_texts(driver)
    assert dot(driver) == "ws-dot is-offline"

    storage_up(backend)
    wait_for(lambda: sync_texts(driver) == ("Idle", "Last synced just now"), 60, "the status cleared")
    wait_for(lambda: dot(driver) == "ws-dot is-synced", 10, "the dot green again")
    painted(driver)
    screenshot(driver, "team-sync-2-recovered")


def test_the_editor_follows_another_devices_change(driver, backend, seeded, home):
    folder, clip, clip_folder = seeded
    ws = os.path.basename(folder)
    relpath = f"clips/{clip['video_uuid']}/{clip['uuid']}/params.json"
    params_path = os.path.join(clip_folder, "params.json")
    other = OtherDevice(backend)

    wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, ".app .sidebar"), 30, "the signed-in window")
    row(driver, "Clips").click()
    wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, ".scene-grid .clip-card-title"), 30, "the clip card")
    clip_card(driver, "Park walk").find_element(By.CSS_SELECTOR, ".clip-card-title").click()
    wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, ".editor-root .trim-bar"), 30, "the editor")
    for b in driver.find_elements(By.CSS_SELECTOR, ".seg-control .seg"):
        if text(b) == "Vertical 9:16":
            b.click()
    wait_for(lambda: text(driver.find_element(By.CSS_SELECTOR, ".seg.active")) == "Vertical 9:16", 10, "Vertical")
    # This machine's Vertical is the cloud's before the other device changes it.
    wait_for(lambda: json.loads(other.get(ws, relpath) or b"{}").get("latest_format") == "Vertical", 60,
             "Vertical in the cloud")
    wait_for(lambda: dot(driver) == "ws-dot is-synced", 60, "this machine's uploads done")

    theirs = read_json(params_path)
    theirs["format"] = theirs["latest_format"] = "Square"
    started = time.monotonic()
    other.put(ws, relpath, json.dumps(theirs, indent=2).encode())
    wait_for(lambda: text(driver.find_element(By.CSS_SELECTOR, ".seg.active")) == "Square 1:1", 10,
             "the other device's Square in the open editor", step=0.05)
    shown_after = time.monotonic() - started
    print(f"the other device's change shown after {shown_after:.2f} s")
    # Three seconds on a quiet machine; the suite shares its cores.
    assert shown_after < bound(3.0) * 2, shown_after
    assert not driver.find_elements(By.CSS_SELECTOR, ".confirm-card")
    painted(driver)
    screenshot(driver, "team-sync-3-square-from-the-other-device")

    # The end handle dragged a fifth of the track to the left.
    end_before = read_json(params_path).get("end_ms")
    track = driver.find_element(By.CSS_SELECTOR, ".trim-bar-track")
    handle = driver.find_element(By.CSS_SELECTOR, ".trim-bar-handle.end")
    ActionChains(driver).click_and_hold(handle).move_by_offset(-int(track.rect["width"] * 0.2), 0) \
        .release().perform()
    wait_for(lambda: read_json(params_path).get("end_ms") not in (None, end_before), 30, "the new trim stored")
    mine = read_json(params_path)
    assert mine["latest_format"] == "Square", mine
    assert mine["format"] == "Square", mine

    def cloud_holds_mine():
        cloud = json.loads(other.get(ws, relpath) or b"{}")
        return cloud.get("end_ms") == mine["end_ms"] and cloud.get("latest_format") == "Square"
    wait_for(cloud_holds_mine, 60, "the other device's copy Square with the new trim")
    assert text(driver.find_element(By.CSS_SELECTOR, ".seg.active")) == "Square 1:1"

    metadata_follows_another_device(driver, home, other, ws, folder, clip["video_uuid"])
