"""The clip editor walked as a user walks it, in one run of the real window,
on a spoken English clip with words hidden in its middle. The clip's card
and Trim give it one length; two trims of its start leave one start caret.
Subtitles: offline, the targets that cannot work are marked and disabled;
"Translate" into Spanish, after which the target moves on to English, the
one pair that works from Spanish; "Clean"'s tooltip, shown under the real
pointer, leaves the Translate row below it free, and a real click there
starts a translation; "Clean" says what it changed until the next action.
Download & Share: a render started in one row moves no other row's button,
so a quick real click on the next row's "Render" starts that one too; "Save
a copy…" says where the copy went; and in the Publish dialog, "Connect an
account" on a machine without a browser shows its address card over the
dialog. The import card's file chooser has a title. Photographed at
900x600 and 1920x1080."""

import os
import re
import subprocess

import pytest
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from conftest import parent_of, processes_of_home
from import_support import SPOKEN, read_json, wait_for, write_json
from test_clip_steps import in_save_dialog, open_step, row_button, save_dialog, share_row, signed_in_workspace, text
from test_clips import clip_card
from test_editor import CLIP_END, CLIP_START
from test_library import painted
from test_metadata import place_spoken_video, transcript_for
from test_player import grab_screen, key_frame_every_second, page_origin, write_scene_report
from test_sidebar import row

HIDDEN = range(8, 12)  # the words of the clip its subtitles hide: a pause the export skips


def place_clip_with_hidden_words(workspace, video_uuid):
    clip = {"uuid": "7d4f1c2e-0b6a-4f3e-9c1d-2a5b8e7f6c30", "video_uuid": video_uuid, "start_word": 0,
            "end_word": 19, "start_ms": CLIP_START, "end_ms": CLIP_END, "text": "the weather was good",
            "created_at_unix": 1_700_000_100, "title": "Park walk"}
    folder = os.path.join(workspace, "clips", video_uuid, clip["uuid"])
    write_json(os.path.join(folder, "clip.json"), clip)
    words = [w for w in transcript_for(SPOKEN.split())["words"] if CLIP_START <= w["s"] and w["e"] <= CLIP_END]
    timed = [{"start_ms": w["s"], "end_ms": w["e"], "text": w["w"], **({"hidden": True} if i in HIDDEN else {})}
             for i, w in enumerate(words)]
    write_json(os.path.join(folder, "subtitles.json"),
               {"version": 1, "lines": [{"words": timed[i:i + 3]} for i in range(0, len(timed), 3)]})
    return folder


@pytest.fixture
def placed(home, backend):
    workspace = signed_in_workspace(home, backend)
    folder, video = place_spoken_video(workspace, "Park day")
    # The language the transcription recorded.
    info = read_json(os.path.join(folder, "info.json"))
    write_json(os.path.join(folder, "info.json"), {**info, "language": "en"})
    key_frame_every_second(video)
    write_scene_report(video)
    return workspace, place_clip_with_hidden_words(workspace, os.path.basename(folder))


@pytest.fixture
def app_env(app_env, placed):
    return {**app_env, "TESSARVOLDE_AUTOMATION_TOOLKIT_DIALOGS": "1", "TESSARVOLDE_AUTOMATION_NO_BROWSER": "1"}


def photograph(driver, name, shown=None):
    """At both sizes, with the element `shown` selects scrolled into view."""
    for size in ((900, 600), (1920, 1080)):
        driver.set_window_size(*size)
        if shown:
            driver.execute_script("document.querySelector(arguments[0]).scrollIntoView({block: 'center'})", shown)
        painted(driver, f"{name}-{size[0]}")
    driver.set_window_size(1500, 950)


def xdotool(*args):
    return subprocess.run(["xdotool", *[str(a) for a in args]], check=True, capture_output=True, text=True,
                          timeout=30).stdout


def box(driver, element):
    return driver.execute_script(
        "const r = arguments[0].getBoundingClientRect(); return [r.left, r.top, r.width, r.height];", element)


def centre_on_screen(origin, b):
    return int(origin[0] + b[0] + b[2] / 2), int(origin[1] + b[1] + b[3] / 2)


def windows_of(pid):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], capture_output=True,
                           text=True, timeout=30)
    return set(found.stdout.split())


def geometry(window):
    """x, y, width, height of an X window on the screen."""
    values = dict(line.split("=") for line in xdotool("getwindowgeometry", "--shell", window).split())
    return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])


def picker_label(driver, i):
    return text(driver.find_elements(By.CSS_SELECTOR, ".subtitles-translate-bar .dd-trigger-label")[i])


def target_options(driver):
    """The Translate to picker's options: each label and whether it is disabled."""
    driver.find_elements(By.CSS_SELECTOR, ".subtitles-translate-bar .dd-trigger")[1].click()
    items = wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, ".dd-menu .dd-item"), 10, "the options")
    out = [(text(i).lstrip("✓"), "disabled" in i.get_attribute("class")) for i in items]
    driver.find_element(By.CSS_SELECTOR, ".dd-backdrop").click()
    wait_for(lambda: not driver.find_elements(By.CSS_SELECTOR, ".dd-menu"), 10, "the options closed")
    return out


def translate_button(driver):
    return driver.find_element(By.CSS_SELECTOR, ".subtitles-translate-bar button.primary")


def app_pid(home):
    pids = processes_of_home(home, "tessarvolde")
    # A child the application is starting (curl, ffmpeg) carries its name
    # until it runs its own program: the application is the one whose
    # parent is not the application.
    apps = []
    for p in pids:
        try:
            if parent_of(p) not in pids:
                apps.append(p)
        except OSError:
            pass  # the child has gone on to its own program, or ended
    [pid] = apps
    return pid


def export_count(clip_folder):
    path = os.path.join(clip_folder, "exports.json")
    return len(read_json(path)["exports"]) if os.path.exists(path) else 0


def one_length(driver, clip_folder):
    """The card's length is the one Trim shows: the hidden words' pause is
    not played, so both are under the window's six seconds."""
    row(driver, "Clips").click()
    wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, ".scene-grid .clip-card-title"), 30, "the clip card")
    card_length = text(clip_card(driver, "Park walk").find_element(By.CSS_SELECTOR, ".scene-range"))
    photograph(driver, "editor-walk-1-card")
    clip_card(driver, "Park walk").find_element(By.CSS_SELECTOR, ".clip-card-title").click()
    wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, ".editor-root .editor-nav"), 30, "the editor")
    open_step(driver, "Trim")
    trim = wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, ".trim-header-value"), 30, "the Trim step")
    assert text(trim[0]) == card_length, (text(trim[0]), card_length)
    assert card_length == "0:04", card_length


def start_caret(driver):
    """Where the strip shows start carets: the start time of each one's word."""
    return driver.execute_script(
        "return Array.from(document.querySelectorAll('.trim-caret.start'))"
        ".map(c => Number(c.closest('.trim-word').getAttribute('data-start-ms')));")


def start_trimmed_twice(driver, clip_folder):
    """The start caret dragged one word on, twice: once each trim is stored
    and drawn, the strip holds one start caret, at the new start, and none
    stays behind at an old one."""
    params = os.path.join(clip_folder, "params.json")
    for n in (1, 2):
        inside = driver.find_elements(By.CSS_SELECTOR, ".trim-word.in")
        target = int(inside[1].get_attribute("data-start-ms"))
        bar = driver.find_element(By.CSS_SELECTOR, ".trim-bar").get_attribute("data-hi-ms")
        caret = driver.find_element(By.CSS_SELECTOR, ".trim-caret.start")
        ActionChains(driver).click_and_hold(caret).move_to_element(inside[1]).release().perform()
        wait_for(lambda: os.path.exists(params) and read_json(params).get("start_ms") == target, 30,
                 f"trim {n} stored")
        # The program draws the stored range (the page script never sets the
        # bar's span, which follows the range).
        wait_for(lambda: driver.find_element(By.CSS_SELECTOR, ".trim-bar").get_attribute("data-hi-ms") != bar,
                 30, f"trim {n} drawn")
        assert start_caret(driver) == [target], (n, start_caret(driver), target)
    photograph(driver, "editor-walk-1-trimmed-twice", ".trim-words")


def translate_target(driver, clip_folder):
    open_step(driver, "Subtitles")
    wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, ".subtitles-translate-bar"), 30, "the translate bar")
    assert picker_label(driver, 1) == "Spanish"
    # Without a model server only English and Spanish translate into each
    # other here: the table's order stays, the rest are marked and disabled.
    marked = " — needs a model server"
    wait_for(lambda: target_options(driver)[:3] == [("English" + marked, True), ("Spanish", False),
                                                    ("French" + marked, True)], 30, "the marked targets")
    translate_button(driver).click()
    wait_for(lambda: os.path.exists(os.path.join(clip_folder, "subtitles-es.json"))
             and text(translate_button(driver)) == "Translate", 120, "the Spanish translation")
    wait_for(lambda: picker_label(driver, 0) == "Spanish (es)", 30, "Spanish being edited")
    # Spanish has left the list; from Spanish, English is the pair that works.
    assert picker_label(driver, 1) == "English"
    photograph(driver, "editor-walk-2-translated")


def tooltip_leaves_the_row_below(driver, home, clip_folder):
    """Over "Clean" the tooltip comes; it stands clear of the Translate button
    under it, and a real click on that button starts the translation."""
    origin = page_origin(driver)
    before = windows_of(app_pid(home))
    clean = [b for b in driver.find_elements(By.CSS_SELECTOR, ".subtitles-translate-bar button")
             if text(b) == "Clean"][0]
    cx, cy = centre_on_screen(origin, box(driver, clean))
    xdotool("mousemove", cx, cy)
    xdotool("mousemove", cx + 1, cy)  # a motion inside the page, which asks for the tooltip

    def tooltip():
        new = windows_of(app_pid(home)) - before
        return new.pop() if new else None
    window = wait_for(tooltip, 15, "Clean's tooltip")
    tx, ty, tw, th = geometry(window)
    button = translate_button(driver)
    bx, by = centre_on_screen(origin, box(driver, button))
    left, top, w, h = box(driver, button)
    covered = (tx < origin[0] + left + w and origin[0] + left < tx + tw
               and ty < origin[1] + top + h and origin[1] + top < ty + th)
    grab_screen("editor-walk-3-tooltip-screen")
    assert not covered, ((tx, ty, tw, th), (origin[0] + left, origin[1] + top, w, h))
    assert ty + th <= cy, "above the pointer"
    xdotool("mousemove", bx, by)
    xdotool("click", 1)
    # Started: it ends in the file, or (the offline translator tells a
    # sentence's language by its few function words, and reads some short
    # Spanish ones as French) in the reason it could not.
    wait_for(lambda: os.path.exists(os.path.join(clip_folder, "subtitles-en.json"))
             or driver.find_elements(By.CSS_SELECTOR, ".translate-error"), 120,
             "the translation back to English started by the real click")
    wait_for(lambda: text(translate_button(driver)) == "Translate", 60, "the translation done")


def clean_says_what_it_changed(driver):
    [b for b in driver.find_elements(By.CSS_SELECTOR, ".subtitles-translate-bar button")
     if text(b) == "Clean"][0].click()
    said = wait_for(lambda: [t for t in map(text, driver.find_elements(By.CSS_SELECTOR, ".clean-progress"))
                             if t.startswith("Clean ")], 180, "what Clean changed")
    assert re.fullmatch(r"Clean (hid \d+ words?( and fixed \d+)?|fixed \d+ words?|changed no word)\.", said[0]), said
    photograph(driver, "editor-walk-3b-cleaned", ".subtitles-translate-bar")
    # The next action takes the message away.
    driver.find_elements(By.CSS_SELECTOR, ".subtitles-translate-bar .dd-trigger")[0].click()
    [i for i in wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, ".dd-menu .dd-item"), 10, "the languages")
     if text(i).lstrip("✓") == "Original"][0].click()
    wait_for(lambda: not driver.find_elements(By.CSS_SELECTOR, ".clean-progress"), 10, "the message gone")


def render_rows(driver, clip_folder):
    """A render started in the 16:9 row leaves the 9:16 row's button where
    the pointer is: a real click there a moment later starts it."""
    open_step(driver, "Download & Share")
    wait_for(lambda: len(driver.find_elements(By.CSS_SELECTOR, ".share-row")) == 3, 30, "the format rows")
    driver.execute_script("document.querySelector('.share-row').scrollIntoView()")
    origin = page_origin(driver)
    vertical = box(driver, row_button(driver, "9:16 vertical", "Render"))
    row_button(driver, "16:9 horizontal", "Render").click()
    wait_for(lambda: share_row(driver, "16:9 horizontal").find_elements(By.CSS_SELECTOR, ".share-row-status"),
             15, "the 16:9 render's status line")
    assert box(driver, row_button(driver, "9:16 vertical", "Render")) == vertical
    xdotool("mousemove", *centre_on_screen(origin, vertical))
    xdotool("click", 1)
    wait_for(lambda: [b for b in share_row(driver, "9:16 vertical").find_elements(By.CSS_SELECTOR, "button")
                      if text(b) == "Cancel"], 15, "the 9:16 render started by the real click")
    photograph(driver, "editor-walk-4-rendering", ".share-row")
    # One export is all the rest needs: the 16:9 render gives way.
    [b for b in share_row(driver, "16:9 horizontal").find_elements(By.CSS_SELECTOR, "button")
     if text(b) == "Cancel"][0].click()
    wait_for(lambda: export_count(clip_folder) == 1, 300, "the 9:16 export")


def save_copy_word(driver, home):
    target = os.path.join(home, "Saved clips", "park walk.mp4")
    os.makedirs(os.path.dirname(target))
    wait_for(lambda: share_row(driver, "9:16 vertical").find_elements(By.CSS_SELECTOR, ".share-row-actions"), 30,
             "the 9:16 export's actions")
    row_button(driver, "9:16 vertical", "Save a copy…").click()
    window = wait_for(save_dialog, 30, "the save dialog")
    in_save_dialog(window, "key", "ctrl+a", "type", "--delay", "5", target)
    in_save_dialog(window, "key", "Return")
    wait_for(lambda: save_dialog() is None, 30, "the save dialog closed")
    said = wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, ".share-save-done"), 60, "the word of the copy")
    assert text(said[0]) == "Saved a copy to " + target
    assert os.path.exists(target)
    photograph(driver, "editor-walk-5-saved", ".share-save-done")


def notice_over_the_dialog(driver):
    row_button(driver, "9:16 vertical", "Publish to X").click()
    wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, ".publish-modal"), 30, "the Publish dialog")
    # The whole X screen once the dialog is painted: the stage's native
    # picture and captions give way, the page's dimmed chip is what shows.
    painted(driver, "editor-walk-6a-publish")
    grab_screen("editor-walk-6a-publish-screen")
    connect = wait_for(lambda: [b for b in driver.find_elements(By.CSS_SELECTOR, ".publish-modal button")
                                if text(b) == "Connect an account"], 60, "Connect an account")
    connect[0].click()
    card = wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, ".unopened-card"), 30, "the address card")[0]
    # What the pointer meets at the card's centre is the card, not the dialog.
    on_top = driver.execute_script(
        "const r = arguments[0].getBoundingClientRect();"
        "const e = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);"
        "return !!e && !!e.closest('.unopened-card');", card)
    assert on_top
    assert "/account" in driver.find_element(By.CSS_SELECTOR, ".unopened-address").get_property("value")
    photograph(driver, "editor-walk-6-address-over-publish")
    [b for b in card.find_elements(By.CSS_SELECTOR, "button") if text(b) == "Close"][0].click()
    wait_for(lambda: not driver.find_elements(By.CSS_SELECTOR, ".unopened-card"), 15, "the card closed")
    assert driver.find_elements(By.CSS_SELECTOR, ".publish-modal")
    ActionChains(driver).send_keys(Keys.ESCAPE).perform()


def named_window(pattern):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", pattern], capture_output=True,
                           text=True, timeout=30)
    ids = found.stdout.split()
    return ids[0] if ids else None


def import_chooser_is_titled(driver):
    """The import card's "Choose file…" opens the toolkit's chooser, whose
    title bar names it; Escape closes it and the card stays."""
    driver.execute_script("window.webkit.messageHandlers.tv.postMessage("
                          "JSON.stringify({kind: 'automation_open_import'}))")
    wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, ".confirm-backdrop .import-modal-card"), 30,
             "the import card")
    [b for b in driver.find_elements(By.CSS_SELECTOR, ".import-modal-card button")
     if text(b) == "Choose file…"][0].click()
    window = wait_for(lambda: named_window("^Import media$"), 30, "the chooser titled \"Import media\"")
    grab_screen("editor-walk-7-import-chooser-screen")
    in_save_dialog(window, "key", "Escape")
    wait_for(lambda: named_window("^Import media$") is None, 30, "the chooser closed")
    assert driver.find_elements(By.CSS_SELECTOR, ".import-modal-card")


def test_editor_walk(driver, backend, home, placed):
    _, clip_folder = placed
    driver.set_window_size(1500, 950)
    wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, ".app .sidebar"), 60, "the signed-in window")
    one_length(driver, clip_folder)
    start_trimmed_twice(driver, clip_folder)
    translate_target(driver, clip_folder)
    tooltip_leaves_the_row_below(driver, home, clip_folder)
    clean_says_what_it_changed(driver)
    render_rows(driver, clip_folder)
    save_copy_word(driver, home)
    notice_over_the_dialog(driver)
    import_chooser_is_titled(driver)
