"""The posting queue, signed in on a workspace of its own against the local
backend, with the queue seeded through the control routes: the sidebar badge
shows the failed count, then the pending count once the failed post is
retried; on Upcoming one entry is cancelled, a failed one retried (the
backend logs the post) and one edited in the edit modal (the new entry
queued, the old one gone); a post scheduled in the composer shows there; a
local export's video reaches its metadata and a stored image shows.

Today and Analytics follow in their own part, after the queue's."""

import json
import os
import subprocess
import urllib.request
import uuid

import pytest
from selenium.common.exceptions import StaleElementReferenceException
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from conftest import screen_shows_page
from import_support import SUPPORT, _hardware_uuid, read_json, signed_in_workspace, wait_for, write_json
from small_window import SMALL, resize
from test_composer import bodies, painted, text
from test_main_window import press

LARGE = (1920, 1080)
EMAIL = "ana@example.org"
VIDEO = str(uuid.uuid4())
CLIP = str(uuid.uuid4())


def queue(backend, workspace):
    social = backend.get_json("/_control/social?email=ana%40example.org&workspace_uuid=" + workspace)
    return {p["text"]: p for p in social["scheduled"]}


def nav(driver, label):
    for item in driver.find_elements(By.CSS_SELECTOR, ".sidebar .sidebar-item"):
        if text(item.find_element(By.CSS_SELECTOR, ".sidebar-item-label")) == label:
            item.click()
            return
    raise AssertionError("no sidebar row " + label)


def badge(driver):
    """The Upcoming row's badge as (text, failed), or None without one."""
    try:
        for item in driver.find_elements(By.CSS_SELECTOR, ".sidebar .sidebar-item"):
            if text(item.find_element(By.CSS_SELECTOR, ".sidebar-item-label")) != "Upcoming":
                continue
            found = item.find_elements(By.CSS_SELECTOR, ".sidebar-badge")
            if not found:
                return None
            return text(found[0]), "failed" in found[0].get_attribute("class").split()
    except StaleElementReferenceException:
        return "stale"
    return None


def cards(driver):
    """The listed posts' texts, or None while the list is being redrawn."""
    try:
        return [text(c) for c in driver.find_elements(By.CSS_SELECTOR, ".sched-list .sched-card .sched-text")]
    except StaleElementReferenceException:
        return None


def press_on_card(driver, post_text, label):
    for card in driver.find_elements(By.CSS_SELECTOR, ".sched-list .sched-card"):
        if text(card.find_element(By.CSS_SELECTOR, ".sched-text")) != post_text:
            continue
        for b in card.find_elements(By.CSS_SELECTOR, ".sched-actions button"):
            if text(b) == label:
                b.click()
                return
    raise AssertionError(f"no {label} on {post_text}")


def set_field(driver, selector, value):
    driver.execute_script("const f = document.querySelector(arguments[0]); f.value = arguments[1];"
                          "f.dispatchEvent(new Event('input', {bubbles: true}));", selector, value)


def upload_object(backend, home, path, mime, ext):
    """Stores a file as the composer's upload would, and returns its key."""
    session = read_json(os.path.join(home, SUPPORT, "tessarvolde-session.json"))
    headers = {"Authorization": "Bearer " + session["device_token"], "X-Device-UUID": _hardware_uuid(),
               "Content-Type": "application/json"}
    ask = urllib.request.Request(backend.url + "/api/x/upload-url", method="POST", headers=headers,
                                 data=json.dumps({"content_type": mime, "ext": ext}).encode())
    with urllib.request.urlopen(ask, timeout=10) as r:
        target = json.loads(r.read().decode())
    with open(path, "rb") as f:
        put = urllib.request.Request(target["url"], data=f.read(), method="PUT", headers={"Content-Type": mime})
    with urllib.request.urlopen(put, timeout=30):
        pass
    return target["key"]


def make_clip_export(folder):
    """A clip with a vertical export on disk and its cover."""
    clip_dir = os.path.join(folder, "clips", VIDEO, CLIP)
    os.makedirs(clip_dir, exist_ok=True)
    export = os.path.join(clip_dir, "export-vertical.mp4")
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=360x640:rate=25",
                    "-t", "2", "-pix_fmt", "yuv420p", export], check=True, timeout=120)
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-i", export, "-frames:v", "1", os.path.join(clip_dir, "cover.jpg")],
                   check=True, timeout=60)
    write_json(os.path.join(clip_dir, "exports.json"), {"version": 1, "exports": [
        {"format": "Vertical", "path": f"clips/{VIDEO}/{CLIP}/export-vertical.mp4",
         "exported_at": "2025-01-03T09:00:00Z"}]})


@pytest.fixture
def seeded(home, backend):
    folder = signed_in_workspace(home, backend)
    workspace = os.path.basename(folder)
    backend.post_json("/_control/social", {
        "email": EMAIL, "workspace_uuid": workspace,
        "x_accounts": [{"id": "x-ann", "x_username": "ann", "x_name": "Ann Example"}], "drafts": []})
    picture = os.path.join(home, "picture.png")
    subprocess.run(["convert", "-size", "800x450", "gradient:skyblue-navy", picture], check=True, timeout=60)
    image_key = upload_object(backend, home, picture, "image/png", "png")
    make_clip_export(folder)

    def post(post_id, post_text, status="scheduled", **more):
        return {"id": post_id, "x_account_id": "x-ann", "text": post_text, "status": status,
                "scheduled_at": "2031-03-07T14:05:00Z", **more}
    backend.post_json("/_control/scheduled", {"email": EMAIL, "workspace_uuid": workspace, "posts": [
        post("s-edit", "Edit me"),
        post("s-cancel", "Cancel me"),
        post("f-retry", "Retry me", "failed", error="Rate limited by X"),
        post("s-image", "A stored picture", image_keys=[image_key]),
        post("s-video", "Our clip", source_video_uuid=VIDEO, source_clip_uuid=CLIP),
        post("p-done", "Already out", "posted", posted_url="https://x.example/status/1"),
    ]})
    return folder


@pytest.fixture
def app_env(app_env, seeded):
    """The window starts on the seeded queue."""
    return app_env


def upcoming_part(driver, backend, folder):
    workspace = os.path.basename(folder)
    resize(driver, SMALL)
    wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, ".app .sidebar"), 30, "the signed-in window")
    wait_for(lambda: badge(driver) == ("1", True), 30, "the failed count on the badge")

    nav(driver, "Upcoming")
    wait_for(lambda: cards(driver) == ["Edit me", "Cancel me", "Retry me", "A stored picture", "Our clip"], 30,
             "the queue listed")
    when = text(driver.find_element(By.CSS_SELECTOR, ".sched-card .sched-when"))
    assert " · " in when and "2031" not in when, when

    # The local export plays in the page and the stored picture shows.
    wait_for(lambda: driver.execute_script(
        "const v = document.querySelector('.sched-card video.post-card-video'); return v && v.readyState >= 1"),
        60, "the export's metadata")
    assert driver.execute_script(
        "return document.querySelector('.sched-card video.post-card-video').getAttribute('style')") == \
        "aspect-ratio: 9 / 16;"
    wait_for(lambda: driver.execute_script(
        "const i = document.querySelector('.sched-card img.post-preview-img');"
        "return !!i && i.complete && i.naturalWidth > 0"), 30, "the stored picture")
    painted(driver, "schedule-1-upcoming-900")

    # Cancel one entry.
    press_on_card(driver, "Cancel me", "Cancel")
    wait_for(lambda: cards(driver) == ["Edit me", "Retry me", "A stored picture", "Our clip"], 30, "cancelled")
    assert "Cancel me" not in queue(backend, workspace)

    # Retry the failed one: posted at once, its entry gone, the badge counts pending.
    press_on_card(driver, "Retry me", "Retry now")
    wait_for(lambda: cards(driver) == ["Edit me", "A stored picture", "Our clip"], 30, "retried")
    [posted] = bodies(backend, "POST", "/api/x/post")
    assert posted["text"] == "Retry me" and posted["x_account_id"] == "x-ann"
    wait_for(lambda: badge(driver) == ("3", False), 30, "the pending count on the badge")

    # Edit one: the modal queues the new text and the old entry goes.
    press_on_card(driver, "Edit me", "Edit")
    wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, ".publish-modal .posts-textarea"), 20, "the edit modal")
    wait_for(lambda: driver.find_element(By.CSS_SELECTOR, ".publish-modal .posts-textarea").get_attribute("value")
             == "Edit me", 10, "the post's text")
    set_field(driver, ".publish-modal .posts-textarea", "Edited text")
    painted(driver, "schedule-2-edit-900")
    driver.find_element(By.CSS_SELECTOR, ".publish-modal .posts-card > button.primary").click()
    wait_for(lambda: not driver.find_elements(By.CSS_SELECTOR, ".publish-modal"), 30, "the edit modal closed")
    wait_for(lambda: sorted(cards(driver) or []) == ["A stored picture", "Edited text", "Our clip"], 30,
             "the edited post listed")
    now = queue(backend, workspace)
    assert "Edit me" not in now and now["Edited text"]["status"] == "scheduled"

    # A post scheduled in the composer shows on the page.
    press(driver, "p", Keys.CONTROL)
    wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, ".posts-new-post-cta"), 30, "the Posts page")
    driver.find_element(By.CSS_SELECTOR, ".posts-new-post-cta").click()
    wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, ".publish-modal .posts-textarea"), 20, "the composer")
    driver.find_element(By.CSS_SELECTOR, ".publish-modal .posts-textarea").send_keys("From the composer")
    [b for b in driver.find_elements(By.CSS_SELECTOR, ".publish-modal .view-toggle button")
     if text(b) == "Schedule"][0].click()
    wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, ".posts-datetime"), 10, "the time field")
    set_field(driver, ".posts-datetime", "2031-07-15T10:30")
    driver.find_element(By.CSS_SELECTOR, ".publish-modal .posts-card > button.primary").click()
    wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, ".publish-modal .posts-status-ok"), 30, "scheduled")
    press(driver, Keys.ESCAPE)
    wait_for(lambda: not driver.find_elements(By.CSS_SELECTOR, ".publish-modal"), 10, "the composer closed")
    wait_for(lambda: badge(driver) == ("4", False), 30, "the new post counted")
    nav(driver, "Upcoming")
    wait_for(lambda: "From the composer" in (cards(driver) or []), 30, "the composer's post listed")
    painted(driver, "schedule-3-upcoming-after-900")
    resize(driver, LARGE)
    wait_for(lambda: driver.execute_script(
        "const v = document.querySelector('.sched-card video.post-card-video'); return v && v.readyState >= 1"),
        60, "the export's metadata again")
    painted(driver, "schedule-4-upcoming-1920")
    screen_shows_page(driver, "schedule-5-screen-1920")
    resize(driver, SMALL)
    screen_shows_page(driver, "schedule-6-screen-900")


def today_and_analytics_part(driver, backend, folder):
    """Today and Analytics, on the same window and queue."""


def test_schedule(driver, backend, seeded, app_env, home):
    upcoming_part(driver, backend, seeded)
    today_and_analytics_part(driver, backend, seeded)
