"""The post composer, signed in on a workspace of its own against the local
backend: Today's "New post" leads to the Posts page, headed "Posts" with
Today marked in the sidebar, whose "+ New post" opens it, Escape with the account picker open closes
only the picker, a post to two X accounts and a Zernio account goes out at
once (the backend logs each body), its "View" address opens in the browser;
two images picked from the library (Escape with that picker open closes only
the picker) give way to a library video, posted with its key; a new text is
saved as a draft a moment after typing, reopened from the drafts panel and
scheduled at the exact local time chosen. With every account gone the
composer says "No account connected yet." and cannot schedule; an account
connected through the browser meanwhile shows in it at once, and Schedule
can be pressed."""

import base64
import glob
import json
import os
import subprocess
import time

import pytest
from selenium.common.exceptions import StaleElementReferenceException
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from conftest import queue_file_dialog_answers, screen_shows_page, screenshot
from import_support import read_json, signed_in_workspace, wait_for
from inline_text import inner_text, split_sentences
from small_window import SMALL, resize
from test_library import place_video
from test_main_window import press
from test_preferences import press_connect

LARGE = (1920, 1080)
EMAIL = "ana@example.org"


def typed_into_fresh_field(driver, selector, keys):
    """True once the field `selector` finds holds `keys`; types them into it
    while it is empty. The page may replace the field between two looks."""
    try:
        field = driver.find_element(By.CSS_SELECTOR, selector)
        value = field.get_attribute("value")
        if value == keys:
            return True
        if value == "":
            field.send_keys(keys)
    except StaleElementReferenceException:
        pass
    return False


def text(element):
    return element.get_attribute("textContent")


def painted(driver, name):
    driver.execute_async_script(
        "const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()))")
    screenshot(driver, name)


def requests_to(backend, method, path):
    return [r for r in backend.get_json("/_control/requests") if r["method"] == method and r["path"] == path]


def bodies(backend, method, path):
    return [json.loads(r["body"]) for r in requests_to(backend, method, path)]


def outcome(driver):
    found = driver.find_elements(By.CSS_SELECTOR, ".publish-modal .posts-status-ok, .publish-modal .posts-status-err")
    return text(found[0]) if found else ""


def make_png(path, size, colour):
    subprocess.run(["convert", "-size", size, "xc:" + colour, path], check=True, timeout=60)
    return path


def texts_of(driver, selector):
    """The elements' texts, or None while one is being taken out of the page."""
    try:
        return [text(e) for e in driver.find_elements(By.CSS_SELECTOR, selector)]
    except StaleElementReferenceException:
        return None


def chip_states(driver):
    return texts_of(driver, ".publish-modal .posts-img-status")


def attach_button(driver, label):
    return [b for b in driver.find_elements(By.CSS_SELECTOR, ".publish-modal .posts-attach") if text(b) == label][0]


def picker_tiles(driver):
    return driver.find_elements(By.CSS_SELECTOR, ".library-picker-card .library-picker-tile")


PASTE = """
const bytes = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));
const data = new DataTransfer();
data.items.add(new File([bytes], 'screenshot.png', {type: 'image/png'}));
document.querySelector('.posts-textarea').dispatchEvent(
    new ClipboardEvent('paste', {clipboardData: data, bubbles: true, cancelable: true}));
"""


def local_offset(stamp):
    """The zone's offset in force at a local time, as the backend is sent it."""
    t = time.mktime(time.strptime(stamp, "%Y-%m-%dT%H:%M"))
    z = time.strftime("%z", time.localtime(t))
    return z[:3] + ":" + z[3:]


def posts_page_from_today(driver):
    """Today's "New post" opens the Posts page, which says where the user is:
    its heading, and Today, where it was opened from, marked in the sidebar."""
    wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, ".today-new-btn"), 30, "Today's New post")
    driver.find_element(By.CSS_SELECTOR, ".today-new-btn").click()
    wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, ".posts-new-post-cta"), 30, "the Posts page")
    assert inner_text(driver, ".content .page-header-title") == "Posts"
    assert [e.get_property("innerText") for e in
            driver.find_elements(By.CSS_SELECTOR, ".sidebar .sidebar-item.active .sidebar-item-label")] == ["Today"]
    assert split_sentences(driver) == []
    painted(driver, "composer-0-posts-page-900")


def connected_while_open(driver, backend, app_env, workspace):
    """Every account gone: a composer opened twice (the first still starts
    from the cached list) says so and cannot schedule. "Connect an account"
    opens the account page; connecting there sends the deep link, and the
    open composer shows the new account and can schedule."""
    backend.post_json("/_control/social", {"email": EMAIL, "workspace_uuid": workspace,
                                           "x_accounts": [], "zernio_accounts": []})
    no_account = lambda: texts_of(driver, ".publish-modal .posts-empty span") == ["No account connected yet."]
    for _ in range(2):
        press(driver, Keys.ESCAPE)
        wait_for(lambda: not driver.find_elements(By.CSS_SELECTOR, ".publish-modal"), 10, "the composer closed")
        driver.find_element(By.CSS_SELECTOR, ".posts-new-post-cta").click()
        wait_for(no_account, 30, "the composer without accounts")
    driver.find_element(By.CSS_SELECTOR, ".posts-textarea").send_keys("Fresh account")
    [b for b in driver.find_elements(By.CSS_SELECTOR, ".publish-modal .view-toggle button")
     if text(b) == "Schedule"][0].click()
    schedule = lambda: driver.find_element(By.CSS_SELECTOR, ".publish-modal .posts-card > button.primary")
    wait_for(lambda: text(schedule()) == "Schedule", 10, "the Schedule button")
    assert not schedule().is_enabled()

    log = app_env["TESSARVOLDE_AUTOMATION_LOG"]
    opened = lambda: [u for u in open(log).read().splitlines() if "/account?" in u] if os.path.exists(log) else []
    [b for b in driver.find_elements(By.CSS_SELECTOR, ".publish-modal .posts-empty button")
     if text(b) == "Connect an account"][0].click()
    account_page = wait_for(opened, 30, "the account page opened")[-1]
    deep_link = press_connect(account_page.replace("/account?", "/connect?platform=x&", 1))
    assert subprocess.run([app_env["TV_E2E_APP"], deep_link], env=app_env, timeout=60).returncode == 0
    [connected] = backend.get_json(f"/_control/social?email={EMAIL}&workspace_uuid={workspace}")["x_accounts"]
    name = connected["x_username"]
    wait_for(lambda: inner_text(driver, ".publish-modal .acct-picker-label") == f"X · {name} (@{name})", 30,
             "the connected account in the open composer")
    wait_for(lambda: schedule().is_enabled(), 10, "Schedule enabled")
    painted(driver, "composer-13-connected-900")


@pytest.fixture
def seeded(home, backend):
    folder = signed_in_workspace(home, backend)
    backend.post_json("/_control/social", {
        "email": EMAIL, "workspace_uuid": os.path.basename(folder),
        "x_accounts": [{"id": "x-ann", "x_username": "ann", "x_name": "Ann Example"},
                       {"id": "x-bob", "x_username": "bob"}],
        "zernio_accounts": [{"id": "z-cy", "platform": "tiktok", "username": "cy", "displayName": "Cy"}],
        "drafts": []})
    return folder


@pytest.fixture
def app_env(app_env, seeded, home):
    app_env["TESSARVOLDE_AUTOMATION_LOG"] = os.path.join(home, "opened-urls.txt")
    return app_env


def test_composer(driver, backend, seeded, app_env, home):
    folder = seeded
    workspace = os.path.basename(folder)

    resize(driver, SMALL)
    wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, ".app .sidebar"), 30, "the signed-in window")
    posts_page_from_today(driver)
    driver.find_element(By.CSS_SELECTOR, ".posts-new-post-cta").click()
    wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, ".publish-modal .acct-picker-label"), 30,
             "the composer with its accounts")
    wait_for(lambda: text(driver.find_element(By.CSS_SELECTOR, ".acct-picker-label")) == "X · Ann Example (@ann)",
             30, "the first X account chosen")
    painted(driver, "composer-1-new-900")

    # The picker: bob and the Zernio account too; Escape closes the panel only.
    driver.find_element(By.CSS_SELECTOR, ".acct-picker-trigger").click()
    wait_for(lambda: len(driver.find_elements(By.CSS_SELECTOR, ".acct-picker-row")) == 3, 10, "three accounts")
    for row in driver.find_elements(By.CSS_SELECTOR, ".acct-picker-row")[1:]:
        row.click()
    wait_for(lambda: text(driver.find_element(By.CSS_SELECTOR, ".acct-picker-label")) ==
             "X · Ann Example (@ann) +2 more", 10, "three chosen")
    painted(driver, "composer-2-picker-900")
    press(driver, Keys.ESCAPE)
    wait_for(lambda: not driver.find_elements(By.CSS_SELECTOR, ".acct-picker-panel"), 10, "the panel closed")
    assert driver.find_elements(By.CSS_SELECTOR, ".publish-modal")

    # Two images from disk, one pasted, one of them cropped.
    pictures = [make_png(os.path.join(home, name), size, colour) for name, size, colour in
                [("Beach.png", "1200x800", "skyblue"), ("Dunes.png", "900x900", "khaki")]]
    queue_file_dialog_answers(app_env, [os.path.abspath(p) for p in pictures])
    [b for b in driver.find_elements(By.CSS_SELECTOR, ".publish-modal .posts-attach")
     if text(b) == "Add images"][0].click()
    wait_for(lambda: chip_states(driver) == ["Ready", "Ready"], 60, "two picked images uploaded")
    pasted = make_png(os.path.join(home, "pasted.png"), "640x360", "salmon")
    with open(pasted, "rb") as f:
        driver.execute_script(PASTE, base64.b64encode(f.read()).decode())
    wait_for(lambda: chip_states(driver) == ["Ready", "Ready", "Ready"], 60, "the pasted image uploaded")
    # The pasted picture shows through a short address of its own.
    wait_for(lambda: driver.execute_script(
        "const i = document.querySelectorAll('.posts-img-chip .posts-img-thumb')[2];"
        "return !!i && i.getAttribute('src').startsWith('/pasted/') && i.complete && i.naturalWidth === 640"),
        30, "the pasted picture's thumbnail")
    pasted_address = driver.find_elements(By.CSS_SELECTOR, ".posts-img-chip .posts-img-thumb")[2].get_attribute("src")
    wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, ".posts-img-chip .dd-trigger"), 30, "the crop menu")
    driver.find_elements(By.CSS_SELECTOR, ".posts-img-chip .dd-trigger")[0].click()
    [i for i in driver.find_elements(By.CSS_SELECTOR, ".dd-item")
     if text(i.find_element(By.CSS_SELECTOR, ".dd-item-label")) == "Square (1:1)"][0].click()
    wait_for(lambda: glob.glob(os.path.join(folder, "**", "*__v1.png"), recursive=True), 60, "the variant")
    wait_for(lambda: chip_states(driver) == ["Ready", "Ready", "Ready"], 60, "the variant uploaded")

    area = driver.find_element(By.CSS_SELECTOR, ".posts-textarea")
    area.send_keys("Hello from the composer")
    wait_for(lambda: text(driver.find_element(By.CSS_SELECTOR, ".posts-count")) == "23 characters", 10, "counted")
    assert text(driver.find_element(By.CSS_SELECTOR, ".post-preview-text")) == "Hello from the composer"
    painted(driver, "composer-3-typed-900")
    resize(driver, LARGE)
    painted(driver, "composer-4-typed-1920")
    screen_shows_page(driver, "composer-5-screen-1920")

    driver.find_element(By.CSS_SELECTOR, ".publish-modal .posts-card > button.primary").click()
    wait_for(lambda: outcome(driver).startswith("Posted ✓"), 30, "the post's outcome")
    assert outcome(driver) == "Posted ✓  View"
    wait_for(lambda: len(requests_to(backend, "POST", "/api/x/post")) == 2, 30, "both X posts")
    posts = bodies(backend, "POST", "/api/x/post")
    assert sorted(p["x_account_id"] for p in posts) == ["x-ann", "x-bob"]
    assert all(p["text"] == "Hello from the composer" for p in posts)
    assert all(len(p["image_keys"]) == 3 for p in posts)
    assert len(requests_to(backend, "POST", "/api/x/upload-url")) == 4
    wait_for(lambda: requests_to(backend, "POST", "/api/zernio/publish"), 30, "the cross-post")
    [publish] = bodies(backend, "POST", "/api/zernio/publish")
    assert publish["content"] == "Hello from the composer"
    assert publish["targets"] == [{"platform": "tiktok", "account_id": "z-cy"}]
    assert driver.find_element(By.CSS_SELECTOR, ".posts-textarea").get_attribute("value") == ""
    # Posted, the form is cleared and the pasted picture no longer served.
    assert driver.execute_async_script(
        "const done = arguments[1]; fetch(arguments[0]).then((r) => done(r.status), () => done(0))",
        pasted_address) == 404
    painted(driver, "composer-6-posted-1920")

    view = driver.find_element(By.CSS_SELECTOR, ".publish-modal .posts-status-ok a").get_attribute("href")
    driver.find_element(By.CSS_SELECTOR, ".publish-modal .posts-status-ok a").click()
    log = app_env["TESSARVOLDE_AUTOMATION_LOG"]
    wait_for(lambda: os.path.exists(log) and view in open(log).read().splitlines(), 20, "View opened outside")

    # The library now holds the three images and the crop: two of them are
    # picked in order. Escape first closes only the picker.
    attach_button(driver, "From library").click()
    wait_for(lambda: len(picker_tiles(driver)) == 4, 30, "the library's images")
    press(driver, Keys.ESCAPE)
    wait_for(lambda: not driver.find_elements(By.CSS_SELECTOR, ".library-picker-card"), 10, "the picker closed")
    assert driver.find_elements(By.CSS_SELECTOR, ".publish-modal .posts-textarea")
    attach_button(driver, "From library").click()
    wait_for(lambda: len(picker_tiles(driver)) == 4, 30, "the picker again")
    picker_tiles(driver)[1].click()
    picker_tiles(driver)[0].click()
    wait_for(lambda: texts_of(driver, ".library-picker-badge") == ["2", "1"], 10, "the pick order")
    painted(driver, "composer-7-library-1920")
    [b for b in driver.find_elements(By.CSS_SELECTOR, ".library-picker-actions button") if text(b) == "Add 2"][0].click()
    wait_for(lambda: chip_states(driver) == ["Ready", "Ready"], 60, "two library images uploaded")

    # A library video takes their place and goes up as it is.
    vid, _ = place_video(folder, "Harbour walk", 1_700_000_000, "navy")
    attach_button(driver, "Attach video").click()
    wait_for(lambda: len(picker_tiles(driver)) == 1, 30, "the library's video")
    picker_tiles(driver)[0].click()
    painted(driver, "composer-8-video-picker-1920")
    [b for b in driver.find_elements(By.CSS_SELECTOR, ".library-picker-actions button") if text(b) == "Attach"][0].click()
    wait_for(lambda: texts_of(driver, ".publish-modal .posts-img-chip") == [f"📹  {vid}.mp4 — ready"], 60,
             "the video uploaded")
    assert not chip_states(driver)
    driver.find_element(By.CSS_SELECTOR, ".posts-textarea").send_keys("The harbour")
    painted(driver, "composer-9-video-1920")
    driver.find_element(By.CSS_SELECTOR, ".publish-modal .posts-card > button.primary").click()
    wait_for(lambda: len(requests_to(backend, "POST", "/api/x/post")) == 4, 30, "the video posts")
    video_posts = bodies(backend, "POST", "/api/x/post")[2:]
    assert all(p["text"] == "The harbour" and "image_keys" not in p for p in video_posts)
    assert all(p["video_key"].endswith(".mp4") for p in video_posts)
    uploads = bodies(backend, "POST", "/api/x/upload-url")
    assert [u["content_type"] for u in uploads[4:]] == ["image/webp", "image/webp", "video/mp4"]

    # A new text is kept as a draft a moment after the last key.
    # The form is drawn afresh, empty, once the posts are done: the text goes
    # to the empty field that stands then, and is seen there.
    # (The posts upload a video first: on a loaded machine that takes a while.)
    wait_for(lambda: typed_into_fresh_field(driver, ".posts-textarea", "Second thought"), 90,
             "the text in the form after posting")
    wait_for(lambda: any(b["text"] == "Second thought" for b in bodies(backend, "POST", "/api/x/drafts")), 30,
             "the autosave")
    drafts_cache = os.path.join(folder, "posts", "drafts.json")
    try:
        wait_for(lambda: [d["text"] for d in read_json(drafts_cache)] == ["Second thought"], 10, "the drafts cache")
    except AssertionError:
        asked = [(r["method"], r.get("body", "")[:160]) for r in backend.get_json("/_control/requests")
                 if r["path"] == "/api/x/drafts"]
        raise AssertionError(f"the drafts cache holds {read_json(drafts_cache)}; drafts requests: {asked}")
    press(driver, Keys.ESCAPE)
    wait_for(lambda: not driver.find_elements(By.CSS_SELECTOR, ".publish-modal"), 10, "the composer closed")
    wait_for(lambda: texts_of(driver, ".draft-row .draft-preview") == ["Second thought"], 10, "the draft listed")
    resize(driver, SMALL)
    painted(driver, "composer-10-drafts-900")

    # Reopened from the panel and scheduled.
    driver.find_element(By.CSS_SELECTOR, ".draft-row .draft-open").click()
    wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, ".publish-modal .posts-textarea"), 10, "reopened")
    wait_for(lambda: driver.find_element(By.CSS_SELECTOR, ".posts-textarea").get_attribute("value") ==
             "Second thought", 10, "the draft's text")
    [b for b in driver.find_elements(By.CSS_SELECTOR, ".publish-modal .view-toggle button")
     if text(b) == "Schedule"][0].click()
    wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, ".posts-datetime"), 10, "the time field")
    stamp = "2031-07-15T10:30"
    driver.execute_script("const f = document.querySelector('.posts-datetime'); f.value = arguments[0];"
                          "f.dispatchEvent(new Event('input', {bubbles: true}));", stamp)
    wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, ".posts-relative"), 10, "the relative hint")
    painted(driver, "composer-11-schedule-900")
    driver.find_element(By.CSS_SELECTOR, ".publish-modal .posts-card > button.primary").click()
    wait_for(lambda: outcome(driver) == "Scheduled ✓ — see Upcoming.", 30, "scheduled")
    [scheduled] = bodies(backend, "POST", "/api/x/schedule")
    assert scheduled["scheduled_at"] == stamp + ":00" + local_offset(stamp)
    assert scheduled["text"] == "Second thought"
    assert scheduled["workspace_uuid"] == workspace
    wait_for(lambda: read_json(os.path.join(folder, "posts", "drafts.json")) == [], 20, "the draft deleted")
    painted(driver, "composer-12-scheduled-900")

    connected_while_open(driver, backend, app_env, workspace)
