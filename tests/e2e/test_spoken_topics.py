"""A talk of three unrelated topics, imported through the import dialog and
transcribed by the built-in recogniser, with less than a second between
topics and a short pause between sentences: the transcript is written as
sentences, every automatic clip starts and ends at a sentence bound inside
one topic, and the chapters the Metadata view generates fall within two
seconds of the topic starts."""

import array
import json
import os
import subprocess
import tempfile
import wave

from selenium.webdriver.common.by import By
from selenium.webdriver.support import expected_conditions as EC
from selenium.webdriver.support.ui import WebDriverWait

from import_support import clips_of, made_once, pending_stages, read_json, transcript_of, wait_for
from test_library import painted
from test_local_import import PASSAGES, import_through_dialog, workspace
from test_main_window import sign_in
from test_metadata import button, card_titled, open_metadata_view

SENTENCE_PAUSE_S = 0.35
TOPIC_PAUSE_S = 0.8
LEAD_S = 1.0
RATE = 16000
# Three topics are the fewest that still put a chapter past the first at more
# than one topic start: the import scenario's three passages.
TOPICS = PASSAGES


def sentences_of(passage):
    return [s if s.endswith(".") else s + "." for s in passage.split(". ")]


def _first_sound(samples):
    """Index of the first sample where the RMS of the 20 ms ending there
    passes -45 dBFS (as ffmpeg's silenceremove detects the end of silence)."""
    window = RATE // 50
    floor = (10 ** (-45 / 20) * 32768) ** 2 * window
    power, squares = 0, [0] * window
    for i, x in enumerate(samples):
        power += x * x - squares[i % window]
        squares[i % window] = x * x
        if power > floor:
            return i
    return len(samples)


def trimmed(wav):
    """The 16-bit mono samples of flite's wav without the silence before and
    after the sentence, as bytes. Here rather than by an ffmpeg per sentence:
    the same samples, without starting a program two dozen times."""
    with wave.open(wav) as w:
        assert (w.getframerate(), w.getnchannels(), w.getsampwidth()) == (RATE, 1, 2), w.getparams()
        samples = array.array("h", w.readframes(w.getnframes()))
    start = _first_sound(samples)
    end = len(samples) - _first_sound(samples[::-1])
    return samples[start:end].tobytes() if start < end else b""


def _make_talk(out, times_out):
    """Each sentence in flite's rms voice with its silence trimmed, the
    pauses ours; the sentences' start and end times written beside."""
    with tempfile.TemporaryDirectory(prefix="tv-e2e-talk-") as tmp:
        pcm = bytearray(int(LEAD_S * RATE) * 2)
        times = []
        for t, passage in enumerate(TOPICS):
            for k, sentence in enumerate(sentences_of(passage)):
                if t or k:
                    pause = SENTENCE_PAUSE_S if k else TOPIC_PAUSE_S
                    pcm += bytes(int(pause * RATE) * 2)
                wav = os.path.join(tmp, "s.wav")
                subprocess.run(["flite", "-voice", "rms", "-t", sentence, "-o", wav], check=True, timeout=120)
                raw = trimmed(wav)
                start = len(pcm) / 2 / RATE
                pcm += raw
                times.append({"topic": t, "start": start, "end": len(pcm) / 2 / RATE})
        pcm += bytes(RATE * 2)
        raw_path = os.path.join(tmp, "talk.raw")
        with open(raw_path, "wb") as f:
            f.write(pcm)
        subprocess.run(
            ["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "color=c=0x224466:size=320x240:rate=10",
             "-f", "s16le", "-ar", str(RATE), "-ac", "1", "-i", raw_path, "-map", "0:v", "-map", "1:a",
             "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest",
             "-movflags", "+faststart", out], check=True, timeout=120)
    with open(times_out, "w") as f:
        json.dump(times, f)


def make_talk(folder):
    video = os.path.join(folder, "Three topics.mp4")
    times = os.path.join(folder, "three-topics.json")
    recipe = ["spoken topics", list(TOPICS), SENTENCE_PAUSE_S, TOPIC_PAUSE_S, "trimmed at both ends"]
    # One synthesis writes both files: where the times were not kept either,
    # the video the times were made with is the one to keep, not made again.
    synthesised = []

    def make_times(out):
        _make_talk(video, out)
        synthesised.append(video)

    made_once(times, recipe + ["times"], make_times)
    made_once(video, recipe, lambda out: synthesised or _make_talk(out, times))
    return video, read_json(times)


def ends_sentence(word):
    return word["w"].endswith((".", "?", "!"))


def check_clips(words, clips, sentences):
    """Each clip begins after a sentence end and ends on one, within 0.6 s of
    a spoken sentence's bounds, and keeps to one topic (no junction crossed
    by more than two seconds)."""
    topics = {}
    for s in sentences:
        first, last = topics.get(s["topic"], (s["start"], s["end"]))
        topics[s["topic"]] = (min(first, s["start"]), max(last, s["end"]))
    assert clips, "no clips"
    for clip in clips:
        a, b = clip["start_word"], clip["end_word"]
        assert a == 0 or ends_sentence(words[a - 1]), (clip, words[a - 1])
        assert ends_sentence(words[b]), (clip, words[b])
        start, end = clip["start_ms"] / 1000, clip["end_ms"] / 1000
        assert any(abs(s["start"] - start) <= 0.6 for s in sentences), (start, clip)
        assert any(abs(s["end"] - end) <= 0.6 for s in sentences), (end, clip)
        assert any(first - 2 <= start and end <= last + 2 for first, last in topics.values()), (clip, topics)
    return [first for first, _ in sorted(topics.values())]


def seconds(stamp):
    out = 0
    for part in stamp.split(":"):
        out = out * 60 + int(part)
    return out


def test_spoken_topics(driver, backend, app_env, home, tmp_path):
    wait = WebDriverWait(driver, 60)
    video, sentences = make_talk(str(tmp_path))
    driver.set_window_size(1500, 950)
    sign_in(driver, backend, app_env, wait)
    wait.until(EC.presence_of_element_located((By.CSS_SELECTOR, ".app .content.pane-today")))
    ws = workspace(home)

    import_through_dialog(driver, wait, app_env, video)
    folder = [os.path.join(ws, "original-videos", d) for d in os.listdir(os.path.join(ws, "original-videos"))][0]
    uid = os.path.basename(folder)
    info_path = os.path.join(folder, "info.json")
    wait_for(lambda: not {"transcribing", "clips"} & set(pending_stages(read_json(info_path))), 280,
             "the talk's clips")

    transcript = transcript_of(os.path.join(folder, uid + ".mp4"))
    words = transcript["words"]
    # Written as sentences, paragraphs whole sentences.
    assert words[0]["w"][0].isupper() and ends_sentence(words[-1]), transcript["text"][:200]
    assert sum(ends_sentence(w) for w in words) >= len(sentences) * 3 // 4, transcript["text"]
    assert all(p["text"].endswith((".", "?")) for p in transcript["paragraphs"]), transcript["paragraphs"]
    clips = sorted((clip for clip, _ in clips_of(ws, uid)), key=lambda c: c["start_word"])
    print("clips:", [(c["start_ms"], c["end_ms"]) for c in clips])
    topic_starts = check_clips(words, clips, sentences)

    # Chapters from the built-in answer, through the Metadata view.
    open_metadata_view(driver, wait)
    wait.until(lambda d: any(t.get_attribute("textContent") == "Chapters"
                             for t in d.find_elements(By.CSS_SELECTOR, ".metadata-pane .metadata-card-title")))
    button(card_titled(driver, "Chapters"), "Regenerate").click()
    stamps = WebDriverWait(driver, 120).until(
        lambda d: [b.get_attribute("textContent")
                   for b in card_titled(d, "Chapters").find_elements(By.CSS_SELECTOR, ".chapter-ts")])
    painted(driver, "spoken-topics-chapters")
    times = [seconds(s) for s in stamps]
    print("chapters at", stamps, "topics at", [round(t, 1) for t in topic_starts])
    assert len(times) == len(topic_starts), (stamps, topic_starts)
    # The first chapter opens the video; each other one is at a topic start
    # (a whole-second stamp, so within 2 s of the start as spoken).
    for at, topic in zip(times[1:], topic_starts[1:]):
        assert abs(at - topic) <= 2, (stamps, topic_starts)
