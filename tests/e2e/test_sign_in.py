"""Signing in by magic link, from the login screen to the main window, with
the backend named only by the settings file in the application-support
folder (as a window the desktop starts for a mailed link has no other). A
link typed by hand into the inbox card is fetched once, when Enter says it
is whole, and every key typed stays in the field. The claim code never
reaches the application's lines."""

import os
import subprocess

import pytest
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support import expected_conditions as EC
from selenium.webdriver.support.ui import WebDriverWait

from conftest import driver_of, screenshot

SESSION = os.path.join("Library", "Application Support", "Tessarvolde", "tessarvolde-session.json")


def application_log(home):
    return os.path.join(home, "application.log")


SETTINGS = os.path.join("Library", "Application Support", "Tessarvolde", "backend-settings.txt")


@pytest.fixture
def settings_env(app_env, home, backend):
    """The environment without the backend's address, which the settings
    file names instead."""
    path = os.path.join(home, SETTINGS)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(f"# the team's backend\nTESSARVOLDE_BACKEND_URL={backend.url}\n")
    return {k: v for k, v in app_env.items() if k != "TESSARVOLDE_BACKEND_URL"}


@pytest.fixture
def driver(settings_env, home):
    """The application's lines go to a file, read for the claim code."""
    yield from driver_of(settings_env, application_log(home))


def page_fetches(backend):
    return [r for r in backend.get_json("/_control/requests") if r["path"].startswith("/auth/magic/")]


def type_link_by_hand(driver, backend):
    """An e-mail link typed key by key (one the backend does not know): no
    prefix of it is fetched, no key is lost, and Enter fetches it once."""
    field = driver.find_element(By.CSS_SELECTOR, ".login-paste")
    typed = backend.url + "/auth/magic/ml_not_a_real_link_token"
    for key in typed:
        field.send_keys(key)
    assert field.get_attribute("value") == typed
    assert page_fetches(backend) == []
    assert not driver.find_elements(By.CSS_SELECTOR, ".login-error")
    field.send_keys(Keys.ENTER)
    WebDriverWait(driver, 30).until(
        EC.text_to_be_present_in_element((By.CSS_SELECTOR, ".login-error"), "no sign-in code in that page"))
    assert len(page_fetches(backend)) == 1
    assert field.get_attribute("value") == typed
    field.clear()


def test_magic_link_sign_in(driver, backend, settings_env, home):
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
    type_link_by_hand(driver, backend)

    # The backend recorded the link; open its deep link by starting the
    # application a second time, as the desktop would.
    links = [l for l in backend.get_json("/_control/magic-links") if l["email"] == "ana@example.org"]
    assert len(links) == 1
    second = subprocess.run([settings_env["TV_E2E_APP"], links[0]["deep_link"]], env=settings_env, timeout=60,
                            capture_output=True, text=True)
    assert second.returncode == 0

    wait.until(EC.presence_of_element_located((By.CSS_SELECTOR, ".app .sidebar")))
    assert not driver.find_elements(By.CSS_SELECTOR, ".login-screen")
    screenshot(driver, "3-main-window")
    assert os.path.isfile(os.path.join(home, SESSION))
    assert oct(os.stat(os.path.join(home, SESSION)).st_mode & 0o777) == "0o600"

    # The link was received, and said so, without its one-time code.
    code = links[0]["deep_link"].split("claim_code=")[1]
    with open(application_log(home), errors="replace") as f:
        lines = f.read().splitlines()
    assert "[deeplink] received: tessarvolde://auth/callback?claim_code=(hidden)" in lines, \
        [line for line in lines if "deeplink" in line]
    assert not [line for line in lines + (second.stdout + second.stderr).splitlines() if code in line]
