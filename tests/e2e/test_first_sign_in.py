"""A newcomer's first sign-in: the address field has the keyboard, long text
stays inside the card, and a backend that never answers does not keep its
curl child alive past the closed window."""

import os

from selenium.webdriver.common.by import By
from selenium.webdriver.support import expected_conditions as EC
from selenium.webdriver.support.ui import WebDriverWait

from conftest import _wait_until, app_waiting_on_curl, ended, screenshot
from conftest import script_magic_link as script

LONG_ADDRESS = "a" * 188 + "@example.org"  # 200 characters, no place to break
LONG_ERROR = "e" * 300

FIELD_HAS_FOCUS = ("const a = document.activeElement;"
                   "return !!a && a.matches('.login-screen .login-input');")

# Every listed element that is present keeps its content inside its box, and
# the card keeps its width.
OVERFLOWING = """
const out = [];
for (const sel of arguments[0]) {
  for (const el of document.querySelectorAll(sel)) {
    if (el.scrollWidth > el.clientWidth) out.push(sel + ' ' + el.scrollWidth + '>' + el.clientWidth);
  }
}
const card = document.querySelector('.login-card');
if (card.getBoundingClientRect().width !== 320) out.push('card ' + card.getBoundingClientRect().width);
return out;
"""


def test_first_sign_in(driver, backend, home):
    wait = WebDriverWait(driver, 30)
    field = wait.until(EC.presence_of_element_located((By.CSS_SELECTOR, ".login-screen .login-input")))
    wait.until(lambda d: d.execute_script(FIELD_HAS_FOCUS))

    # A long address refused with a long error: both wrap inside the card.
    script(backend, status=400, body='{"error":"%s"}' % LONG_ERROR)
    field.send_keys(LONG_ADDRESS)
    driver.find_element(By.CSS_SELECTOR, ".login-btn--primary").click()
    wait.until(EC.presence_of_element_located((By.CSS_SELECTOR, ".login-error")))
    assert LONG_ERROR in driver.find_element(By.CSS_SELECTOR, ".login-error").text
    assert driver.execute_script(OVERFLOWING, [".login-card", ".login-error"]) == []
    screenshot(driver, "first-1-long-error")

    # Accepted: the inbox card shows the long address inside the card.
    driver.find_element(By.CSS_SELECTOR, ".login-btn--primary").click()
    wait.until(EC.text_to_be_present_in_element((By.CSS_SELECTOR, ".login-title"), "Check your inbox"))
    assert driver.find_element(By.CSS_SELECTOR, ".login-email-highlight").text == LONG_ADDRESS
    assert driver.execute_script(OVERFLOWING, [".login-card", ".login-blurb"]) == []
    screenshot(driver, "first-2-long-address")

    # Back to a fresh field, which has the keyboard again.
    driver.find_element(By.XPATH, "//button[text()='Use a different email']").click()
    field = wait.until(EC.presence_of_element_located((By.CSS_SELECTOR, ".login-screen .login-input")))
    wait.until(lambda d: d.execute_script(FIELD_HAS_FOCUS))

    # A backend that takes the request and never answers, then the window closes.
    script(backend, delay_ms=600_000)
    field.send_keys("ana@example.org")
    driver.find_element(By.CSS_SELECTOR, ".login-btn--primary").click()
    wait.until(EC.text_to_be_present_in_element((By.CSS_SELECTOR, ".login-btn--primary"), "Sending…"))
    app, curls = app_waiting_on_curl(home)

    driver.close()
    _wait_until(lambda: ended(app), 30, "the application to end with its window")
    _wait_until(lambda: all(ended(c) for c in curls), 10, "its curl child to end with it")
    backend.post_json("/_control/reset", {})
