"""Ctrl+C in the terminal that started the application (or the session
ending) quits it like closing its window: a request in flight does not leave
its curl child behind. A second start that cannot reach the running window
(no session bus) says why, and ends on SIGTERM or by itself."""

import os
import signal
import subprocess

from selenium.webdriver.common.by import By
from selenium.webdriver.support import expected_conditions as EC
from selenium.webdriver.support.ui import WebDriverWait

from conftest import _wait_until, app_waiting_on_curl, bound, ended
from conftest import script_magic_link

REFUSAL = "[app] Tessarvolde is already running, but this start cannot reach it"


def refused_start(app_env, home, name):
    """A second start without a session bus, as from a link clicked where
    there is none, its lines going to a file: the process, once it has said
    why it stops."""
    env = {k: v for k, v in app_env.items() if k != "DBUS_SESSION_BUS_ADDRESS"}
    log = os.path.join(home, name)
    with open(log, "w") as out:
        proc = subprocess.Popen([app_env["TV_E2E_APP"]], env=env, stdout=out, stderr=subprocess.STDOUT)

    def said_why():
        with open(log, errors="replace") as f:
            return REFUSAL in f.read()
    _wait_until(said_why, 30, "the refused start to say why")
    return proc


def check_refused_starts_end(app_env, home):
    # Killed as a session's end or `timeout` would: it goes at once (a
    # sanitized build spends a while on its leak check at the exit).
    proc = refused_start(app_env, home, "refused-1.log")
    proc.send_signal(signal.SIGTERM)
    assert proc.wait(timeout=bound(10)) != 0
    # Left alone, it goes by itself once its box has been up a while.
    proc = refused_start(app_env, home, "refused-2.log")
    assert proc.wait(timeout=bound(60)) == 1


def test_interrupt_mid_request_ends_the_request_too(driver, backend, app_env, home):
    wait = WebDriverWait(driver, 30)
    field = wait.until(EC.presence_of_element_located((By.CSS_SELECTOR, ".login-screen .login-input")))
    check_refused_starts_end(app_env, home)
    script_magic_link(backend, delay_ms=600_000)
    field.send_keys("ana@example.org")
    driver.find_element(By.CSS_SELECTOR, ".login-btn--primary").click()
    app, curls = app_waiting_on_curl(home)

    os.kill(app, signal.SIGINT)
    _wait_until(lambda: ended(app), 30, "the application to quit on the interrupt")
    _wait_until(lambda: all(ended(c) for c in curls), 10, "its curl child to end with it")
    backend.post_json("/_control/reset", {})
