"""Local import through the import dialog, signed in against the local
backend: the automation seam answers the native file dialog, a cancelled pick
keeps the dialog open, a text file or an empty file named like a video fails
with a message and leaves nothing behind, a video with speech lands in the library with its
record and cover and opens, and a picture and an audio file land in their
libraries with their sidecars; a video without speech brings up the
language question, answered with "No spoken word in this video"; a video
without any sound stream finishes its import without a transcript, the
stages that need words skipped with the reason. The video
with speech holds three unrelated passages, spoken as people talk: some
pauses between sentences longer than those between passages. The clips its
import makes from the built-in recogniser's words each begin within a
sentence of a passage's start and keep to that passage, and none ends while
the voice still sounds."""

import array
import glob
import json
import math
import os
import re
import subprocess

from selenium.common.exceptions import StaleElementReferenceException
from selenium.webdriver.common.by import By
from selenium.webdriver.support import expected_conditions as EC
from selenium.webdriver.support.ui import WebDriverWait

from conftest import file_dialog_answers_left, queue_file_dialog_answers
from conftest import screenshot as raw_screenshot
from import_support import (clips_of, make_speech_video, pending_stages, read_json, speech_starts, transcript_of,
                            wait_for)
from test_main_window import sign_in

SUPPORT = os.path.join("Library", "Application Support", "Tessarvolde")
UUID = r"[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"


def screenshot(driver, name):
    # A patch just applied is in the page but may not be painted yet: two
    # animation frames later it is.
    driver.execute_async_script("var done = arguments[arguments.length - 1];"
                                "requestAnimationFrame(() => requestAnimationFrame(() => done()));")
    return raw_screenshot(driver, name)


def ffmpeg(*args):
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", *args], check=True, timeout=120)


# Three passages on unrelated subjects in common words, each about half a
# minute in flite's voice: the fewest that put a passage between two others,
# which a clip must neither run into nor out of. Each more is another half
# minute of recognition for the scenario.
PASSAGES = (
    "My garden is full of tomatoes and green beans this summer. Every morning I water the garden before "
    "the sun gets hot. The tomatoes grow tall, so I tie them to wooden sticks. The beans climb up a fence "
    "at the back of the garden. I pull the weeds by hand and keep the soil soft. In August the tomatoes "
    "turn red and the beans are ready. We pick them every day and cook them for dinner. A small garden "
    "can feed a whole family all summer.",
    "The old train station in our town opened more than one hundred years ago. Every hour a train comes "
    "in from the city with people going to work. The station has a big clock and a long wooden platform. "
    "When the train stops, the doors open and the passengers step down. The driver checks the signal "
    "before the train leaves again. Some trains carry coal and steel instead of people. My grandfather "
    "worked at the station and knew every train by its sound. Children still love to wave at the trains "
    "from the bridge.",
    "The fishing boats leave the harbor before the sun comes up. Each boat carries a crew of four and a "
    "large net. Out on the ocean the water is cold and the waves are high. The fishermen drop the net and "
    "wait for the fish to swim in. When the net is full they pull it up with a machine. The fish go into "
    "boxes filled with ice. In the afternoon the boats come back to the harbor to sell the fish. The best "
    "fish are sold at the market by the water.",
)


# The passages' sentences, each said alone, and the pauses before the second
# and later ones: 0.35-0.65 s between sentences, and 0.6 and 0.7 s between
# passages, so that a pause alone does not tell where a passage starts.
SENTENCES = [s if s.endswith(".") else s + "." for p in PASSAGES for s in p.split(". ")]
FIRSTS = [sum(len(p.split(". ")) for p in PASSAGES[:k]) for k in range(len(PASSAGES))]
SENTENCE_PAUSES = (0.35, 0.65, 0.5, 0.6, 0.45, 0.55, 0.4)
PAUSES = [(0.6, 0.7)[FIRSTS.index(i) - 1] if i in FIRSTS else SENTENCE_PAUSES[i % len(SENTENCE_PAUSES)]
          for i in range(1, len(SENTENCES))]


def make_media(folder):
    """A video with speech, a picture and an audio file, with the names a
    user's files have (a space, upper-case extensions)."""
    speech = os.path.join(folder, "speech.wav")
    subprocess.run(["espeak-ng", "-w", speech, "Welcome to the show. Today we talk about gardens."],
                   check=True, timeout=60)
    video = make_speech_video(os.path.join(folder, "Garden talk.mp4"), SENTENCES, pause_secs=PAUSES)
    picture = os.path.join(folder, "photo.PNG")
    ffmpeg("-f", "lavfi", "-i", "testsrc2=size=1200x600", "-frames:v", "1", "-f", "image2", "-c:v", "png",
           picture)
    audio = os.path.join(folder, "Interview.M4A")
    ffmpeg("-i", speech, "-c:a", "aac", "-f", "ipod", audio)
    return video, picture, audio


def check_clips_follow_passages(ws, uid):
    """Passages start at the first word heard from their first sentence's
    start on. Each clip starts within a sentence's words of a passage's
    start, and no more than that many of its words lie outside that passage."""
    words = transcript_of(os.path.join(ws, "original-videos", uid, uid + ".mp4"))["words"]
    times = speech_starts(SENTENCES, PAUSES)
    starts = [next(i for i, w in enumerate(words) if w["s"] >= times[f] * 1000 - 250) for f in FIRSTS]
    starts.append(len(words))
    sentence = max(len(s.split()) for s in SENTENCES)
    clips = sorted((clip for clip, _ in clips_of(ws, uid)), key=lambda c: c["start_word"])
    assert clips, "no clips"
    for clip in clips:
        first, last = clip["start_word"], clip["end_word"]
        passage = min(range(len(PASSAGES)), key=lambda p: abs(starts[p] - first))
        assert abs(starts[passage] - first) <= sentence, (clip, starts)
        inside = max(0, min(last + 1, starts[passage + 1]) - max(first, starts[passage]))
        assert (last + 1 - first) - inside <= sentence, (clip, starts)
    return clips, starts


def frame_levels(video):
    """The video's sound in 20 ms frames, each frame's level in dB of full
    scale, and the noise floor: the level the quietest tenth of the frames
    stay under, no lower than -70 dB (the encoder's near-silence)."""
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", video, "-vn", "-ac", "1", "-ar", "16000", "-f", "s16le",
                          "-"], check=True, timeout=120, capture_output=True).stdout
    samples = array.array("h", raw[:len(raw) // 2 * 2])
    levels = []
    for at in range(0, len(samples) - 319, 320):
        power = sum(x * x for x in samples[at:at + 320]) / 320
        levels.append(10 * math.log10(power / 32768 ** 2) if power > 0 else -100.0)
    return levels, max(-70.0, sorted(levels)[len(levels) // 10])


def check_clips_end_after_the_voice(ws, uid):
    """No clip ends while the voice sounds: no 20 ms frame 12 dB over the
    noise floor within 150 ms after its end, unless the next word starts
    there."""
    video = os.path.join(ws, "original-videos", uid, uid + ".mp4")
    words = transcript_of(video)["words"]
    levels, floor = frame_levels(video)
    for clip, _ in clips_of(ws, uid):
        end = clip["end_ms"]
        following = words[clip["end_word"] + 1]["s"] if clip["end_word"] + 1 < len(words) else None
        if following is not None and following < end + 150:
            continue
        loud = [f * 20 for f in range(end // 20, min(len(levels), (end + 150) // 20 + 1))
                if f * 20 + 20 > end and f * 20 < end + 150 and levels[f] > floor + 12]
        assert not loud, (clip["end_ms"], words[clip["end_word"]], loud, floor)


def check_clip_titles(ws, uid):
    words = transcript_of(os.path.join(ws, "original-videos", uid, uid + ".mp4"))["words"]
    clips = [clip for clip, _ in clips_of(ws, uid)]
    titles = [clip.get("title") or "" for clip in clips]
    print("clip titles:", titles)
    assert all(titles) and len(set(t.lower() for t in titles)) == len(titles), titles
    for clip, title in zip(clips, titles):
        assert len(title) <= 60 and len(title.split()) <= 8, title
        opening = " ".join(w["w"] for w in words[clip["start_word"]:clip["start_word"] + 5])
        assert title.lower() != opening.lower(), (title, opening)


def workspace(home):
    with open(os.path.join(home, SUPPORT, "user-preferences.json")) as f:
        return os.path.join(home, SUPPORT, "workspaces", json.load(f)["current_workspace"])


def open_import_dialog(driver, wait):
    # No control opens the dialog yet: the automation-only page message does.
    driver.execute_script("window.webkit.messageHandlers.tv.postMessage("
                          "JSON.stringify({kind: 'automation_open_import'}))")
    wait.until(EC.presence_of_element_located((By.CSS_SELECTOR, ".confirm-backdrop .import-modal-card")))


def choose_file(driver):
    [b for b in driver.find_elements(By.CSS_SELECTOR, ".import-modal-card button")
     if b.text == "Choose file…"][0].click()


def dialog_closed(driver):
    # The card can go between the driver finding it and handing it back: that
    # counts as not closed yet, and the next poll sees it gone.
    try:
        return not driver.find_elements(By.CSS_SELECTOR, ".import-modal-card")
    except StaleElementReferenceException:
        return False


def import_through_dialog(driver, wait, app_env, picked, opened=False):
    """Picks `picked` in the import dialog (opening it first unless `opened`)
    and waits for the dialog to close, which it does once the import ended."""
    if not opened:
        open_import_dialog(driver, wait)
    queue_file_dialog_answers(app_env, picked)
    choose_file(driver)
    wait.until(dialog_closed)


def test_local_import(driver, backend, app_env, home, tmp_path):
    wait = WebDriverWait(driver, 60)
    video, picture, audio = make_media(str(tmp_path))
    sign_in(driver, backend, app_env, wait)
    wait.until(EC.presence_of_element_located((By.CSS_SELECTOR, ".app .content.pane-today")))
    ws = workspace(home)

    open_import_dialog(driver, wait)
    card = driver.find_element(By.CSS_SELECTOR, ".import-modal-card")
    assert "Pick a video, image, or audio file from your computer" in card.text
    screenshot(driver, "local-import-1-dialog")

    # A cancelled pick leaves the dialog as it was.
    queue_file_dialog_answers(app_env, None)
    choose_file(driver)
    wait.until(lambda d: file_dialog_answers_left(app_env) == [])
    assert not dialog_closed(driver)

    # A text file named like a video, and an empty one: each fails with a
    # message, as a bad link does, and leaves nothing in the library.
    notes = os.path.join(str(tmp_path), "notes.mp4")
    with open(notes, "w") as f:
        f.write("these are my notes, not a video\n")
    empty = os.path.join(str(tmp_path), "empty.mp4")
    open(empty, "w").close()
    for picked, why in ((notes, "holds no video that can be played."),
                        (empty, "is empty: there is no video in it.")):
        import_through_dialog(driver, wait, app_env, picked, opened=picked == notes)
        wait.until(EC.text_to_be_present_in_element((By.CSS_SELECTOR, ".confirm-card .confirm-title"),
                                                    "Import failed"))
        message = driver.find_element(By.CSS_SELECTOR, ".confirm-card .confirm-message").text
        assert message == "\u201c" + os.path.basename(picked) + "\u201d " + why, message
        if picked == notes:
            screenshot(driver, "local-import-2a-not-a-video")
        [b for b in driver.find_elements(By.CSS_SELECTOR, ".confirm-card .confirm-actions button")
         if b.text == "OK"][0].click()
        wait.until(lambda d: not d.find_elements(By.CSS_SELECTOR, ".confirm-card"))
        assert glob.glob(os.path.join(ws, "original-videos", "*")) == []
        assert not driver.find_elements(By.CSS_SELECTOR, ".import-task")

    # The video: its own folder, the copy under the folder's name with the
    # extension as written, the record and a cover; it opens on the Imports view.
    import_through_dialog(driver, wait, app_env, video)
    folders = glob.glob(os.path.join(ws, "original-videos", "*"))
    assert len(folders) == 1 and re.fullmatch(UUID, os.path.basename(folders[0])), folders
    folder = folders[0]
    uid = os.path.basename(folder)
    copy = os.path.join(folder, uid + ".mp4")
    with open(video, "rb") as a, open(copy, "rb") as b:
        assert a.read() == b.read()
    with open(os.path.join(folder, "info.json")) as f:
        info = json.load(f)
    assert info["uuid"] == uid and info["original_filename"] == "Garden talk.mp4"
    assert info["ext"] == "mp4" and info["video_bytes"] == os.path.getsize(video)
    assert info["import_status"]["downloading"]["state"] == "done"
    assert glob.glob(os.path.join(folder, uid + "-cover.*")), os.listdir(folder)
    wait.until(EC.presence_of_element_located((By.CSS_SELECTOR, ".app .content.pane-imports")))
    screenshot(driver, "local-import-2-video-opened")

    # The picture: copied under a new name with its sidecar and a thumbnail.
    import_through_dialog(driver, wait, app_env, picture)
    images = os.listdir(os.path.join(ws, "images"))
    pictures = [n for n in images if re.fullmatch(UUID + r"\.png", n)]
    assert len(pictures) == 1, images
    stem = pictures[0][:-4]
    assert stem + ".json" in images, images
    assert any(n.endswith(".webp") for n in images) or glob.glob(
        os.path.join(ws, "images", "**", "*.webp"), recursive=True), images

    # The audio file: its extension lower-cased, the sidecar titled after it.
    import_through_dialog(driver, wait, app_env, audio)
    audios = os.listdir(os.path.join(ws, "audios"))
    songs = [n for n in audios if re.fullmatch(UUID + r"\.m4a", n)]
    assert len(songs) == 1, audios
    with open(os.path.join(ws, "audios", songs[0][:-4] + ".json")) as f:
        sidecar = json.load(f)
    assert sidecar["title"] == "Interview" and list(sidecar) == ["title", "description", "tags", "imported_at"]
    # Neither the picture nor the audio file became the open video.
    assert driver.find_elements(By.CSS_SELECTOR, ".app .content.pane-imports")
    assert len(glob.glob(os.path.join(ws, "original-videos", "*"))) == 1
    screenshot(driver, "local-import-3-after-picture-and-audio")

    # A video without speech: once its transcription finds no spoken word the
    # language question comes up; "No spoken word in this video" swaps the
    # language list for "Skip transcription", which ends the question.
    silent = os.path.join(str(tmp_path), "Silent walk.mp4")
    ffmpeg("-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25", "-f", "lavfi", "-i",
           "anullsrc=r=44100:cl=mono", "-t", "3", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac",
           silent)
    import_through_dialog(driver, wait, app_env, silent)
    # Its transcription waits behind the spoken video's (three passages, a
    # few minutes of recognition on a loaded two-core machine).
    slow = WebDriverWait(driver, 280)
    slow.until(EC.text_to_be_present_in_element((By.CSS_SELECTOR, ".confirm-card .confirm-title"),
                                                "Which language?"))
    message = driver.find_element(By.CSS_SELECTOR, ".confirm-card .confirm-message").text
    assert "Silent walk.mp4" in message, message
    assert driver.find_elements(By.CSS_SELECTOR, ".confirm-card .dd-trigger")
    screenshot(driver, "local-import-4-language-question")
    actions_at = driver.find_element(By.CSS_SELECTOR, ".confirm-card .confirm-actions").location
    driver.find_element(By.CSS_SELECTOR, "label[for='no-speech-cb']").click()
    wait.until(lambda d: not d.find_element(By.CSS_SELECTOR, ".confirm-card .dd-trigger").is_displayed())
    buttons = [b.text for b in driver.find_elements(By.CSS_SELECTOR, ".confirm-card .confirm-actions button")]
    assert buttons == ["Later", "Skip transcription"], buttons
    # The hidden list keeps its room: the buttons stay under the pointer.
    assert driver.find_element(By.CSS_SELECTOR, ".confirm-card .confirm-actions").location == actions_at
    screenshot(driver, "local-import-5-no-spoken-word")
    [b for b in driver.find_elements(By.CSS_SELECTOR, ".confirm-card .confirm-actions button")
     if b.text == "Skip transcription"][0].click()
    wait.until(lambda d: not d.find_elements(By.CSS_SELECTOR, ".confirm-card"))
    silent_folder = [f for f in glob.glob(os.path.join(ws, "original-videos", "*")) if f != folder][0]
    transcript = os.path.join(silent_folder, "metadata", "transcript.json")
    wait.until(lambda d: os.path.exists(transcript))
    with open(transcript) as f:
        assert json.load(f)["words"] == []

    # The video with speech, transcribed meanwhile: its clips follow the
    # passages.
    info_path = os.path.join(folder, "info.json")
    wait_for(lambda: not {"transcribing", "clips"} & set(pending_stages(read_json(info_path))), 240,
             "the spoken video's clips")
    clips, starts = check_clips_follow_passages(ws, uid)
    print(f"passages from words {starts[:-1]} of {starts[-1]}; clips at",
          [(c["start_word"], c["end_word"], c["start_ms"], c["end_ms"]) for c in clips])
    check_clips_end_after_the_voice(ws, uid)
    # Their titles say what each is about, from its keyphrases: short, each
    # its own, and not the clip's opening words.
    wait_for(lambda: "clip_titles" not in pending_stages(read_json(info_path)), 120, "the clips' titles")
    check_clip_titles(ws, uid)

    # A video without any sound stream: nothing to hear, so no question and
    # no transcript; the stages that need words are skipped with the reason,
    # and the video reaches the library.
    mute = os.path.join(str(tmp_path), "No sound.mp4")
    ffmpeg("-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25", "-t", "2", "-c:v", "libx264",
           "-pix_fmt", "yuv420p", "-an", mute)
    known = set(glob.glob(os.path.join(ws, "original-videos", "*")))
    import_through_dialog(driver, wait, app_env, mute)
    mute_folder = (set(glob.glob(os.path.join(ws, "original-videos", "*"))) - known).pop()
    reason = "No sound in this video: imported without a transcript."

    def finished(_):
        try:
            with open(os.path.join(mute_folder, "info.json")) as f:
                stages = json.load(f)["import_status"]
        except (OSError, ValueError):
            return False
        return all(s["state"] != "pending" for s in stages.values())
    WebDriverWait(driver, 180).until(finished)
    with open(os.path.join(mute_folder, "info.json")) as f:
        stages = json.load(f)["import_status"]
    for stage in ("transcribing", "clips", "clip_titles"):
        assert stages[stage] == {"state": "skipped", "reason": reason}, stages
    assert not os.path.exists(os.path.join(mute_folder, "metadata", "transcript.json"))
    assert not driver.find_elements(By.CSS_SELECTOR, ".confirm-card")
