"""The library side walked as a user walks it, in one run of the real window,
signed in from the start on a spoken video with chapters: the Today page's
clocks move on with the minute while the page stays open; a chapter's time
stays on one line beside a long title in a small window; and a landscape
video being imported shows its picture in the import row at its own shape,
not cut to the height of the stage rows beside it. Photographed at 900x600
and 1920x1080."""

import datetime
import os

import pytest
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

from conftest import queue_file_dialog_answers
from import_support import make_speech_video, wait_for, write_json
from test_clip_steps import signed_in_workspace, text
from test_library import painted
from test_local_import import choose_file, open_import_dialog
from test_metadata import place_spoken_video
from test_sidebar import row

CHAPTERS = ("- 0:00 Welcome\n"
            "- 0:06 A walk to the park by the water with friends on a long sunny summer afternoon\n"
            "- 3:25 After that we went home and read a book about the history of the city we live in")


@pytest.fixture
def placed(home, backend):
    workspace = signed_in_workspace(home, backend)
    folder, video = place_spoken_video(workspace, "Park day")
    write_json(os.path.join(folder, "metadata", "metadata.json"), {"Chapters": CHAPTERS})
    return workspace, video


def photograph(driver, name):
    for size in ((900, 600), (1920, 1080)):
        driver.set_window_size(*size)
        painted(driver, f"{name}-{size[0]}")


def local_clock(driver):
    pills = driver.find_elements(By.CSS_SELECTOR, ".today-time-pill")
    for p in pills:
        if text(p.find_element(By.CSS_SELECTOR, ".today-time-city")) == "Local":
            return text(p.find_element(By.CSS_SELECTOR, ".today-time-value"))
    return None


def clocks_tick(driver):
    row(driver, "Today").click()
    wait_for(lambda: local_clock(driver), 30, "the Today page's clocks")
    shown = local_clock(driver)
    # The next minute on this machine's clock: the page shows it by itself.
    wait_for(lambda: datetime.datetime.now().strftime("%H:%M") != shown, 65, "the next minute")
    wait_for(lambda: local_clock(driver) == datetime.datetime.now().strftime("%H:%M"), 10,
             "the Local clock moved on")
    photograph(driver, "library-walk-1-today")


def chapters_on_one_line(driver):
    row(driver, "Videos").click()
    wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, ".scene-grid .scene-card"), 30, "the video card")[0].click()
    nav = wait_for(lambda: [b for b in driver.find_elements(By.CSS_SELECTOR, ".three-col-nav-item")
                            if text(b.find_element(By.CSS_SELECTOR, ".three-col-nav-label")) == "Metadata"],
                   30, "the Metadata tab")
    nav[0].click()
    wait_for(lambda: len(driver.find_elements(By.CSS_SELECTOR, ".chapter-ts")) == 3, 30, "the chapters")
    for size in ((900, 600), (1920, 1080)):
        driver.set_window_size(*size)
        lines = driver.execute_script(
            "return [...document.querySelectorAll('.chapter-ts')].map(b => {"
            " const r = document.createRange(); r.selectNodeContents(b);"
            " return [b.textContent, new Set([...r.getClientRects()].map(x => Math.round(x.top))).size]; })")
        assert lines == [["0:00", 1], ["0:06", 1], ["3:25", 1]], (size, lines)
        driver.execute_script("document.querySelectorAll('.chapter-ts')[2].scrollIntoView()")
        painted(driver, f"library-walk-2-chapters-{size[0]}")


def import_row_shape(driver, app_env, tmp_path):
    """While the import runs, its row's picture has the video's shape."""
    driver.set_window_size(1500, 950)
    video = make_speech_video(os.path.join(str(tmp_path), "Walk again.mp4"))
    open_import_dialog(driver, WebDriverWait(driver, 60))
    queue_file_dialog_answers(app_env, video)
    choose_file(driver)

    def thumb_shape():
        return driver.execute_script(
            "const t = document.querySelector('.import-task .import-task-thumb');"
            "const i = t && t.querySelector('img');"
            "if (!i || !i.complete || !i.naturalWidth) return null;"
            "const r = t.getBoundingClientRect();"
            "return [r.width / r.height, i.naturalWidth / i.naturalHeight,"
            " document.querySelectorAll('.import-task .card-progress > *').length];")
    shape = wait_for(thumb_shape, 120, "the import row's picture")
    photograph(driver, "library-walk-3-import-row")
    frame, picture, stage_rows = shape
    assert stage_rows >= 3, shape
    assert picture > 1.2, shape  # a landscape picture...
    assert frame > 1.2, shape    # ...in a landscape frame, however many stage rows stand beside it


def test_library_walk(driver, backend, app_env, home, placed, tmp_path):
    driver.set_window_size(1500, 950)
    wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, ".app .sidebar"), 60, "the signed-in window")
    clocks_tick(driver)
    chapters_on_one_line(driver)
    import_row_shape(driver, app_env, tmp_path)
