"""Ctrl+C in the terminal that started the application (or the session
ending) quits it like closing its window: a request in flight does not leave
its curl child behind."""

import os
import signal

from selenium.webdriver.common.by import By
from selenium.webdriver.support import expected_conditions as EC
from selenium.webdriver.support.ui import WebDriverWait

from conftest import _wait_until, app_waiting_on_curl, ended
from conftest import script_magic_link


def test_interrupt_mid_request_ends_the_request_too(driver, backend, home):
    wait = WebDriverWait(driver, 30)
    field = wait.until(EC.presence_of_element_located((By.CSS_SELECTOR, ".login-screen .login-input")))
    script_magic_link(backend, delay_ms=600_000)
    field.send_keys("ana@example.org")
    driver.find_element(By.CSS_SELECTOR, ".login-btn--primary").click()
    app, curls = app_waiting_on_curl(home)

    os.kill(app, signal.SIGINT)
    _wait_until(lambda: ended(app), 30, "the application to quit on the interrupt")
    _wait_until(lambda: all(ended(c) for c in curls), 10, "its curl child to end with it")
    backend.post_json("/_control/reset", {})
