"""Signing in by magic link, from the login screen to the main window."""

import os
import subprocess

from selenium.webdriver.common.by import By
from selenium.webdriver.support import expected_conditions as EC
from selenium.webdriver.support.ui import WebDriverWait

from conftest import screenshot

SESSION = os.path.join("Library", "Application Support", "Tessarvolde", "tessarvolde-session.json")


def test_magic_link_sign_in(driver, backend, app_env, home):
    wait = WebDriverWait(driver, 30)

    # Signed out: the login screen.
    field = wait.until(EC.presence_of_element_located((By.CSS_SELECTOR, ".login-screen .login-input")))
    assert driver.find_element(By.CSS_SELECTOR, ".login-title").text == "Sign in to Tessarvolde"
    screenshot(driver, "1-login")

    field.send_keys("  ana@example.org ")
    driver.find_element(By.CSS_SELECTOR, ".login-btn--primary").click()
    wait.until(EC.text_to_be_present_in_element((By.CSS_SELECTOR, ".login-title"), "Check your inbox"))
    assert driver.find_element(By.CSS_SELECTOR, ".login-email-highlight").text == "ana@example.org"
    screenshot(driver, "2-check-inbox")

    # The backend recorded the link; open its deep link by starting the
    # application a second time, as the desktop would.
    links = [l for l in backend.get_json("/_control/magic-links") if l["email"] == "ana@example.org"]
    assert len(links) == 1
    second = subprocess.run([app_env["TV_E2E_APP"], links[0]["deep_link"]], env=app_env, timeout=60)
    assert second.returncode == 0

    wait.until(EC.presence_of_element_located((By.CSS_SELECTOR, ".app .sidebar")))
    assert not driver.find_elements(By.CSS_SELECTOR, ".login-screen")
    screenshot(driver, "3-main-window")
    assert os.path.isfile(os.path.join(home, SESSION))
    assert oct(os.stat(os.path.join(home, SESSION)).st_mode & 0o777) == "0o600"
