"""A light window manager on the scenario's display, for the steps a user
takes through one: maximising and restoring the window (EWMH requests, as a
title bar's button or a pager sends them). The display has none otherwise;
without one a maximise request does nothing. Only the scenarios that need it
start it, near their end: once it runs it decides the window's place and
frame, which the other steps reckon without."""

import contextlib
import subprocess

from import_support import wait_for


def _wmctrl(*args):
    return subprocess.run(["wmctrl", *args], capture_output=True, text=True, timeout=30)


@contextlib.contextmanager
def window_manager():
    """Openbox running on the display until the block ends."""
    wm = subprocess.Popen(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        wait_for(lambda: wm.poll() is not None or _wmctrl("-m").returncode == 0, 30, "the window manager")
        assert wm.poll() is None, f"openbox ended at once ({wm.returncode})"
        yield
    finally:
        wm.terminate()
        wm.wait(timeout=30)


def _page_size(driver):
    return driver.execute_script("return [innerWidth, innerHeight]")


def _ask(window, *args):
    result = _wmctrl("-i", "-r", window, *args)
    assert result.returncode == 0, (args, result.stderr)


def maximise(driver, window):
    """Asks the window manager to maximise `window` and waits until the page
    fills the screen."""
    _ask(window, "-b", "add,maximized_vert,maximized_horz")
    screen = driver.execute_script("return [screen.width, screen.height]")
    wait_for(lambda: _page_size(driver) == screen, 30, "the page maximised")


def restore(driver, window, x, y, width, height):
    """Takes the window out of the maximised state and has the window manager
    place it at (`x`, `y`) about `width`×`height` (its frame takes a little);
    waits until the page has shrunk to about that size."""
    _ask(window, "-b", "remove,maximized_vert,maximized_horz")
    _ask(window, "-e", f"0,{x},{y},{width},{height}")
    wait_for(lambda: all(abs(a - b) <= 16 for a, b in zip(_page_size(driver), (width, height))), 30,
             f"the page at about {width}×{height}")
