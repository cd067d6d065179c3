"""The posting queue, signed in on a workspace of its own against the local
backend, with the queue seeded through the control routes: the sidebar badge
shows the failed count, then the pending count once the failed post is
retried; on Upcoming one entry is cancelled, a failed one retried (the
backend logs the post) and one edited in the edit modal (the new entry
queued, the old one gone); a post scheduled in the composer, its time typed
after real clicks on the hour and minute (also with the page's calendar
open, which a click outside closes), shows there; a
local export's card shows its cover and becomes its video, loaded, only once
clicked, and a stored image shows.

Then Today, on the same window: today's posts, the world clocks, suggested
clips and ideas from clips placed on disk, the drafts; its import button
opens the import dialog and a clip card opens the clip, whose picture a
whole-screen grab shows. Analytics, over posts seeded through the control
route: All, then 30 days, the likes chart, the table sorted by Likes and its
second page."""

import json
import os
import subprocess
import urllib.request
import uuid
import zoneinfo
from datetime import datetime, timedelta, timezone

import pytest
from selenium.common.exceptions import StaleElementReferenceException
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from conftest import screen_shows_page
from import_support import SUPPORT, _hardware_uuid, read_json, signed_in_workspace, wait_for, write_json
from small_window import SMALL, resize
from test_composer import bodies, painted, requests_to, text
from test_editor import place_clip
from test_main_window import press
from test_metadata import place_spoken_video
from test_player import key_frame_every_second, page_origin, picture_share, write_scene_report
from test_posts import draft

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


def absent(driver, selector):
    """Whether nothing matches; an element taken out while the driver hands
    it back counts as still there, and the next poll sees it gone."""
    try:
        return not driver.find_elements(By.CSS_SELECTOR, selector)
    except StaleElementReferenceException:
        return False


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


def xdotool(*args):
    subprocess.run(["xdotool", *[str(a) for a in args]], check=True, capture_output=True, timeout=30)


def time_parts_on_screen(driver, origin):
    """Where the time field shows its hour and its minute on the X screen:
    found by real clicks along the field, right to left, each followed by Up,
    which steps the part the click chose (a click past the text chooses the
    first part)."""
    base = "2031-07-15T10:30"
    left, top, width, height = driver.execute_script(
        "const r = document.querySelector('.posts-datetime').getBoundingClientRect();"
        "return [r.left, r.top, r.width, r.height];")
    y = int(origin[1] + top + height / 2)
    found, seen = {}, []
    for dx in range(int(width) - 4, 4, -5):
        set_field(driver, ".posts-datetime", base)
        x = int(origin[0] + left + dx)
        xdotool("mousemove", x, y)
        xdotool("click", 1)
        xdotool("key", "Up")
        try:
            value = wait_for(lambda: field_value(driver) != base and field_value(driver), 2, "a part stepped")
        except AssertionError:
            continue
        seen.append((dx, value))
        part = {"2031-07-15T10:31": "minute", "2031-07-15T11:30": "hour"}.get(value)
        if part:
            found.setdefault(part, (x, y))
        if "hour" in found:
            break
    set_field(driver, ".posts-datetime", base)
    assert set(found) == {"hour", "minute"}, (found, seen, width)
    return found["hour"], found["minute"]


def field_value(driver):
    return driver.find_element(By.CSS_SELECTOR, ".posts-datetime").get_property("value")


def time_typed_with_real_clicks(driver):
    """A real click on the hour takes the digits typed next (the engine's own
    calendar would hold them), with the page's calendar open too; a real
    click outside that calendar closes it without choosing a day."""
    driver.execute_script("document.querySelector('.posts-datetime').scrollIntoView({block: 'center'})")
    origin = page_origin(driver)
    hour, minute = time_parts_on_screen(driver, origin)
    xdotool("mousemove", *hour)
    xdotool("click", 1)
    xdotool("type", "--delay", "60", "09")
    wait_for(lambda: field_value(driver) == "2031-07-15T09:30", 10, "the hour typed")
    xdotool("mousemove", *minute)
    xdotool("click", 1)
    xdotool("type", "--delay", "60", "45")
    wait_for(lambda: field_value(driver) == "2031-07-15T09:45", 10, "the minute typed")

    driver.find_element(By.CSS_SELECTOR, ".posts-calendar-toggle").click()
    wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, ".posts-calendar"), 10, "the calendar")
    painted(driver, "schedule-2b-calendar-900")
    xdotool("mousemove", *hour)
    xdotool("click", 1)
    xdotool("type", "--delay", "60", "11")
    wait_for(lambda: field_value(driver) == "2031-07-15T11:45", 10, "the hour typed with the calendar open")
    assert driver.find_elements(By.CSS_SELECTOR, ".posts-calendar")
    # Outside: the row's "When" label, in view above the field.
    label = [e for e in driver.find_elements(By.CSS_SELECTOR, ".publish-modal .posts-label") if text(e) == "When"][0]
    r = driver.execute_script("const r = arguments[0].getBoundingClientRect(); return [r.left, r.top, r.width, r.height];",
                              label)
    xdotool("mousemove", int(origin[0] + r[0] + r[2] / 2), int(origin[1] + r[1] + r[3] / 2))
    xdotool("click", 1)
    wait_for(lambda: not driver.find_elements(By.CSS_SELECTOR, ".posts-calendar"), 10, "the calendar closed")
    assert field_value(driver) == "2031-07-15T11:45"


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
    # Two frames a second: the cards play it in the page, and Debian 12's web
    # engine can deadlock when a frame arrives while it composites the page.
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=360x640:rate=2",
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
        "x_accounts": [{"id": "x-ann", "x_username": "ann", "x_name": "Ann Example"}],
        "drafts": [draft("d-1", "Launch day thread"), draft("d-2", "Behind the scenes")]})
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


def play_first(driver, selector):
    """Clicks the first video cover matching `selector`: the card becomes its video."""
    driver.find_element(By.CSS_SELECTOR, selector).click()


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

    # The local export shows its cover, loads nothing until played, then
    # plays in the page; the stored picture shows.
    wait_for(lambda: driver.execute_script(
        "const i = document.querySelector('.sched-card .post-preview-video-cover img');"
        "return !!i && i.getAttribute('src').startsWith('/clip-covers/')"), 30, "the export's cover")
    assert not driver.find_elements(By.CSS_SELECTOR, "video")
    play_first(driver, ".sched-card .post-preview-video-cover")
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
    wait_for(lambda: absent(driver, ".publish-modal"), 30, "the edit modal closed")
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
    time_typed_with_real_clicks(driver)
    driver.find_element(By.CSS_SELECTOR, ".publish-modal .posts-card > button.primary").click()
    wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, ".publish-modal .posts-status-ok"), 30, "scheduled")
    press(driver, Keys.ESCAPE)
    wait_for(lambda: absent(driver, ".publish-modal"), 10, "the composer closed")
    wait_for(lambda: badge(driver) == ("4", False), 30, "the new post counted")
    nav(driver, "Upcoming")
    wait_for(lambda: "From the composer" in (cards(driver) or []), 30, "the composer's post listed")
    painted(driver, "schedule-3-upcoming-after-900")
    resize(driver, LARGE)
    wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, ".sched-card .post-preview-video-cover"), 30,
             "the export's card again")
    play_first(driver, ".sched-card .post-preview-video-cover")
    wait_for(lambda: driver.execute_script(
        "const v = document.querySelector('.sched-card video.post-card-video'); return v && v.readyState >= 1"),
        60, "the export's metadata again")
    painted(driver, "schedule-4-upcoming-1920")
    screen_shows_page(driver, "schedule-5-screen-1920")
    resize(driver, SMALL)
    screen_shows_page(driver, "schedule-6-screen-900")


def place_ready_clips(folder, count):
    """A finished import with `count` clips, as the clip list reads them."""
    video_folder, video = place_spoken_video(folder, "Park day")
    key_frame_every_second(video)
    write_scene_report(video)
    titles = []
    for n in range(count):
        clip, clip_folder = place_clip(folder, os.path.basename(video_folder))
        clip["title"] = f"Park walk {n + 1}"
        clip["created_at_unix"] += n
        write_json(os.path.join(clip_folder, "clip.json"), clip)
        titles.append(clip["title"])
    return titles


def today_at(hour, minute):
    """An instant of today's local date, in the queue's UTC form."""
    local = datetime.now().astimezone().replace(hour=hour, minute=minute, second=0, microsecond=0)
    return local.astimezone(timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")


def clock_times(zone):
    """The times of day a clock drawn in the last ten minutes may show."""
    now = datetime.now(timezone.utc)
    if zone:
        now = now.astimezone(zoneinfo.ZoneInfo(zone))
    else:
        now = now.astimezone()
    return {(now - timedelta(minutes=m)).strftime("%H:%M") for m in range(-1, 11)}


def texts(driver, selector):
    try:
        return [text(e) for e in driver.find_elements(By.CSS_SELECTOR, selector)]
    except StaleElementReferenceException:
        return None


def analytics_posts():
    """Twelve posts over the last twelve days and two older ones; likes in
    an order of their own, so a sort by likes differs from the views order."""
    now = datetime.now(timezone.utc)
    posts = []
    for i in range(14):
        age = timedelta(days=i, hours=1) if i < 12 else timedelta(days=100 * (i - 10))
        posts.append({"id": f"a-{i}", "platform": "x", "platform_post_id": str(1000 + i),
                      "platform_post_url": f"https://x.example/status/{1000 + i}",
                      "post_date": (now - age).strftime("%Y-%m-%dT%H:%M:%SZ"),
                      "views": 1000 * (i + 1), "likes": (i * 7) % 13 * 10 + 5, "comments": i, "shares": i // 2,
                      "engagement_rate": 1.5 + i / 10, "caption": f"Seeded post {i}"})
    return posts


def kpi(driver, label):
    for card in driver.find_elements(By.CSS_SELECTOR, ".analytics-kpi-card"):
        if text(card.find_element(By.CSS_SELECTOR, ".analytics-kpi-label")) == label:
            return text(card.find_element(By.CSS_SELECTOR, ".analytics-kpi-value"))
    return None


def click_text(driver, selector, label):
    [b for b in driver.find_elements(By.CSS_SELECTOR, selector) if text(b) == label][0].click()


def column(driver, n):
    """The table's n-th column (from 1) on the page shown."""
    return texts(driver, f".analytics-table tbody tr td:nth-child({n})")


def today_part(driver, backend, folder):
    workspace = os.path.basename(folder)
    titles = place_ready_clips(folder, 4)
    backend.post_json("/_control/scheduled", {"email": EMAIL, "workspace_uuid": workspace, "posts": [
        {"id": "t-text", "x_account_id": "x-ann", "text": "Due today", "scheduled_at": today_at(18, 30)},
        {"id": "t-clip", "x_account_id": "x-ann", "text": "Today's clip", "scheduled_at": today_at(19, 45),
         "source_video_uuid": VIDEO, "source_clip_uuid": CLIP},
    ]})

    resize(driver, SMALL)
    nav(driver, "Today")
    wait_for(lambda: texts(driver, ".today-post-grid .today-post-card:not(.today-suggested-post) .today-post-text")
             == ["Due today", "Today's clip"], 30, "today's posts")
    assert texts(driver, ".today-post-card .today-post-time")[:2] == ["18:30", "19:45"]
    wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, ".today-post-card .post-preview-video-cover"), 30,
             "today's clip post's cover")
    play_first(driver, ".today-post-card .post-preview-video-cover")
    wait_for(lambda: driver.execute_script(
        "const v = document.querySelector('.today-post-card video'); return !!v && v.readyState >= 1"),
        60, "today's clip post's video loaded")

    clocks = {text(p.find_element(By.CSS_SELECTOR, ".today-time-city")):
              text(p.find_element(By.CSS_SELECTOR, ".today-time-value"))
              for p in driver.find_elements(By.CSS_SELECTOR, ".today-time-row .today-time-pill")}
    for city, zone in (("Local", None), ("Beijing", "Asia/Shanghai"), ("Paris", "Europe/Paris"),
                       ("New York", "America/New_York"), ("San Francisco", "America/Los_Angeles")):
        assert clocks.get(city) in clock_times(zone), (city, clocks)

    # Three of the four clips suggested, the fourth as an idea.
    wait_for(lambda: len(texts(driver, ".today-card-clip .today-card-text") or []) == 3, 30, "suggested clips")
    suggested = texts(driver, ".today-card-clip .today-card-text")
    ideas = texts(driver, ".today-suggested-post .today-post-text")
    assert sorted(suggested + ideas) == titles, (suggested, ideas)
    assert texts(driver, ".today-card-draft .today-card-text") == ["Launch day thread", "Behind the scenes"]
    painted(driver, "schedule-7-today-900")
    screen_shows_page(driver, "schedule-8-today-screen-900")
    resize(driver, LARGE)
    painted(driver, "schedule-9-today-1920")
    screen_shows_page(driver, "schedule-10-today-screen-1920")

    driver.find_element(By.CSS_SELECTOR, ".today-import-btn").click()
    wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, ".confirm-backdrop .import-modal-card"), 20,
             "the import dialog")
    driver.execute_script("document.querySelector('.confirm-backdrop').click()")
    wait_for(lambda: absent(driver, ".import-modal-card"), 10, "the import dialog closed")

    # A suggested clip opens in the editor with its picture.
    first = driver.find_element(By.CSS_SELECTOR, ".today-card-clip")
    first.click()
    wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, ".editor-root .editor-crop-frame"), 30, "the clip opened")
    origin = page_origin(driver)
    # The upper half of the frame: the subtitle chip sits low in it.
    wait_for(lambda: picture_share(driver, origin, "schedule-11-clip-screen", ".editor-crop-frame", 5) > 0.9, 30,
             "the clip's picture")
    press(driver, Keys.ESCAPE)
    wait_for(lambda: absent(driver, ".editor-root"), 20, "the editor closed")


def analytics_part(driver, backend, folder):
    workspace = os.path.basename(folder)
    posts = analytics_posts()
    backend.post_json("/_control/analytics", {"email": EMAIL, "workspace_uuid": workspace, "posts": posts})
    recent = [p for p in posts if p["id"] not in ("a-12", "a-13")]

    resize(driver, SMALL)
    nav(driver, "Analytics")
    wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, ".analytics-kpi-row"), 30, "the analytics for All")
    all_views = kpi(driver, "Total Views")
    assert texts(driver, ".analytics-range-tab.is-active") == ["All"]
    assert text(driver.find_element(By.CSS_SELECTOR, ".analytics-page-info")) == "Page 1 of 2"
    painted(driver, "schedule-12-analytics-900")
    screen_shows_page(driver, "schedule-13-analytics-screen-900")

    click_text(driver, ".analytics-range-tab", "30d")
    wait_for(lambda: texts(driver, ".analytics-range-tab.is-active") == ["30d"] and
             driver.find_elements(By.CSS_SELECTOR, ".analytics-kpi-row") and kpi(driver, "Total Views") != all_views,
             30, "the last 30 days")
    assert requests_to(backend, "GET", "/api/analytics/list")[-1]["query"].endswith("&range=30d")
    wait_for(lambda: len(column(driver, 1) or []) == 10, 10, "the first page of the 30 days")

    views_axis = text(driver.find_element(By.CSS_SELECTOR, ".analytics-chart-axis"))
    click_text(driver, ".analytics-metric-tab", "likes")
    wait_for(lambda: texts(driver, ".analytics-metric-tab.is-active") == ["likes"], 10, "the likes chart")
    assert text(driver.find_element(By.CSS_SELECTOR, ".analytics-chart-axis")) != views_axis
    heights = driver.execute_script(
        "return [...document.querySelectorAll('.analytics-chart-bar')].map(b => b.style.height)")
    assert "160px" in heights, heights

    click_text(driver, ".analytics-th-btn", "Likes")
    wait_for(lambda: any(t == "Likes ↓" for t in texts(driver, ".analytics-th-btn") or []), 10, "sorted by likes")
    likes = sorted((p["likes"] for p in recent), reverse=True)
    assert column(driver, 4) == [str(n) for n in likes[:10]]
    click_text(driver, ".analytics-page-btn", "Next")
    wait_for(lambda: text(driver.find_element(By.CSS_SELECTOR, ".analytics-page-info")) == "Page 2 of 2", 10,
             "the second page")
    assert column(driver, 4) == [str(n) for n in likes[10:]]
    painted(driver, "schedule-14-analytics-page2-900")
    resize(driver, LARGE)
    painted(driver, "schedule-15-analytics-1920")
    screen_shows_page(driver, "schedule-16-analytics-screen-1920")


def today_and_analytics_part(driver, backend, folder):
    """Today and Analytics, on the same window and queue."""
    today_part(driver, backend, folder)
    analytics_part(driver, backend, folder)


def test_schedule(driver, backend, seeded, app_env, home):
    upcoming_part(driver, backend, seeded)
    today_and_analytics_part(driver, backend, seeded)
