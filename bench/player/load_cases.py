"""The loads app_playback_bench.py plays under: busy threads of the bench's
own on every core it may run on, and work of the application itself (two
exports of another clip rendered and a video imported, started in the
window before the span)."""

import json
import os
import shutil
import subprocess
import sys
import time

from selenium.common.exceptions import StaleElementReferenceException
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

from conftest import queue_file_dialog_answers  # noqa: E402
from import_support import pending_stages  # noqa: E402
from test_clips import clip_card  # noqa: E402
from test_sidebar import row  # noqa: E402

BUSY_PER_CORE = 2
RENDER_TITLE = "Render source"
RENDER_CLIP = "Render clip"
RENDER_FORMATS = ("16:9 horizontal", "9:16 vertical")
IMPORT_SECONDS = 20
WORK_LIMIT = 240  # seconds a round of work may take before the bench gives up on it


class BusyLoad:
    """Two spinning processes a core on the cores the bench may use (its
    taskset), at normal priority, each pinned to its core."""

    def __init__(self):
        self.procs = []

    def start(self):
        for cpu in sorted(os.sched_getaffinity(0)):
            for _ in range(BUSY_PER_CORE):
                self.procs.append(subprocess.Popen(
                    [sys.executable, "-c", "while True: pass"], stdin=subprocess.DEVNULL,
                    preexec_fn=lambda cpu=cpu: os.sched_setaffinity(0, {cpu})))

    def stop(self):
        for p in self.procs:
            p.kill()
        for p in self.procs:
            p.wait()
        self.procs = []


def place_render_source(workspace, place_video, place_clip):
    """A second video (older, so the bench's stays the newest) with a short
    clip over it: what the work renders."""
    video = place_video(workspace, title=RENDER_TITLE, imported_at=1_600_000_000, seconds=10)
    return place_clip(video, start_ms=1000, end_ms=7000, title=RENDER_CLIP)


def make_import_source(folder):
    """A 1080p video without sound: its import runs the scene and face
    analysis and makes the cover, and asks nothing (no words to hear)."""
    path = os.path.join(folder, "import-source.mp4")
    if not os.path.exists(path):
        subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                        f"testsrc2=size=1920x1080:rate=30:duration={IMPORT_SECONDS}", "-c:v", "libx264",
                        "-preset", "veryfast", "-pix_fmt", "yuv420p", path], check=True, timeout=600)
    return path


def text(e):
    return (e.get_attribute("textContent") or "").strip()


def share_row(driver, title):
    return [r for r in driver.find_elements(By.CSS_SELECTOR, ".share-row")
            if text(r.find_element(By.CSS_SELECTOR, ".share-row-title")) == title][0]


def found(driver, look):
    """What `look(driver)` finds once the page has it: a row re-drawn after
    a click is briefly missing or stale."""
    return WebDriverWait(driver, 60, poll_frequency=0.2,
                         ignored_exceptions=(IndexError, StaleElementReferenceException)).until(look)


def render_button(driver, title):
    return [b for b in share_row(driver, title).find_elements(By.CSS_SELECTOR, "button")
            if text(b) in ("Render", "Re-render")][0]


class AppWork:
    """One round of the application's own work: both exports of the render
    clip started from its share step, then a fresh copy of the import source
    imported through the import dialog. done() tells when all of it ended,
    durations() how long each part took from its start."""

    def __init__(self, driver, app_env, workspace, clip_folder, source, folder):
        self.driver, self.app_env, self.workspace = driver, app_env, workspace
        self.clip_folder, self.source, self.folder = clip_folder, source, folder
        self.rounds = 0

    def exports(self):
        try:
            with open(os.path.join(self.clip_folder, "exports.json")) as f:
                return json.load(f)["exports"]
        except (OSError, ValueError, KeyError):
            return []

    def start(self):
        d, wait = self.driver, WebDriverWait(self.driver, 60)
        self.rounds += 1
        row(d, "Clips").click()
        wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, ".scene-grid .clip-card-title"))
        found(d, lambda d: clip_card(d, RENDER_CLIP)).find_element(By.CSS_SELECTOR, ".clip-card-title").click()
        wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, ".editor-root .editor-nav-item"))
        found(d, lambda d: [b for b in d.find_elements(By.CSS_SELECTOR, ".editor-nav-item")
                            if text(b.find_element(By.CSS_SELECTOR, ".editor-nav-label")) == "Download & Share"][0]).click()
        wait.until(lambda d: len(d.find_elements(By.CSS_SELECTOR, ".share-row")) == 3)
        self.exports_before = len(self.exports())
        self.started = {}
        for title in RENDER_FORMATS:
            found(d, lambda d: render_button(d, title)).click()
            self.started[title] = time.monotonic()
        # A new name each round: the same file again would count as imported already.
        copy = os.path.join(self.folder, f"import-{self.rounds}.mp4")
        shutil.copyfile(self.source, copy)
        self.videos_before = set(os.listdir(os.path.join(self.workspace, "original-videos")))
        d.execute_script("window.webkit.messageHandlers.tv.postMessage("
                         "JSON.stringify({kind: 'automation_open_import'}))")
        wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, ".confirm-backdrop .import-modal-card"))
        queue_file_dialog_answers(self.app_env, copy)
        found(d, lambda d: [b for b in d.find_elements(By.CSS_SELECTOR, ".import-modal-card button")
                            if b.text == "Choose file…"][0]).click()
        self.started["import"] = time.monotonic()
        self.ended = {}
        WebDriverWait(d, WORK_LIMIT, poll_frequency=0.2).until(
            lambda d: not d.find_elements(By.CSS_SELECTOR, ".import-modal-card"))

    def poll(self):
        now = time.monotonic()
        done = len(self.exports()) - self.exports_before
        # Exports are recorded as they end; which format ended first matters not.
        for title in RENDER_FORMATS[:max(0, done)]:
            self.ended.setdefault(title, now)
        if "import" not in self.ended and self.import_finished():
            self.ended["import"] = now
        return len(self.ended) == len(self.started)

    def import_finished(self):
        folder = os.path.join(self.workspace, "original-videos")
        for vid in set(os.listdir(folder)) - self.videos_before:
            try:
                with open(os.path.join(folder, vid, "info.json")) as f:
                    return not pending_stages(json.load(f))
            except (OSError, ValueError):
                return False
        return False

    def wait_done(self, limit=WORK_LIMIT):
        deadline = time.monotonic() + limit
        while not self.poll() and time.monotonic() < deadline:
            time.sleep(0.25)

    def durations(self):
        """Seconds from each part's start to its end (None: not ended)."""
        return {k: (self.ended[k] - t if k in self.ended else None) for k, t in self.started.items()}


def work_text(durations):
    def secs(v):
        return "unfinished" if v is None else f"{v:.1f} s"
    return ", ".join(f"{k} {secs(v)}" for k, v in durations.items())


