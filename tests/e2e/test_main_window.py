"""The main window of a session that began signed in: Today in the frame,
the view shortcuts Ctrl+L, K, I and P (installed only when the first render
has a session), the preferences opened by Ctrl+comma and closed by Escape."""

import os
import subprocess

import pytest

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support import expected_conditions as EC
from selenium.webdriver.support.ui import WebDriverWait

from conftest import screenshot, write_session


def sign_in(driver, backend, app_env, wait):
    field = wait.until(EC.presence_of_element_located((By.CSS_SELECTOR, ".login-screen .login-input")))
    field.send_keys("ana@example.org")
    driver.find_element(By.CSS_SELECTOR, ".login-btn--primary").click()
    wait.until(EC.text_to_be_present_in_element((By.CSS_SELECTOR, ".login-title"), "Check your inbox"))
    links = [l for l in backend.get_json("/_control/magic-links") if l["email"] == "ana@example.org"]
    subprocess.run([app_env["TV_E2E_APP"], links[-1]["deep_link"]], env=app_env, timeout=60, check=True)


def press(driver, key, modifier=None):
    chain = ActionChains(driver)
    if modifier:
        chain.key_down(modifier)
    chain.send_keys(key)
    if modifier:
        chain.key_up(modifier)
    chain.perform()


@pytest.fixture
def app_env(home, backend):
    write_session(home, backend)
    env = dict(os.environ)
    env["HOME"] = home
    env["TESSARVOLDE_BACKEND_URL"] = backend.url
    return env


# Each shortcut, the view's page it shows and the sidebar row it marks.
SHORTCUTS = [("l", "pane-library", "Videos"), ("k", "pane-all-clips", "Clips"),
             ("i", "pane-imports", None), ("p", "pane-posts", "Today")]


def active_rows(driver):
    return [e.get_attribute("textContent")
            for e in driver.find_elements(By.CSS_SELECTOR, ".sidebar .sidebar-item.active .sidebar-item-label")]


def test_main_window(driver, backend, app_env, home):
    wait = WebDriverWait(driver, 30)
    wait.until(EC.presence_of_element_located((By.CSS_SELECTOR, ".app .content.pane-today")))
    assert not driver.find_elements(By.CSS_SELECTOR, ".login-screen")
    assert driver.find_elements(By.CSS_SELECTOR, ".app .sidebar")
    assert driver.find_element(By.CSS_SELECTOR, ".top-bar .top-left").text == ""
    screenshot(driver, "main-1-today")

    # Signed in at the first render: Ctrl with l, k, i and p switch the view.
    body = driver.find_element(By.TAG_NAME, "body")
    for key, page, row in SHORTCUTS:
        press(driver, key, Keys.CONTROL)
        wait.until(EC.presence_of_element_located((By.CSS_SELECTOR, ".app .content." + page)))
        assert active_rows(driver) == ([row] if row else []), key
        screenshot(driver, "main-2-ctrl-" + key)
    # A shifted letter is not the shortcut.
    ActionChains(driver).key_down(Keys.CONTROL).key_down(Keys.SHIFT).send_keys("l") \
        .key_up(Keys.SHIFT).key_up(Keys.CONTROL).perform()
    # (checked after the preferences' round trip below, which a late switch would precede)

    # Ctrl+comma: the menu's accelerator or the page's script, whichever the
    # window gives the key to, opens the preferences.
    press(driver, ",", Keys.CONTROL)
    wait.until(EC.presence_of_element_located((By.CSS_SELECTOR, ".confirm-backdrop .prefs-card")))
    screenshot(driver, "main-3-preferences")
    press(driver, Keys.ESCAPE)
    wait.until(lambda d: not d.find_elements(By.CSS_SELECTOR, ".confirm-backdrop"))
    screenshot(driver, "main-4-closed")
    assert driver.find_elements(By.CSS_SELECTOR, ".app .content.pane-posts"), "Ctrl+Shift+L switched"
    assert body.is_displayed()
