"""Shared pieces of the import scenarios: a spoken test video, a home that
starts signed in on a workspace of its own, a loopback web server for links,
and readers of what an import leaves on disk."""

import functools
import glob
import hashlib
import http.server
import json
import os
import re
import shutil
import subprocess
import tempfile
import threading
import time
import uuid
import wave

from selenium.common.exceptions import StaleElementReferenceException

from conftest import bound

SUPPORT = os.path.join("Library", "Application Support", "Tessarvolde")

# Common words the recogniser hears well in flite's rms voice.
SPOKEN = ("the weather was good today so we walked to the park and we had lunch near the water "
          "after that we went home and read a book about the history of the city "
          "then we cooked dinner with our friends and talked about the long summer")


def made_once(out, recipe, make):
    """`out` as make(out) writes it. What comes out depends only on the
    recipe, so with TV_E2E_MEDIA_CACHE set (CTest sets it to a folder of the
    build) it is made once per build and copied from there afterwards, not
    made again by every scenario. Scenarios running side by side may keep the
    same recipe at once: each writes a file of its own and renames it into place."""
    cache = os.environ.get("TV_E2E_MEDIA_CACHE")
    if not cache:
        make(out)
        return out
    name = hashlib.sha256(json.dumps(recipe).encode()).hexdigest()[:24] + os.path.splitext(out)[1]
    kept = os.path.join(cache, name)
    if os.path.isfile(kept):
        shutil.copyfile(kept, out)
        return out
    make(out)
    os.makedirs(cache, exist_ok=True)
    tmp = f"{kept}.{os.getpid()}.tmp"
    shutil.copyfile(out, tmp)
    os.replace(tmp, kept)
    return out


def file_digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def make_speech_video(out, sentences=(SPOKEN,), pause_secs=1.2):
    """An H.264/AAC MP4: a second of silence, then each sentence in flite's rms
    voice with `pause_secs` of silence between them (long enough that the
    recogniser's utterances, and so the transcript's paragraphs, split there),
    or `pause_secs[i - 1]` before sentence i when it is a list."""
    return made_once(out, ["speech video", list(sentences), pause_secs],
                     lambda path: _make_speech_video(path, sentences, pause_secs))


def speech_starts(sentences, pause_secs):
    """Where each sentence of make_speech_video's starts, in seconds."""
    starts, at = [], 1.0
    with tempfile.TemporaryDirectory(prefix="tv-e2e-speech-") as tmp:
        for i, sentence in enumerate(sentences):
            at += 0 if i == 0 else _pause(pause_secs, i)
            starts.append(at)
            wav = os.path.join(tmp, "s.wav")
            subprocess.run(["flite", "-voice", "rms", "-t", sentence, "-o", wav], check=True, timeout=120)
            with wave.open(wav) as w:
                at += w.getnframes() / w.getframerate()
    return starts


def _pause(pause_secs, i):
    return pause_secs[i - 1] if isinstance(pause_secs, (list, tuple)) else pause_secs


def _make_speech_video(out, sentences, pause_secs):
    silence = ["-f", "lavfi", "-t", "{}", "-i", "anullsrc=r=16000:cl=mono"]
    with tempfile.TemporaryDirectory(prefix="tv-e2e-speech-") as tmp:
        # Input 0 is the picture; the audio inputs follow in the order they are heard.
        inputs = ["-f", "lavfi", "-i", "color=c=0x224466:size=320x240:rate=10"]
        audio = 0
        for i, sentence in enumerate(sentences):
            pause = 1 if i == 0 else _pause(pause_secs, i)
            inputs += [a.format(pause) for a in silence]
            wav = os.path.join(tmp, f"speech-{i}.wav")
            subprocess.run(["flite", "-voice", "rms", "-t", sentence, "-o", wav], check=True, timeout=120)
            inputs += ["-i", wav]
            audio += 2
        graph = "".join(f"[{n}]aresample=16000,aformat=channel_layouts=mono[p{n}];" for n in range(1, audio + 1))
        graph += "".join(f"[p{n}]" for n in range(1, audio + 1)) + f"concat=n={audio}:v=0:a=1[a]"
        subprocess.run(
            ["ffmpeg", "-v", "error", "-y", *inputs, "-filter_complex", graph,
             "-map", "0:v", "-map", "[a]", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
             "-c:a", "aac", "-shortest", "-movflags", "+faststart", out],
            check=True, timeout=120)
    return out


def _hardware_uuid():
    """The device UUID the application derives from the machine id."""
    for path in ("/etc/machine-id", "/var/lib/dbus/machine-id"):
        try:
            with open(path) as f:
                machine_id = f.readline().strip()
        except OSError:
            continue
        digest = list(hashlib.sha256(("tessarvolde-device-v1:" + machine_id).encode()).hexdigest()[:32])
        digest[12] = "8"
        digest[16] = "89ab"[int(digest[16], 16) & 3]
        h = "".join(digest)
        return f"{h[0:8]}-{h[8:12]}-{h[12:16]}-{h[16:20]}-{h[20:32]}"
    raise AssertionError("no machine id on this machine")


def write_json(path, value):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        json.dump(value, f)


def read_json(path):
    with open(path) as f:
        return json.load(f)


def signed_in_workspace(home, backend):
    """A session of this device and a current workspace, as a quit leaves them.
    Returns the workspace folder."""
    support = os.path.join(home, SUPPORT)
    made = backend.post_json("/_control/sessions",
                             {"email": "ana@example.org", "hardware_uuid": _hardware_uuid()})
    write_json(os.path.join(support, "tessarvolde-session.json"),
               {k: made[k] for k in ("device_token", "refresh_token", "email",
                                     "device_token_expires_at", "refresh_token_expires_at")})
    workspace = str(uuid.uuid4())
    folder = os.path.join(support, "workspaces", workspace)
    write_json(os.path.join(folder, "workspace.json"), {"name": "My workspace"})
    write_json(os.path.join(support, "user-preferences.json"), {"current_workspace": workspace})
    return folder


class _QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class LinkServer:
    """A loopback web server over one folder, for the links the scenarios import."""

    def __init__(self, folder):
        self.folder = folder
        handler = functools.partial(_QuietHandler, directory=folder)
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def url(self, name):
        return f"http://127.0.0.1:{self.httpd.server_address[1]}/{name}"

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


STAGES = ("downloading", "scenes", "faces", "transcribing", "clips", "clip_titles")


def pending_stages(info):
    return [s for s in STAGES if info.get("import_status", {}).get(s, {}).get("state", "pending") == "pending"]


def wait_for(predicate, timeout, what, step=0.25):
    deadline = time.monotonic() + bound(timeout)
    while time.monotonic() < deadline:
        try:
            value = predicate()
        except StaleElementReferenceException:
            # The page drew again between finding an element and reading it:
            # not an answer yet, ask again.
            value = None
        if value:
            return value
        time.sleep(step)
    raise AssertionError(f"timed out waiting for {what}")


def _core(word):
    return re.sub(r"[^a-z0-9']", "", word.lower())


def words_heard_in_order(expected, heard):
    """How many expected words appear in `heard` in the same order."""
    found, at = 0, 0
    heard = [_core(w) for w in heard]
    for w in (_core(w) for w in expected):
        try:
            at = heard.index(w, at) + 1
            found += 1
        except ValueError:
            continue
    return found


def transcript_of(video):
    """The video's transcript.json, wherever its metadata folder is."""
    found = glob.glob(os.path.join(os.path.dirname(video), "**", "transcript.json"), recursive=True)
    return read_json(found[0]) if found else None


def clips_of(workspace, video_uuid):
    """(clip.json, subtitles.json) of every clip made from the video."""
    out = []
    for clip_json in glob.glob(os.path.join(workspace, "**", "clip.json"), recursive=True):
        clip = read_json(clip_json)
        if clip.get("video_uuid") != video_uuid:
            continue
        subs = os.path.join(os.path.dirname(clip_json), "subtitles.json")
        out.append((clip, read_json(subs) if os.path.exists(subs) else None))
    return out


def check_import_results(workspace, video, video_uuid):
    """The transcript holds the spoken words after the silence, the video a
    title, and each clip's subtitles are transcript words inside its window."""
    transcript = transcript_of(video)
    assert transcript, "no transcript.json"
    words = transcript["words"]
    spoken = SPOKEN.split()
    assert words_heard_in_order(spoken, [w["w"] for w in words]) * 2 >= len(spoken), words
    assert words[0]["s"] >= 900, words[0]
    assert all(a["s"] <= b["s"] for a, b in zip(words, words[1:]))
    info = read_json(os.path.join(os.path.dirname(video), "info.json"))
    assert info.get("title"), info
    assert pending_stages(info) == [], info
    clips = clips_of(workspace, video_uuid)
    assert clips, "no clips"
    by_time = {(w["s"], w["e"]): w["w"] for w in words}
    for clip, subs in clips:
        assert subs and subs["lines"], clip
        for line in subs["lines"]:
            for w in line["words"]:
                assert clip["start_ms"] <= w["start_ms"] and w["end_ms"] <= clip["end_ms"], (clip, w)
                assert by_time.get((w["start_ms"], w["end_ms"])) is not None, w
    return transcript, info, clips
