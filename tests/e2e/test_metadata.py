"""The Metadata view of an open video in the real window: a spoken video with
its transcript placed on disk, opened from the Videos pane; the cover taken
from the player's frame after a seek while paused, then uploaded through the
automation seam; title, date and notes saved into info.json; "Ask AI to fill"
with a scripted reply; the summary regenerated from a scripted Markdown table;
the summary's settings saved into metadata_settings.json; chapters placed at
their first words, and a chapter's time seeking the player. In a small window
no card's control lies under another column, and the page never scrolls."""

import json
import os
import re
import subprocess
import uuid

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support import expected_conditions as EC
from selenium.webdriver.support.ui import WebDriverWait

from conftest import queue_file_dialog_answers
from import_support import SPOKEN, file_digest, made_once, make_speech_video, read_json, write_json
from test_library import painted
from test_main_window import sign_in
from small_window import SMALL, covered_controls, long_transcript_follows_seeks, resize
from test_sidebar import row

SUPPORT = os.path.join("Library", "Application Support", "Tessarvolde")
DONE = {"state": "done"}
TABLE = "| Place | Meal |\n|---|---|\n| Park | Lunch |\n| Home | Dinner |"


def transcript_for(words, start_ms=1000, word_ms=300):
    """A transcript as the transcription stage writes it: words with times,
    one paragraph over them all, the whole text."""
    timed = [{"s": start_ms + i * word_ms, "e": start_ms + (i + 1) * word_ms - 20, "w": w, "sp": "A"}
             for i, w in enumerate(words)]
    text = " ".join(words)
    return {"text": text, "language_code": "en", "words": timed,
            "paragraphs": [{"text": text, "start": timed[0]["s"], "end": timed[-1]["e"], "speaker": "A"}]}


def place_spoken_video(workspace, title):
    """A video with speech, its cover and its transcript, as a finished import leaves them."""
    vid = str(uuid.uuid4())
    folder = os.path.join(workspace, "original-videos", vid)
    os.makedirs(folder)
    video = make_speech_video(os.path.join(folder, vid + ".mp4"))
    # The WebP cover an import makes (the card looks at no other).
    made_once(os.path.join(folder, vid + "-cover.webp"), ["webp cover", file_digest(video)],
              lambda out: subprocess.run(["ffmpeg", "-v", "error", "-i", video, "-frames:v", "1",
                                          "-c:v", "libwebp", out], check=True, timeout=60))
    status = {k: DONE for k in ("downloading", "scenes", "faces", "transcribing", "clips", "clip_titles")}
    write_json(os.path.join(folder, "info.json"), {
        "uuid": vid, "original_filename": vid + ".mp4", "imported_at_unix": 1_700_000_000, "title": title,
        "ext": "mp4", "import_status": status})
    write_json(os.path.join(folder, "metadata", "transcript.json"), transcript_for(SPOKEN.split()))
    return folder, video


def cover_bytes(folder):
    with open(os.path.join(folder, os.path.basename(folder) + "-cover.webp"), "rb") as f:
        return f.read()


def status_texts(driver):
    return [e.get_attribute("textContent") for e in driver.find_elements(By.CSS_SELECTOR, ".metadata-info-status")]


def card_titled(driver, title):
    for c in driver.find_elements(By.CSS_SELECTOR, ".metadata-pane .metadata-card"):
        if c.find_element(By.CSS_SELECTOR, ".metadata-card-title").get_attribute("textContent") == title:
            return c
    raise AssertionError("no card " + title)


def button(scope, text):
    for b in scope.find_elements(By.CSS_SELECTOR, "button"):
        if b.get_attribute("textContent") == text:
            return b
    raise AssertionError("no button " + text)


def set_field(driver, element, value):
    """Types a value the way the page sees typing (an input event) and leaves
    the field, which saves it."""
    driver.execute_script(
        "const e = arguments[0]; e.focus(); e.value = arguments[1];"
        "e.dispatchEvent(new Event('input', {bubbles: true})); e.blur();", element, value)


def open_metadata_view(driver, wait):
    """The first video of the Videos pane, opened on its Metadata view."""
    row(driver, "Videos").click()
    wait.until(EC.presence_of_element_located((By.CSS_SELECTOR, ".scene-grid .scene-card"))).click()
    nav = wait.until(lambda d: [b for b in d.find_elements(By.CSS_SELECTOR, ".three-col-nav-item")
                                if b.find_element(By.CSS_SELECTOR, ".three-col-nav-label")
                                .get_attribute("textContent") == "Metadata"])
    nav[0].click()


DOWN = "the model server at http://127.0.0.1:9/v1 did not answer: the connection was refused"


def card_error(driver, title):
    found = card_titled(driver, title).find_elements(By.CSS_SELECTOR, ".metadata-card-error")
    return found[0].get_attribute("textContent") if found else None


def check_failures_are_shown(driver, backend, wait):
    """Requests that fail keep what is stored and say so, in words: the
    summary with the model server down, title alternatives after five
    answers that do not fit, and "Ask AI to fill" with the server down."""
    table = card_titled(driver, "Summary").find_element(By.CSS_SELECTOR, ".metadata-card-body").get_attribute(
        "innerHTML")
    backend.post_json("/_control/llm-script", {"feature": "summary", "status": 502, "error": DOWN})
    button(card_titled(driver, "Summary"), "Regenerate").click()
    wait.until(lambda d: card_error(d, "Summary"))
    assert card_error(driver, "Summary") == \
        "Regenerating failed: the language model failed: chat request returned HTTP 502: " + DOWN
    assert card_titled(driver, "Summary").find_element(By.CSS_SELECTOR, ".metadata-card-body").get_attribute(
        "innerHTML") == table

    backend.post_json("/_control/llm-script", {"feature": "title-alternatives", "times": 5,
                                               "arguments": {"titles": ["x" * 300, "y" * 300, "z" * 300]}})
    button(card_titled(driver, "Title alternatives"), "Regenerate").click()
    wait.until(lambda d: card_error(d, "Title alternatives"))
    assert re.fullmatch(r"Regenerating failed: none of the language model's 5 answers could be used "
                        r"\(the last: only 0 titles within cap \d+\)", card_error(driver, "Title alternatives"))
    painted(driver, "metadata-10a-failures-shown")
    # A run that works clears the line.
    backend.post_json("/_control/llm-script", {"feature": "summary", "arguments": {"summary": TABLE}})
    button(card_titled(driver, "Summary"), "Regenerate").click()
    wait.until(lambda d: card_error(d, "Summary") is None)

    backend.post_json("/_control/script", {
        "method": "POST", "path": "/api/llm/grok-fill", "status": 502, "times": 1,
        "content_type": "application/json", "body": {"error": DOWN}})
    button(card_titled(driver, "Info"), "Ask AI to fill").click()
    wait.until(lambda d: any(t.startswith("AI fill failed") for t in status_texts(d)))
    assert "AI fill failed: grok-fill returned HTTP 502: " + DOWN in status_texts(driver), status_texts(driver)


def test_metadata(driver, backend, app_env, home, tmp_path):
    # Here, not at the top: the player scenario takes its video from this file.
    from test_player import position

    wait = WebDriverWait(driver, 60)
    wait.until(EC.presence_of_element_located((By.CSS_SELECTOR, ".login-screen")))
    with open(os.path.join(home, SUPPORT, "user-preferences.json")) as f:
        workspace = os.path.join(home, SUPPORT, "workspaces", json.load(f)["current_workspace"])
    folder, video = place_spoken_video(workspace, "Park day")
    info_path = os.path.join(folder, "info.json")

    driver.set_window_size(1500, 950)  # room for the cards beside the player
    sign_in(driver, backend, app_env, wait)
    wait.until(EC.presence_of_element_located((By.CSS_SELECTOR, ".app .sidebar")))
    open_metadata_view(driver, wait)
    wait.until(EC.presence_of_element_located((By.CSS_SELECTOR, ".metadata-pane .metadata-cover-thumb")))
    painted(driver, "metadata-1-view")

    # The cover from the player's frame: a new picture on disk and in the card.
    cover = card_titled(driver, "Cover")
    before_src = cover.find_element(By.CSS_SELECTOR, "img.metadata-cover-thumb").get_attribute("src")
    before = cover_bytes(folder)
    # Seeked while paused first: the frame is taken where the player now stands.
    ActionChains(driver).send_keys(Keys.ARROW_RIGHT).perform()
    wait.until(lambda d: position(d) >= 9)
    seeked_to = position(driver)
    button(cover, "Choose current video frame").click()
    wait.until(lambda d: any(t.startswith("Cover set") for t in status_texts(d)))
    said = [t for t in status_texts(driver) if t.startswith("Cover set")][0]
    taken_at = re.fullmatch(r"Cover set at (\d+\.\d)s\.", said)
    assert taken_at and abs(float(taken_at.group(1)) - seeked_to) < 1.5, (said, seeked_to)
    assert cover_bytes(folder) != before
    wait.until(lambda d: card_titled(d, "Cover").find_element(By.CSS_SELECTOR, "img.metadata-cover-thumb")
               .get_attribute("src") != before_src)
    painted(driver, "metadata-2-cover-from-frame")

    # Upload… a picture through the automation seam.
    picture = os.path.join(str(tmp_path), "New cover.png")
    subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=640x360", "-frames:v", "1",
                    picture], check=True, timeout=60)
    framed = cover_bytes(folder)
    queue_file_dialog_answers(app_env, picture)
    button(card_titled(driver, "Cover"), "Upload\u2026").click()
    wait.until(lambda d: "Cover updated." in status_texts(d))
    assert cover_bytes(folder) != framed
    painted(driver, "metadata-3-cover-uploaded")

    # Title, date and notes: each saved when its field is left.
    info = card_titled(driver, "Info")
    set_field(driver, info.find_element(By.CSS_SELECTOR, ".metadata-text-input"), "A day in the <b>park</b>")
    wait.until(lambda d: read_json(info_path).get("title") == "A day in the <b>park</b>")
    set_field(driver, info.find_element(By.CSS_SELECTOR, ".metadata-date-input"), "2024-02-29")
    wait.until(lambda d: read_json(info_path).get("imported_at_unix") == 1709164800)
    set_field(driver, info.find_element(By.CSS_SELECTOR, ".metadata-notes-input"), "Filmed with a phone.")
    wait.until(lambda d: read_json(info_path).get("private_notes") == "Filmed with a phone.")
    assert read_json(info_path)["import_status"]["transcribing"] == DONE  # the rest of the record kept
    painted(driver, "metadata-4-info-edited")

    # Ask AI to fill: the scripted reply lands in the record and the fields.
    backend.post_json("/_control/script", {
        "method": "POST", "path": "/api/llm/grok-fill", "status": 200, "times": 1,
        "content_type": "application/json",
        "body": {"title": "Lunch by the water", "date": "2023-07-14", "notes": "A walk, lunch and a book."}})
    button(card_titled(driver, "Info"), "Ask AI to fill").click()
    wait.until(lambda d: "AI fill complete." in status_texts(d))
    saved = read_json(info_path)
    assert (saved["title"], saved["private_notes"]) == ("Lunch by the water", "A walk, lunch and a book.")
    assert saved["imported_at_unix"] == 1689292800
    info = card_titled(driver, "Info")
    assert info.find_element(By.CSS_SELECTOR, ".metadata-text-input").get_property("value") == "Lunch by the water"
    assert info.find_element(By.CSS_SELECTOR, ".metadata-date-input").get_property("value") == "2023-07-14"
    painted(driver, "metadata-5-ai-filled")

    # Regenerate the summary: the model's Markdown table shows as a table.
    backend.post_json("/_control/llm-script", {"feature": "summary", "arguments": {"summary": TABLE}})
    button(card_titled(driver, "Summary"), "Regenerate").click()
    wait.until(lambda d: card_titled(d, "Summary").find_elements(By.CSS_SELECTOR, ".metadata-card-body table"))
    summary = card_titled(driver, "Summary")
    cells = [c.get_attribute("textContent") for c in summary.find_elements(By.CSS_SELECTOR, "table td")]
    assert cells == ["Park", "Lunch", "Home", "Dinner"]
    painted(driver, "metadata-6-summary-table")

    # The summary's settings: a new length saved (and the field regenerated).
    backend.post_json("/_control/llm-script", {"feature": "summary", "arguments": {"summary": TABLE}})
    summary.find_element(By.CSS_SELECTOR, ".metadata-card-settings-btn").click()
    slider = wait.until(EC.presence_of_element_located((By.CSS_SELECTOR, ".metadata-settings-slider-input")))
    driver.execute_script("arguments[0].value = '500';"
                          "arguments[0].dispatchEvent(new Event('input', {bubbles: true}))", slider)
    wait.until(EC.text_to_be_present_in_element((By.CSS_SELECTOR, ".metadata-settings-slider-current"), "500"))
    painted(driver, "metadata-7-settings")
    settings_path = os.path.join(workspace, "preferences", "metadata_settings.json")
    button(driver.find_element(By.CSS_SELECTOR, ".metadata-settings-card"), "Regenerate").click()
    wait.until(lambda d: os.path.exists(settings_path))
    assert read_json(settings_path).get("summary") == 500
    # Only the length changed: the built-in instructions are not written as an override.
    assert not os.path.exists(os.path.join(workspace, "preferences", "metadata_prompt_summary.md"))
    wait.until(lambda d: card_titled(d, "Summary").find_element(By.CSS_SELECTOR, ".metadata-card-cap")
               .get_attribute("textContent") == "(max 500 characters)")
    wait.until(lambda d: card_titled(d, "Summary").find_elements(By.CSS_SELECTOR, ".metadata-card-body table"))
    painted(driver, "metadata-8-settings-saved")

    # Chapters from a scripted reply, placed where their first words are spoken.
    backend.post_json("/_control/llm-script", {"feature": "chapters", "arguments": {"chapters": [
        {"title": "A good day", "start_words": "the weather was good today so we walked"},
        {"title": "Home again", "start_words": "after that we went home and read"},
        {"title": "Dinner talk", "start_words": "then we cooked dinner with our friends"}]}})
    button(card_titled(driver, "Chapters"), "Regenerate").click()
    wait.until(lambda d: len(card_titled(d, "Chapters").find_elements(By.CSS_SELECTOR, ".chapter-ts")) == 3)
    chapters = card_titled(driver, "Chapters")
    stamps = [b.get_attribute("textContent") for b in chapters.find_elements(By.CSS_SELECTOR, ".chapter-ts")]
    assert stamps == ["0:00", "0:06", "0:10"], stamps  # the first chapter opens the video
    painted(driver, "metadata-9-chapters")
    # A chapter's time moves the player there (it stands at the cover's frame, past it).
    assert position(driver) >= 9
    button(card_titled(driver, "Chapters"), "0:06").click()
    # (the clock is placed a little before a seek's target: 0:05 or 0:06)
    wait.until(lambda d: 5 <= position(d) <= 6)
    painted(driver, "metadata-10-chapter-seek")  # and so on the screen too, for the grab below
    # The whole screen as the user sees it, the native video beside the cards.
    from test_player import grab_screen, page_origin, probe, stage_rect
    origin = page_origin(driver)
    left, top, width, height = stage_rect(driver)
    sw, screen = grab_screen("metadata-10-screen")

    def bright_points(y0, y1):
        count = 0
        for y in range(int(origin[1] + y0), int(origin[1] + y1), 2):
            for x in range(int(origin[0] + left), int(origin[0] + left + width), 2):
                a = (y * sw + x) * 3
                count += min(screen[a:a + 3]) >= 235
        return count
    # The caption at 0:05 stands inside the picture's lower part, and nothing
    # of it below the player's controls, over the page.
    assert bright_points(top + height * 2 / 3, top + height) > 0
    assert bright_points(top + height + 70, top + height + 200) == 0

    check_failures_are_shown(driver, backend, wait)

    # In a small window the cards keep their controls clear of the player and
    # the rail; the page never scrolls while the transcript follows seeks
    # through a long transcript.
    resize(driver, SMALL)
    assert covered_controls(driver, ".side-area .metadata-pane") == []
    painted(driver, "metadata-11-small-window")
    long_transcript_follows_seeks(driver, video, probe(video)[0])
    painted(driver, "metadata-12-small-window-seeked")
