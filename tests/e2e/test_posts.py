"""The Posts page and the repost settings dialog, signed in on a workspace of
its own against the local backend: Ctrl+P lists the backend's drafts, a
delete reaches the backend and the drafts cache, a refused delete keeps its
row with the reason; the repost dialog loads two accounts, saves an edit in
hours with another account reposting too (the exact body reaches the
backend), and Escape closes an open unit menu, then the dialog. The local
backend and the application both started again keep the drafts (and their
cache) and a scheduled post."""

import json
import os

import pytest
from selenium.common.exceptions import StaleElementReferenceException
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from conftest import driver_of, processes_of_home, screenshot
from import_support import read_json, signed_in_workspace, wait_for
from small_window import SMALL, resize
from test_main_window import press

LARGE = (1920, 1080)
EMAIL = "ana@example.org"


def draft(draft_id, text):
    return {"id": draft_id, "x_account_id": "x-ann", "text": text, "image_keys": [],
            "video_key": None, "created_at": "2026-12-01T10:00:00Z", "updated_at": "2026-12-01T10:00:00Z"}


def draft_texts(driver):
    """The rows' texts, or None while a row is being taken out (rows go by
    draft id, so a deleted one leaves the page between two reads)."""
    try:
        return [e.get_attribute("textContent")
                for e in driver.find_elements(By.CSS_SELECTOR, ".posts-pane .draft-row .draft-preview")]
    except StaleElementReferenceException:
        return None


def delete_button(driver, text):
    for row in driver.find_elements(By.CSS_SELECTOR, ".posts-pane .draft-row"):
        if row.find_element(By.CSS_SELECTOR, ".draft-preview").get_attribute("textContent") == text:
            return row.find_element(By.CSS_SELECTOR, "button[title='Delete draft']")
    raise AssertionError("no draft " + text)


def cached_draft_ids(folder):
    return [d["id"] for d in read_json(os.path.join(folder, "posts", "drafts.json"))]


def requests_to(backend, method, path):
    return [r for r in backend.get_json("/_control/requests") if r["method"] == method and r["path"] == path]


def repost_row(driver, handle):
    for row in driver.find_elements(By.CSS_SELECTOR, ".repost-card .repost-row"):
        if row.find_element(By.CSS_SELECTOR, ".repost-row-handle").get_attribute("textContent") == "@" + handle:
            return row
    raise AssertionError("no repost row for @" + handle)


def text(element):
    return element.get_attribute("textContent")


def type_number(field, text):
    field.send_keys(Keys.CONTROL, "a")
    field.send_keys(text)


def painted(driver, name):
    driver.execute_async_script(
        "const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()))")
    screenshot(driver, name)


@pytest.fixture
def seeded(home, backend):
    """A signed-in workspace whose two X accounts, three drafts and one
    account's repost settings the backend holds before the window opens."""
    folder = signed_in_workspace(home, backend)
    backend.post_json("/_control/social", {
        "email": EMAIL, "workspace_uuid": os.path.basename(folder),
        "x_accounts": [{"id": "x-ann", "x_username": "ann", "x_name": "Ann Example"},
                       {"id": "x-bob", "x_username": "bob"}],
        "drafts": [draft("d-1", "Launch day thread"), draft("d-2", "Behind the scenes"),
                   draft("d-3", "Weekly recap")],
        "repost_settings": {"x-ann": {"enabled": True, "repost_after_minutes": 30,
                                      "unrepost_after_minutes": 0, "cross_repost_accounts": []}}})
    return folder


@pytest.fixture
def app_env(app_env, seeded):
    return app_env


def upcoming_badge(driver):
    for item in driver.find_elements(By.CSS_SELECTOR, ".sidebar .sidebar-item"):
        labels = item.find_elements(By.CSS_SELECTOR, ".sidebar-item-label")
        if labels and labels[0].get_attribute("textContent") == "Upcoming":
            badges = item.find_elements(By.CSS_SELECTOR, ".sidebar-badge")
            return badges[0].get_attribute("textContent") if badges else None
    return None


def check_both_restarted(driver, backend, app_env, folder):
    """A scheduled post; then the backend and the application started again:
    the drafts left and the post are all still there."""
    backend.post_json("/_control/scheduled", {"email": EMAIL, "workspace_uuid": os.path.basename(folder), "posts": [
        {"id": "s-later", "x_account_id": "x-ann", "text": "Next week's thread",
         "scheduled_at": "2099-01-05T10:00:00+00:00"}]})
    driver.quit()
    wait_for(lambda: not processes_of_home(app_env["HOME"], "tessarvolde"), 30, "the application to quit")
    backend.restart()
    run = driver_of(app_env)
    again = next(run)
    try:
        wait_for(lambda: again.find_elements(By.CSS_SELECTOR, ".app .sidebar"), 60, "the signed-in window")
        again.find_element(By.CSS_SELECTOR, ".app").click()
        press(again, "p", Keys.CONTROL)
        # What the page shows once the restarted backend has answered, not the cache before.
        wait_for(lambda: [r for r in backend.get_json("/_control/requests")
                          if r["method"] == "GET" and r["path"].startswith("/api/x/drafts")], 30,
                 "the drafts asked of the restarted backend")
        wait_for(lambda: draft_texts(again) == ["Launch day thread", "Weekly recap"], 30,
                 "the kept drafts on the Posts page")
        wait_for(lambda: upcoming_badge(again) == "1", 60, "the kept scheduled post's count")
        assert cached_draft_ids(folder) == ["d-1", "d-3"]
        painted(again, "posts-7-after-restarts-900")
    finally:
        for _ in run:
            pass


def test_posts(driver, backend, seeded, app_env):
    folder = seeded
    workspace = os.path.basename(folder)

    resize(driver, SMALL)
    wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, ".app .sidebar"), 30, "the signed-in window")
    press(driver, "p", Keys.CONTROL)
    wait_for(lambda: draft_texts(driver) == ["Launch day thread", "Behind the scenes", "Weekly recap"], 30,
             "the backend's drafts on the Posts page")
    wait_for(lambda: cached_draft_ids(folder) == ["d-1", "d-2", "d-3"], 10, "the drafts cache")
    painted(driver, "posts-1-drafts-900")
    resize(driver, LARGE)
    painted(driver, "posts-2-drafts-1920")

    # A delete reaches the backend, then leaves the page and the cache.
    delete_button(driver, "Behind the scenes").click()
    wait_for(lambda: draft_texts(driver) == ["Launch day thread", "Weekly recap"], 20, "the deleted row gone")
    deletes = requests_to(backend, "DELETE", "/api/x/drafts")
    assert [json.loads(r["body"]) for r in deletes] == [{"id": "d-2", "workspace_uuid": workspace}]
    assert cached_draft_ids(folder) == ["d-1", "d-3"]

    # A refused delete keeps its row and says why.
    backend.post_json("/_control/script", {"method": "DELETE", "path": "/api/x/drafts", "status": 500,
                                           "body": "{}", "times": 1})
    delete_button(driver, "Weekly recap").click()
    wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, ".posts-pane .posts-status-err"), 20,
             "the delete's error line")
    assert text(driver.find_element(By.CSS_SELECTOR, ".posts-pane .posts-status-err")) == \
        "Couldn't delete draft (HTTP 500)."
    assert draft_texts(driver) == ["Launch day thread", "Weekly recap"]
    assert cached_draft_ids(folder) == ["d-1", "d-3"]
    resize(driver, SMALL)
    painted(driver, "posts-3-refused-delete-900")

    # The repost dialog: no control opens it yet, the automation message does.
    driver.execute_script("window.webkit.messageHandlers.tv.postMessage("
                          "JSON.stringify({kind: 'automation_open_repost_settings'}))")
    wait_for(lambda: len(driver.find_elements(By.CSS_SELECTOR, ".repost-card .repost-row")) == 2, 30,
             "the two accounts' rows")
    painted(driver, "posts-4-repost-900")
    ann = repost_row(driver, "ann")
    assert text(ann.find_element(By.CSS_SELECTOR, ".repost-row-name")) == "Ann Example"
    assert ann.find_elements(By.CSS_SELECTOR, ".repost-num")[0].get_attribute("value") == "30"
    bob = repost_row(driver, "bob")
    assert text(bob.find_element(By.CSS_SELECTOR, ".repost-row-toggle span")) == "Auto-repost off"

    # Hours for the repost delay: the 30 shown stays 30 and now means hours;
    # then 3 typed there, and bob reposting too, 15 minutes after.
    ann.find_elements(By.CSS_SELECTOR, ".repost-knob-row .dd-trigger")[0].click()
    [i for i in ann.find_elements(By.CSS_SELECTOR, ".dd-item") if text(i) == "hours"][0].click()
    wait_for(lambda: repost_row(driver, "ann").find_elements(
        By.CSS_SELECTOR, ".repost-knob-row .dd-trigger-label")[0].get_attribute("textContent") == "hours", 10,
             "hours chosen")
    type_number(repost_row(driver, "ann").find_elements(By.CSS_SELECTOR, ".repost-num")[0], "3")
    repost_row(driver, "ann").find_element(By.CSS_SELECTOR, ".repost-cross-item input").click()
    wait_for(lambda: repost_row(driver, "ann").find_elements(By.CSS_SELECTOR, ".repost-cross-timing"), 10,
             "bob's delays")
    type_number(repost_row(driver, "ann").find_elements(By.CSS_SELECTOR, ".repost-cross-timing .repost-num")[0],
                "15")
    wait_for(lambda: repost_row(driver, "ann").find_elements(
        By.CSS_SELECTOR, ".repost-cross-timing .repost-num")[0].get_attribute("value") == "15", 10, "15 typed")
    resize(driver, LARGE)
    painted(driver, "posts-5-repost-edited-1920")
    [b for b in repost_row(driver, "ann").find_elements(By.CSS_SELECTOR, ".repost-row-actions button")
     if text(b) == "Save changes"][0].click()
    wait_for(lambda: repost_row(driver, "ann").find_elements(By.CSS_SELECTOR, ".posts-status-ok"), 20,
             "Saved ✓")
    assert text(repost_row(driver, "ann").find_element(By.CSS_SELECTOR, ".posts-status-ok")) == "Saved ✓"
    puts = requests_to(backend, "PUT", "/api/x/repost-settings")
    assert [r["body"] for r in puts] == [
        '{"settings":{"cross_repost_accounts":[{"account_id":"x-bob","repost_after_minutes":15,'
        '"unrepost_after_minutes":0}],"enabled":true,"repost_after_minutes":180,"unrepost_after_minutes":0},'
        '"workspace_uuid":"' + workspace + '","x_account_id":"x-ann"}']
    painted(driver, "posts-6-repost-saved-1920")

    # Escape: first the open unit menu, then the dialog.
    repost_row(driver, "ann").find_elements(By.CSS_SELECTOR, ".repost-knob-row .dd-trigger")[1].click()
    wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, ".repost-card .dd-backdrop"), 10, "the unit menu")
    press(driver, Keys.ESCAPE)
    wait_for(lambda: not driver.find_elements(By.CSS_SELECTOR, ".dd-backdrop"), 10, "the menu closed")
    assert driver.find_elements(By.CSS_SELECTOR, ".repost-card")
    press(driver, Keys.ESCAPE)
    wait_for(lambda: not driver.find_elements(By.CSS_SELECTOR, ".repost-card"), 10, "the dialog closed")
    assert draft_texts(driver) == ["Launch day thread", "Weekly recap"]

    check_both_restarted(driver, backend, app_env, folder)
