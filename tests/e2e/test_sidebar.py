"""The sidebar of the window signed in by magic link: no view shortcuts for a
session that began signed out, its rows switch views, the switcher
lists the workspaces on disk and switches, the footer shows the backend's
cloud sum and toggles, and the resize handle clamps and persists."""

import json
import os
import urllib.request
import uuid

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support import expected_conditions as EC
from selenium.webdriver.support.ui import WebDriverWait

from conftest import bound, screen_shows_page, screenshot
from test_main_window import press, sign_in

SUPPORT = os.path.join("Library", "Application Support", "Tessarvolde")


def write_json(path, value):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        json.dump(value, f)


def read_prefs(home):
    with open(os.path.join(home, SUPPORT, "user-preferences.json")) as f:
        return json.load(f)


def row(driver, label):
    """The sidebar row `label`, scrolled into the rows' view: in a short
    window the rows scroll, and one below the fold cannot be clicked."""
    for item in driver.find_elements(By.CSS_SELECTOR, ".sidebar .sidebar-item"):
        if item.find_element(By.CSS_SELECTOR, ".sidebar-item-label").get_attribute("textContent") == label:
            driver.execute_script("arguments[0].scrollIntoView({block: 'nearest'})", item)
            return item
    raise AssertionError("no row " + label + " in " + driver.execute_script(
        "return document.querySelector('.sidebar') ? document.querySelector('.sidebar').outerHTML.slice(0, 3000) : 'none'"))


def caption(driver):
    return driver.execute_script("return document.querySelector('.chrome-footer-btn .chrome-footer-text').textContent")


def sidebar_width(driver):
    return driver.execute_script("return document.querySelector('.sidebar').getBoundingClientRect().width")


def test_sidebar(driver, backend, app_env, home):
    wait = WebDriverWait(driver, 30)
    wait.until(EC.presence_of_element_located((By.CSS_SELECTOR, ".login-screen")))
    # The start-up made the first workspace; the backend holds two synced
    # objects of it before the sign-in asks for its sum.
    mine = read_prefs(home)["current_workspace"]
    backend.post_json("/_control/sync-objects", {
        "email": "ana@example.org", "workspace_uuid": mine,
        "objects": [{"relpath": "a.mp4", "size": 1500000000}, {"relpath": "b.mp4", "size": 250000000}]})
    # The workspace is the account's in the cloud already: the sign-in's
    # restore keeps it current instead of making the account's first one.
    device = str(uuid.uuid4())
    made = backend.post_json("/_control/sessions", {"email": "ana@example.org", "hardware_uuid": device})
    urllib.request.urlopen(urllib.request.Request(
        backend.url + "/api/workspaces/register", method="POST",
        data=json.dumps({"workspace_uuid": mine, "name": "My workspace"}).encode(),
        headers={"Content-Type": "application/json", "Authorization": "Bearer " + made["device_token"],
                 "X-Device-UUID": device}),
        timeout=5).read()
    sign_in(driver, backend, app_env, wait)
    wait.until(EC.presence_of_element_located((By.CSS_SELECTOR, ".app .content.pane-today")))
    assert "active" in row(driver, "Today").get_attribute("class")
    # No video is open: the player's layers draw nothing over the page.
    screen_shows_page(driver, "sidebar-1-today")

    # Signed out at the first render: the view shortcuts were never installed.
    press(driver, "l", Keys.CONTROL)
    assert driver.execute_script(
        "const e = new KeyboardEvent('keydown', {key: 'l', ctrlKey: true, cancelable: true});"
        "window.dispatchEvent(e); return e.defaultPrevented;") is False, "a shortcut took Ctrl+L"
    assert driver.find_elements(By.CSS_SELECTOR, ".content.pane-today")

    # Rows switch views and mark the active row.
    row(driver, "Music clips").click()
    wait.until(EC.text_to_be_present_in_element((By.CSS_SELECTOR, ".home-pane p.muted"), "Coming soon."))
    assert "active" in row(driver, "Music clips").get_attribute("class")
    assert "active" not in row(driver, "Today").get_attribute("class")
    screenshot(driver, "sidebar-2-music-clips")
    row(driver, "Clips").click()
    wait.until(lambda d: "active" in row(d, "Clips").get_attribute("class"))

    # The footer: the backend's sum first, the local figure after a click.
    wait.until(lambda d: caption(d) == "1.6 GB of 1 TB used")
    screenshot(driver, "sidebar-3-cloud-caption")
    driver.find_element(By.CSS_SELECTOR, ".chrome-footer-btn").click()
    wait.until(lambda d: caption(d).endswith("used on this device"))
    screenshot(driver, "sidebar-4-device-caption")
    driver.find_element(By.CSS_SELECTOR, ".chrome-footer-btn").click()
    wait.until(lambda d: caption(d) == "1.6 GB of 1 TB used")

    # A workspace made on disk by someone else shows up within a second.
    other = str(uuid.uuid4())
    write_json(os.path.join(home, SUPPORT, "workspaces", other, "workspace.json"), {"name": "Made on disk"})

    def listed(d):
        if not d.find_elements(By.CSS_SELECTOR, ".dd-menu"):
            d.find_element(By.CSS_SELECTOR, ".workspace-switcher .dd-trigger").click()
        # One read of the whole menu: element by element, a re-render landing
        # between the lookup and the texts gives a list that never was.
        labels = d.execute_script(
            "return Array.from(document.querySelectorAll('.dd-menu .dd-item-label'), e => e.textContent)")
        if "Made on disk" in labels:
            return labels
        d.find_element(By.CSS_SELECTOR, ".dd-backdrop").click()
        return None

    # The switcher lists both workspaces and Settings…, and switches.
    assert wait.until(listed) == ["My workspace", "Made on disk", "Settings…"]
    screenshot(driver, "sidebar-5-switcher")
    # The observer notes, page-clock stamped, the overlay and every change of
    # the active row; the pick's own time is taken as the click lands.
    driver.execute_script(
        "window.__switching = false; window.__active = [];"
        "document.addEventListener('click', () => { window.__picked = performance.now(); }, true);"
        "new MutationObserver(() => { if (document.body.innerText.includes('Switching workspace'))"
        " window.__switching = true;"
        " const a = document.querySelector('.sidebar .sidebar-item.active .sidebar-item-label');"
        " const label = a ? a.textContent : '';"
        " const last = window.__active[window.__active.length - 1];"
        " if (!last || last[0] !== label) window.__active.push([label, performance.now()]);"
        "}).observe(document.body, {childList: true, subtree: true, characterData: true, attributes: true});")
    [e for e in driver.find_elements(By.CSS_SELECTOR, ".dd-menu .dd-item")
     if e.get_attribute("textContent").endswith("Made on disk")][0].click()
    wait.until(lambda d: d.execute_script("return window.__switching"))
    # Right after the pick the switcher shows Videos; the window's workspace
    # poll then sees the new workspace and returns to Today within its 400 ms.
    wait.until(lambda d: "active" in row(d, "Today").get_attribute("class"))
    picked = driver.execute_script("return window.__picked")
    changes = [(label, t - picked) for label, t in driver.execute_script("return window.__active")
               if t >= picked]
    labels = [label for label, _ in changes]
    # (A poll turn right after the click may carry both in one render.)
    assert labels in (["Videos", "Today"], ["Today"]), changes
    # One poll period, and the render that carries its result to the page
    # (slower in a sanitizer build, and on cores the rest of the machine
    # keeps busy): well short of a second poll period.
    assert changes[-1][1] < 400 + bound(0.35) * 1000, changes
    assert read_prefs(home)["current_workspace"] == other
    wait.until(lambda d: d.execute_script(
        "return document.querySelector('.workspace-switcher .dd-trigger-label').textContent") == "Made on disk")
    # The switching card stands for its 650 ms; the picture is of what follows.
    wait.until(lambda d: not d.find_elements(By.CSS_SELECTOR, ".restore-overlay"))
    screenshot(driver, "sidebar-6-switched")

    # The handle clamps at 160 and 480 and the width persists on release.
    handle = driver.find_element(By.CSS_SELECTOR, ".sidebar-resize-handle")
    ActionChains(driver).click_and_hold(handle).move_by_offset(1, 0).move_by_offset(-150, 0).perform()
    wait.until(lambda d: sidebar_width(d) == 160)
    screenshot(driver, "sidebar-7-narrowest")
    ActionChains(driver).move_by_offset(700, 0).release().perform()
    wait.until(lambda d: sidebar_width(d) == 480)
    wait.until(lambda d: read_prefs(home).get("sidebar_width") == 480)
    assert read_prefs(home)["current_workspace"] == other
    screenshot(driver, "sidebar-8-widest")
