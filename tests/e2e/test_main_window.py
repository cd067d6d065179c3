"""The main window after a sign-in: Today in the frame, no view shortcuts for
a session that began signed out, the preferences opened by Ctrl+comma and
closed by Escape."""

import os
import subprocess

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support import expected_conditions as EC
from selenium.webdriver.support.ui import WebDriverWait

from conftest import screenshot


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


def test_main_window(driver, backend, app_env, home):
    wait = WebDriverWait(driver, 30)
    sign_in(driver, backend, app_env, wait)

    wait.until(EC.presence_of_element_located((By.CSS_SELECTOR, ".app .content.pane-today")))
    assert driver.find_elements(By.CSS_SELECTOR, ".app .sidebar")
    assert driver.find_element(By.CSS_SELECTOR, ".top-bar .top-left").text == ""
    screenshot(driver, "main-1-today")

    # Signed out at start: the view shortcuts were never installed.
    body = driver.find_element(By.TAG_NAME, "body")
    press(driver, "l", Keys.CONTROL)
    assert driver.find_elements(By.CSS_SELECTOR, ".content.pane-today")

    # Ctrl+comma: the menu's accelerator or the page's script, whichever the
    # window gives the key to, opens the preferences.
    press(driver, ",", Keys.CONTROL)
    wait.until(EC.text_to_be_present_in_element((By.CSS_SELECTOR, ".confirm-backdrop .confirm-title"), "Settings"))
    screenshot(driver, "main-3-preferences")
    press(driver, Keys.ESCAPE)
    wait.until(lambda d: not d.find_elements(By.CSS_SELECTOR, ".confirm-backdrop"))
    screenshot(driver, "main-4-closed")
    assert body.is_displayed()
