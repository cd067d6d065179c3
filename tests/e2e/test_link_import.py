"""A link typed into the import dialog: a loopback server serves a spoken
MP4, yt-dlp downloads it, the video opens once imported, and the
transcription, title and subtitled clips follow against the local backend.
The sidebar's Importing pill comes while it runs and goes once nothing is
left, and the Imports view says the import finished, in one sentence. With a model server
named (the loopback stand-in, as scripts/run passes it), the words come from
its transcript and the clips from its topics, not from the built-in answers."""

import glob
import json
import os
import shutil
import subprocess
import tempfile

import pytest
from selenium.webdriver.common.by import By
from selenium.webdriver.support import expected_conditions as EC
from selenium.webdriver.support.ui import WebDriverWait

from conftest import screenshot
from import_support import (SPOKEN, LinkServer, check_import_results, clips_of, make_speech_video,
                            pending_stages, read_json, signed_in_workspace, transcript_of, wait_for)
from inline_text import inner_text, split_sentences


@pytest.fixture
def link_server():
    folder = tempfile.mkdtemp(prefix="tv-e2e-links-")
    make_speech_video(os.path.join(folder, "walk.mp4"))
    # The same video under a second name, for the import of one section.
    shutil.copyfile(os.path.join(folder, "walk.mp4"), os.path.join(folder, "part.mp4"))
    server = LinkServer(folder)
    yield server
    server.close()
    shutil.rmtree(folder, ignore_errors=True)


@pytest.fixture
def workspace(home, backend):
    return signed_in_workspace(home, backend)


@pytest.fixture
def app_env(home, backend, workspace):
    env = dict(os.environ)
    env["HOME"] = home
    env["TESSARVOLDE_BACKEND_URL"] = backend.url
    # The distribution's yt-dlp, so the test never fetches a release.
    env["TESSARVOLDE_YT_DLP"] = shutil.which("yt-dlp") or "/usr/bin/yt-dlp"
    return env


def pill_count(driver):
    pills = driver.find_elements(By.CSS_SELECTOR, ".sidebar .imports-pill .sidebar-badge")
    return int(pills[0].text) if pills else 0


def open_import_dialog(driver, wait):
    # No control opens the dialog yet: the automation-only page message does.
    driver.execute_script("window.webkit.messageHandlers.tv.postMessage("
                          "JSON.stringify({kind: 'automation_open_import'}))")
    return wait.until(EC.presence_of_element_located((By.CSS_SELECTOR, ".confirm-backdrop .import-modal-card")))


def imported_video(workspace, link):
    for info_path in glob.glob(os.path.join(workspace, "original-videos", "*", "info.json")):
        info = read_json(info_path)
        if info.get("source_url") == link:
            folder = os.path.dirname(info_path)
            return os.path.join(folder, info["uuid"] + ".mp4"), info
    return None


def test_link_import_through_the_dialog(driver, backend, workspace, link_server):
    wait = WebDriverWait(driver, 30)
    driver.set_window_size(1280, 900)  # room for the pill below the library rows
    wait_for(lambda: driver.execute_script("return window.innerHeight") >= 800, 10, "the larger window")
    # Two frames, so the next screenshot shows the larger window painted.
    driver.execute_async_script("requestAnimationFrame(() => requestAnimationFrame(arguments[0]))")
    wait.until(EC.presence_of_element_located((By.CSS_SELECTOR, ".app .sidebar")))
    assert pill_count(driver) == 0
    card = open_import_dialog(driver, wait)
    link = link_server.url("walk.mp4")
    card.find_element(By.CSS_SELECTOR, ".import-url-row input").send_keys(link)
    screenshot(driver, "link-import-1-dialog")
    card.find_element(By.CSS_SELECTOR, ".import-url-row button.primary").click()

    # The dialog closes on the Imports view, and the pill counts the import
    # (the whole run takes seconds: a download, an analysis, a transcription).
    wait.until(EC.presence_of_element_located((By.CSS_SELECTOR, ".content.pane-imports")))
    wait.until(lambda d: not d.find_elements(By.CSS_SELECTOR, ".import-modal-card"))
    wait_for(lambda: pill_count(driver) >= 1, 30, "the Importing pill")
    screenshot(driver, "link-import-2-importing")

    found = wait_for(lambda: imported_video(workspace, link), 120, "the imported video's folder")
    video, _ = found
    info_path = os.path.join(os.path.dirname(video), "info.json")
    wait_for(lambda: os.path.exists(video) and not pending_stages(read_json(info_path)), 300,
             "every stage to be done")
    transcript, info, clips = check_import_results(workspace, video, read_json(info_path)["uuid"])
    assert info["source_url"] == link

    wait_for(lambda: pill_count(driver) == 0, 30, "the Importing pill to go")
    # Still on the Imports view when the clips were done: its banner names the video.
    wait_for(lambda: "Import finished" in driver.find_element(By.CSS_SELECTOR, ".content").text, 30,
             "the import finished banner")
    # One sentence, its spaces as written: none before the full stop.
    assert inner_text(driver, ".import-done-text") == f"Import finished: {info['title']}."
    assert split_sentences(driver) == []
    screenshot(driver, "link-import-3-done")
    print(f"{len(transcript['words'])} words, title {info['title']!r}, {len(clips)} clips")

    # Only a section, From 0:01 to 0:03: its row comes, the record keeps the
    # section and the file holds about those two seconds, not the whole video.
    card = open_import_dialog(driver, wait)
    part_link = link_server.url("part.mp4")
    card.find_element(By.CSS_SELECTOR, ".import-url-row input").send_keys(part_link)
    card.find_element(By.CSS_SELECTOR, ".import-section-toggle").click()
    fields = wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, ".import-section-pane input.import-tc-input")
                        if len(d.find_elements(By.CSS_SELECTOR, ".import-section-pane input.import-tc-input")) == 2
                        else None)
    fields[0].send_keys("0:01")
    fields[1].send_keys("0:03")
    driver.execute_async_script("requestAnimationFrame(() => requestAnimationFrame(arguments[0]))")
    screenshot(driver, "link-import-4-section")
    card.find_element(By.CSS_SELECTOR, ".import-url-row button.primary").click()
    wait.until(lambda d: not d.find_elements(By.CSS_SELECTOR, ".import-modal-card"))
    found = wait_for(lambda: imported_video(workspace, part_link), 120, "the section's folder")
    part, part_info = found
    assert part_info["download_section"] == {"start_secs": 1.0, "end_secs": 3.0}, part_info
    part_info_path = os.path.join(os.path.dirname(part), "info.json")
    wait_for(lambda: os.path.exists(part) and not pending_stages(read_json(part_info_path)), 300,
             "every stage of the section to be done")
    probe = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "json", part],
                           check=True, capture_output=True, text=True, timeout=60)
    part_secs = float(json.loads(probe.stdout)["format"]["duration"])
    whole = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "json", video],
                           check=True, capture_output=True, text=True, timeout=60)
    whole_secs = float(json.loads(whole.stdout)["format"]["duration"])
    assert 1.0 <= part_secs <= 3.6 < whole_secs, (part_secs, whole_secs)
    wait_for(lambda: pill_count(driver) == 0, 30, "the Importing pill to go after the section")
    screenshot(driver, "link-import-5-section-done")


@pytest.mark.model_server
def test_link_import_through_a_named_model_server(driver, backend, workspace, link_server, model_stand_in):
    walk = os.path.join(link_server.folder, "walk.mp4")
    probe = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "json", walk],
                           check=True, capture_output=True, text=True, timeout=60)
    seconds = float(json.loads(probe.stdout)["format"]["duration"])
    # The server's transcript: the spoken words laid evenly over the speech,
    # as whisper.cpp nests them in segments, in tokens to be joined.
    spoken = SPOKEN.split()
    step = (seconds - 1.2) / len(spoken)
    words = [[w, round(1.0 + i * step, 3), round(1.0 + (i + 0.8) * step, 3)] for i, w in enumerate(spoken)]
    model_stand_in.transcript(words, language="english", duration=seconds)
    model_stand_in.queue(speech=["segment_words"])
    # One topic, from "we walked" to "the city", where the built-in answer
    # would cut equal runs from the first word.
    first, last = spoken.index("walked") - 1, spoken.index("city")
    model_stand_in.queue(chat=[{"behaviour": "prose", "match": '"clip_topics"', "answer": {"topics": [
        {"first_words": " ".join(spoken[first:first + 4]), "last_words": " ".join(spoken[last - 3:last + 1])}]}}])
    # The title: reasoning first, and markup that must reach the page as text.
    title = "<b>River</b> walk & <i>lunch</i>"
    model_stand_in.queue(chat=[{"behaviour": "think", "match": "plain-text titles for videos", "answer": title}])

    wait = WebDriverWait(driver, 30)
    wait.until(EC.presence_of_element_located((By.CSS_SELECTOR, ".app .sidebar")))
    card = open_import_dialog(driver, wait)
    link = link_server.url("walk.mp4")
    card.find_element(By.CSS_SELECTOR, ".import-url-row input").send_keys(link)
    card.find_element(By.CSS_SELECTOR, ".import-url-row button.primary").click()
    video, _ = wait_for(lambda: imported_video(workspace, link), 120, "the imported video's folder")
    info_path = os.path.join(os.path.dirname(video), "info.json")
    wait_for(lambda: os.path.exists(video) and not pending_stages(read_json(info_path)), 300,
             "every stage to be done")
    wait_for(lambda: "Import finished" in driver.find_element(By.CSS_SELECTOR, ".content").text, 30,
             "the import finished banner")
    assert title in driver.find_element(By.CSS_SELECTOR, ".content").text
    assert not driver.find_elements(By.CSS_SELECTOR, ".content b, .content i")
    screenshot(driver, "link-import-6-model-server-done")

    transcript = transcript_of(video)
    # The server's words as they came, given sentences and capitals since it
    # wrote no punctuation of its own.
    assert [w["w"].lower().rstrip(".,?!") for w in transcript["words"]] == spoken, transcript["words"][:5]
    assert transcript["words"][0]["w"] == "The", transcript["words"][:5]
    assert [(w["s"], w["e"]) for w in transcript["words"][:2]] == [
        (round(words[0][1] * 1000), round(words[0][2] * 1000)), (round(words[1][1] * 1000), round(words[1][2] * 1000))]
    info = read_json(info_path)
    assert info["title"] == title, info["title"]
    clips = clips_of(workspace, info["uuid"])
    assert len(clips) == 1, clips
    clip, subs = clips[0]
    assert (clip["start_word"], clip["end_word"]) in ((first, last), (first, last + 1)), clip
    assert clip["start_ms"] <= round(words[first][1] * 1000) + 1, clip
    assert subs and subs["lines"], clip

    seen = model_stand_in.requests()
    speech = [r for r in seen if r["path"] == "/v1/audio/transcriptions"]
    assert len(speech) == 1 and speech[0]["fields"]["model"] == ["stand-in-whisper"], speech
    topics = [r for r in seen if r["path"] == "/v1/chat/completions"
              and (r["json"].get("response_format") or {}).get("json_schema", {}).get("name") == "clip_topics"]
    assert topics and topics[0]["json"]["model"] == "stand-in-chat", seen
    status = backend.get_json("/_control/models")["features"]
    assert status["chat"]["url"] == model_stand_in.url and status["transcription"]["last_failure"] is None, status
