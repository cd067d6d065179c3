"""A model server the user named, stopped: the language features fail with
its reason and the imports end all the same. A spoken video imported
through the dialog first meets a gateway with nothing behind it at its
transcription's start: the row keeps its stage rows, says in words why the
transcription failed and offers Retry, while the Importing pill no longer
counts it. Retry transcribes it (the built-in recogniser); its title and
clip steps then fail on the server that is down, each saying so on the row.
Two videos, left by a quit with their clip step pending, fail the same way
at launch. With the server back, Retry on one whose answer names no passage
finishes it with a banner that says why it has no clips; Retry on the
imported video asks for its title and its clips again, and the banner names
its new title at once. The application started again with the server down
again ends the other left import again. Log-out's "Sync first" then
finishes: the video whose import ended on the failure is uploaded, not held
back for good."""

import glob
import os
import time

import pytest
from selenium.common.exceptions import StaleElementReferenceException
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

from conftest import driver_of, processes_of_home, screenshot as raw_screenshot
from import_support import SPOKEN, clips_of, make_speech_video, pending_stages, read_json, transcript_of, \
    wait_for, write_json
from test_local_import import import_through_dialog, workspace as current_workspace
from test_main_window import press
from test_metadata import place_spoken_video
from test_preferences import button, open_prefs, tab, text

PENDING = {"state": "pending"}


def screenshot(driver, name):
    driver.execute_async_script("var done = arguments[arguments.length - 1];"
                                "requestAnimationFrame(() => requestAnimationFrame(() => done()));")
    return raw_screenshot(driver, name)


@pytest.fixture
def left_video(home, backend):
    """A signed-in home with two videos whose clip step a quit left pending."""
    from import_support import signed_in_workspace
    ws = signed_in_workspace(home, backend)
    videos = []
    for title in ("Left walk", "Left stroll"):
        folder, video = place_spoken_video(ws, title)
        info = read_json(os.path.join(folder, "info.json"))
        info["import_status"].update(clips=PENDING, clip_titles=PENDING)
        write_json(os.path.join(folder, "info.json"), info)
        videos.append(video)
    return ws, videos


def quit_app(run, home):
    """Ends the driver's session, and waits for the application to be gone."""
    for _ in run:
        pass
    wait_for(lambda: not processes_of_home(home, "tessarvolde"), 30, "the application to quit")


def pill_count(driver):
    pills = driver.find_elements(By.CSS_SELECTOR, ".sidebar .imports-pill .sidebar-badge")
    return int(pills[0].text) if pills else 0


def task_of(driver, title):
    """The Imports row whose title is `title` (a file's name may keep its extension)."""
    for task in driver.find_elements(By.CSS_SELECTOR, ".import-tasks .import-task"):
        if text(task.find_element(By.CSS_SELECTOR, ".import-task-title")) in (title, title + ".mp4"):
            return task
    return None


def row_of(driver, title):
    """(the failure line, the stage rows' texts, the buttons' texts) of the
    row, or None while it is not there or being drawn anew."""
    try:
        task = task_of(driver, title)
        if task is None:
            return None
        errors = task.find_elements(By.CSS_SELECTOR, ".import-task-error")
        return (text(errors[0]) if errors else None,
                [text(r) for r in task.find_elements(By.CSS_SELECTOR, ".card-progress-row")],
                [text(b) for b in task.find_elements(By.CSS_SELECTOR, "button.import-task-retry")])
    except StaleElementReferenceException:
        return None


def ended_line(driver, title):
    row = row_of(driver, title)
    return row[0] if row else None


def ended_lines(driver, title):
    """Every failure line of the row (one a step), or None."""
    try:
        task = task_of(driver, title)
        return [text(e) for e in task.find_elements(By.CSS_SELECTOR, ".import-task-error")] if task else None
    except StaleElementReferenceException:
        return None


def banner_of(driver, name):
    """(the text, the button's text) of the "Import finished" banner while
    it names `name`."""
    try:
        for b in driver.find_elements(By.CSS_SELECTOR, ".import-done-banner"):
            if text(b.find_element(By.CSS_SELECTOR, "strong")) == name:
                return text(b), text(b.find_element(By.CSS_SELECTOR, "button"))
    except StaleElementReferenceException:
        pass
    return None


def retry(driver, title):
    wait_for(lambda: row_of(driver, title), 10, "the row of " + title)
    task_of(driver, title).find_element(By.CSS_SELECTOR, "button.import-task-retry").click()


def show_imports(driver):
    """Ctrl+I: the Imports view, whether or not the pill is there to click."""
    driver.find_element(By.CSS_SELECTOR, ".app").click()
    press(driver, "i", Keys.CONTROL)
    wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, ".app .content.pane-imports"), 20, "the Imports view")


def says_down(line, step, refused_at):
    """The server's own reason in words after what failed, naming the
    server: not the status code of the backend's reply."""
    return line.startswith(step + " failed: the model server at ") and refused_at in line and \
        "did not answer: the connection was refused" in line and "HTTP" not in line


def check_both_ended(driver, titles, refused_at):
    for title in titles:
        wait_for(lambda: ended_line(driver, title), 180, "the end of the import of " + title)
        line, rows, buttons = row_of(driver, title)
        clips_line = [l for l in ended_lines(driver, title) if l.startswith("Creating clips failed: ")]
        assert clips_line and says_down(clips_line[0], "Creating clips", refused_at), ended_lines(driver, title)
        assert len(rows) == 6 and rows[4].startswith("Creating clips") and \
            rows[4].endswith("Skipped \u2014 " + clips_line[0][len("Creating clips failed: "):]), rows
        assert buttons == ["Retry"], buttons
    wait_for(lambda: pill_count(driver) == 0, 10, "the Importing pill to let the ended imports go")


@pytest.mark.model_server(speech=False)
def test_model_server_down(backend, app_env, home, tmp_path, left_video, model_stand_in):
    ws, (left, stroll) = left_video
    assert current_workspace(home) == ws
    model_stand_in.stop()
    refused_at = model_stand_in.url.split("//")[1].split("/")[0]
    video = make_speech_video(os.path.join(str(tmp_path), "Park walk.mp4"))
    # The first transcription to start meets a gateway whose backend is gone.
    backend.post_json("/_control/script", {"method": "POST", "path": "/api/transcribe/start", "status": 502,
                                           "body": "<html><body><h1>502 Bad Gateway</h1></body></html>",
                                           "content_type": "text/html", "times": 1})

    # First start: the left video's clip step fails at launch; the new one's
    # transcription fails.
    run = driver_of(app_env)
    driver = next(run)
    wait = WebDriverWait(driver, 60)
    wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, ".app .sidebar"), 60, "the signed-in window")
    import_through_dialog(driver, wait, app_env, video)
    folders = [f for f in glob.glob(os.path.join(ws, "original-videos", "*"))
               if f not in (os.path.dirname(left), os.path.dirname(stroll))]
    assert len(folders) == 1, folders
    imported = os.path.join(folders[0], os.path.basename(folders[0]) + ".mp4")
    info_path = os.path.join(os.path.dirname(imported), "info.json")
    wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, ".app .content.pane-imports"), 30, "the Imports view")
    wait_for(lambda: ended_line(driver, "Park walk"), 180, "the failed transcription on its row")
    line, rows, buttons = row_of(driver, "Park walk")
    assert line == "Transcribing failed: the server did not answer", line
    assert len(rows) == 6 and rows[3].startswith("Transcribing") and \
        rows[3].endswith("Skipped — the server did not answer"), rows
    assert all(r.endswith("Pending") for r in rows[4:]), rows
    assert buttons == ["Retry"], buttons
    assert "transcribing" in pending_stages(read_json(info_path))
    driver.execute_script("arguments[0].scrollIntoView()", task_of(driver, "Park walk"))
    screenshot(driver, "model-server-down-0-transcription-failed")

    # Retry transcribes it; its title and its clips fail on the server that
    # is down, each on its own line.
    retry(driver, "Park walk")
    wait_for(lambda: any(l.startswith("Creating clips failed") for l in ended_lines(driver, "Park walk") or []),
             240, "the retried import to end on its clip step")
    check_both_ended(driver, ("Park walk", "Left walk", "Left stroll"), refused_at)
    lines = ended_lines(driver, "Park walk")
    assert says_down(lines[0], "Video title", refused_at), lines
    screenshot(driver, "model-server-down-1-ended")
    for v in (imported, left, stroll):
        assert set(pending_stages(read_json(os.path.join(os.path.dirname(v), "info.json")))) == \
            {"clips", "clip_titles"}

    # The server back. Retry on a left video whose answer names no passage
    # of it: the import is finished, and its banner says why it has no clips.
    model_stand_in.start_again()
    model_stand_in.queue(chat=[{"behaviour": "honour", "match": '"clip_topics"', "answer": {"topics": [
        {"first_words": "nothing like this", "last_words": "was ever said here"}]}}])
    retry(driver, "Left stroll")
    banner, link = wait_for(lambda: banner_of(driver, "Left stroll"), 120, "the banner of the retried import")
    assert "0 clips: the server's answer matched nothing." in banner, banner
    assert link == "See video"
    wait_for(lambda: task_of(driver, "Left stroll") is None, 30, "the finished import's row to go")
    screenshot(driver, "model-server-down-2-no-clips")

    # Retry on the imported video asks for its title and its clips again: it
    # has its title at once, and its clips from a reply whose quotes are in
    # its transcript.
    words = [w["w"] for w in transcript_of(imported)["words"]]
    assert len(words) > 12, words
    model_stand_in.queue(chat=[
        {"behaviour": "honour", "match": "plain-text titles", "answer": "A walk in the park"},
        {"behaviour": "honour", "match": '"clip_topics"', "answer": {"topics": [
            {"first_words": " ".join(words[:4]), "last_words": " ".join(words[-4:])}]}}])
    retry(driver, "Park walk")
    banner, link = wait_for(lambda: banner_of(driver, "A walk in the park"), 120, "the banner with the new title")
    assert "0 clips" not in banner and link == "See video", banner
    assert read_json(info_path)["title"] == "A walk in the park"
    assert not pending_stages(read_json(info_path))
    assert len(clips_of(ws, os.path.basename(os.path.dirname(imported)))) == 1
    wait_for(lambda: task_of(driver, "A walk in the park") is None and task_of(driver, "Park walk") is None,
             30, "the finished import's row to go")
    assert ended_line(driver, "Left walk")
    screenshot(driver, "model-server-down-3-retried")
    model_stand_in.stop()
    quit_app(run, home)

    # Started again, the server down again: the left video's stage stays
    # pending, the launch runs it again and its import ends again.
    run = driver_of(app_env)
    driver = next(run)
    wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, ".app .sidebar"), 60, "the signed-in window")
    show_imports(driver)
    check_both_ended(driver, ("Left walk",), refused_at)
    assert set(pending_stages(read_json(os.path.join(os.path.dirname(left), "info.json")))) == \
        {"clips", "clip_titles"}
    screenshot(driver, "model-server-down-4-ended-again")

    # Log-out's "Sync first" finishes: the video whose import ended on the
    # failure is uploaded, not held back for good.
    open_prefs(driver)
    tab(driver, "Account")
    button(driver, "Log out", ".prefs-account-row").click()
    wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, ".confirm-actions"), 30, "the log-out question")
    sync_first = [b for b in driver.find_elements(By.CSS_SELECTOR, ".confirm-actions button")
                  if text(b) == "Sync first"]
    if sync_first:
        sync_first[0].click()
    else:
        button(driver, "Log out", ".confirm-actions").click()
    wait_for(lambda: driver.find_elements(By.CSS_SELECTOR, ".login-screen"), 120, "the sign-in screen")
    uid = os.path.basename(os.path.dirname(left))
    relpath = f"original-videos/{uid}/{uid}.mp4"
    assert any(r["path"] == "/api/sync/upsert" and relpath in r["body"]
               for r in backend.get_json("/_control/requests")), relpath
    quit_app(run, home)
