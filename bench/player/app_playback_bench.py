"""Whole application while a video plays on the library player's stage,
against mpv playing the same file in a window of the stage's size: CPU of the
program's process and of its WebKit processes over the same span of play
(per second of it), split by process, with the positions at both ends and
PSS. A 60 s
1080p30 H.264 + AAC video with a transcript over its length (so the
transcript's highlight moves while it plays) is placed as a finished import.
Spans alternate ours, mpv, mpv, ours, so neither always meets the quieter
machine. mpv: --vo=x11 --hwdec=no --ao=null, the output it picks by itself
here; ours has no sound device either under the e2e display. Frames: ours
from the program's lines (pictures the window painted; dropped: pictures the
present loop moved past unpainted and pictures handed to the window that it
never painted), mpv's from its own counters; CPU per presented frame for
both.

Besides the application's own page, the floor: the least page a player must
show, laid over it in the same window with the video playing under the same
stage (floor_page.js says what each case changes), so what the web engine
costs here for a clock, a seek fill and a scrollable list is measured in the
same run. Each case's span is followed by one of mpv's, and the second round
takes the cases in the reverse order, mpv's span first. The web processes are
also split by thread, the page's changes (its DOM mutations and the steps of
its panels' scrolls) a second are counted with the most frequent and with the
frames of the page they fall in (each a composite of the whole window here),
and the screen is grabbed at each span's end (OUT_FOLDER/screen-CASE-N.png) to compare
looks.

Options (environment):
  APP_BENCH_PAGES   cases, comma-separated (default app,hidden,blank,clock,fill,
                    list,list-still,list-clipped; also app-fill-still,
                    app-list-clipped, app-fill-flat and editor)
  APP_BENCH_SPAN    seconds of play per span (default 25)
  APP_BENCH_ROUNDS  rounds (default 2)
  APP_BENCH_LOADS   what the machine does meanwhile, comma-separated (default
                    quiet): quiet (nothing), busy (two spinning processes a
                    core on the cores the bench may use, at normal priority)
                    and work (the program itself renders two exports of
                    another clip and imports a video, started just before
                    the span; the span lasts until that work ends, up to
                    WORK_SPAN_LIMIT s, and each round also times the same
                    work with nothing playing). Under a load only the app
                    page is played; each span's load average is in the table.
  APP_BENCH_PERF    1: record a call-graph profile of the program's process
                    and its web processes during each of our spans, into
                    OUT_FOLDER/perf-CASE-N.data (the CPU figures then include
                    the profiler's cost)

  tests/e2e/run_e2e.sh bench/player/app_playback_bench.py build/tessarvolde \\
      build/local-backend/tessarvolde-local-backend OUT_FOLDER

The case "editor" plays a clip of the same video in the clip editor
instead, after the other cases: the whole application's CPU, the page's
changes and frames, and the times handed to the preview's caption iframe,
over ROUNDS spans of one play of the clip (no mpv span: its stage differs).

Run it on four cores of its own, built as the product is (scripts/build
without --light-opt), e.g. with the whole run under `taskset -c 4-7`.

Before the first span the program rests paused until it uses next to no
CPU (its own start-up work, which a user pays once, is not charged to a
span). Each span's line has the machine's other cores' work over it (what
shares the host's caches with the span), and the busiest threads of ours;
the losses column counts the pictures the paint queue let go and the
longest the window went without a paint meanwhile. The table goes to
OUT_FOLDER/app-playback.md, the program's log to OUT_FOLDER/app.log and
where each span's lines lie in it to OUT_FOLDER/span-lines.json."""

import json
import os
import re
import shutil
import socket
import subprocess
import sys
import time
import uuid

import pytest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "e2e"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.common.exceptions import TimeoutException  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.support import expected_conditions as EC  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402

from conftest import app_env, backend, home, parent_of, start_app_driver  # noqa: E402,F401  (fixtures)
from import_support import write_json  # noqa: E402
from test_metadata import transcript_for  # noqa: E402
from test_clips import clip_card  # noqa: E402
from test_player import grab_screen, open_first_video, play_button, position, stage_rect  # noqa: E402
from test_sidebar import row  # noqa: E402
from load_cases import AppWork, BusyLoad, found, make_import_source, place_render_source, work_text  # noqa: E402

SUPPORT = os.path.join("Library", "Application Support", "Tessarvolde")
SECONDS = 90 if "work" in os.environ.get("APP_BENCH_LOADS", "") else 60
SPAN = int(os.environ.get("APP_BENCH_SPAN", "25"))  # seconds of play measured per span
ROUNDS = int(os.environ.get("APP_BENCH_ROUNDS", "2"))
PAGES = os.environ.get("APP_BENCH_PAGES", "app,hidden,blank,clock,fill,list,list-still,list-clipped").split(",")
EDITOR = "editor" in PAGES
PAGES = [p for p in PAGES if p != "editor"]
CLIP_START, CLIP_END = 1000, 58000
PERF = os.environ.get("APP_BENCH_PERF") == "1"
LOADS = os.environ.get("APP_BENCH_LOADS", "quiet").split(",")
# A span under the work case lasts until the work ends: the video is long
# enough for that.
WORK_SPAN_LIMIT = 80
FLOOR_ROWS, FLOOR_WORDS_PER_ROW = 200, 10
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "floor_page.js")) as _f:
    FLOOR_JS = _f.read()
FPS = 30
TICK = os.sysconf("SC_CLK_TCK")


def place_video(workspace, title="Bench", imported_at=1_700_000_000, seconds=SECONDS):
    vid = str(uuid.uuid4())
    folder = os.path.join(workspace, "original-videos", vid)
    os.makedirs(folder)
    video = os.path.join(folder, vid + ".mp4")
    subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                    f"testsrc2=size=1920x1080:rate={FPS}:duration={seconds}", "-f", "lavfi", "-i",
                    f"sine=frequency=440:duration={seconds}", "-c:v", "libx264", "-preset", "veryfast",
                    "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", video], check=True, timeout=600)
    subprocess.run(["ffmpeg", "-v", "error", "-i", video, "-frames:v", "1", "-c:v", "libwebp",
                    os.path.join(folder, vid + "-cover.webp")], check=True, timeout=60)
    done = {"state": "done"}
    write_json(os.path.join(folder, "info.json"), {
        "uuid": vid, "original_filename": vid + ".mp4", "imported_at_unix": imported_at,
        "title": title, "ext": "mp4",
        "import_status": {k: done for k in ("downloading", "scenes", "faces", "transcribing", "clips",
                                            "clip_titles")}})
    write_json(os.path.join(folder, "metadata", "scenes.json"), {
        "schema_version": 2, "duration": float(seconds), "source_width": 1920, "source_height": 1080,
        "scenes": [{"start": 0.0}]})
    # A word every 300 ms from the first second on.
    words = [f"word{i}" for i in range((seconds - 2) * 10 // 3)]
    write_json(os.path.join(folder, "metadata", "transcript.json"), transcript_for(words))
    return video


def place_clip(video, start_ms=CLIP_START, end_ms=CLIP_END, title="Bench clip"):
    """A clip over nearly the whole video (by default), its subtitles in
    lines of three words as clip creation leaves them; its folder."""
    folder = os.path.dirname(video)
    vid = os.path.basename(folder)
    with open(os.path.join(folder, "metadata", "transcript.json")) as f:
        words = [w for w in json.load(f)["words"] if start_ms <= w["s"] and w["e"] <= end_ms]
    clip = {"uuid": str(uuid.uuid4()), "video_uuid": vid, "start_word": 0, "end_word": len(words) - 1,
            "start_ms": start_ms, "end_ms": end_ms, "text": " ".join(w["w"] for w in words),
            "created_at_unix": 1_700_000_100, "title": title}
    out = os.path.join(os.path.dirname(os.path.dirname(folder)), "clips", vid, clip["uuid"])
    write_json(os.path.join(out, "clip.json"), clip)
    lines = [{"words": [{"start_ms": w["s"], "end_ms": w["e"], "text": w["w"]} for w in words[i:i + 3]]}
             for i in range(0, len(words), 3)]
    write_json(os.path.join(out, "subtitles.json"), {"version": 1, "lines": lines})
    return out


@pytest.fixture
def driver(app_env, home):
    """The application's session, its diagnostic lines in the home's app.log,
    the window's paint counts among them (the switch below turns them on)."""
    drv = start_app_driver(dict(app_env, TESSARVOLDE_PRESENT_LOG="1"), log_path=os.path.join(home, "app.log"))
    try:
        yield drv
    finally:
        drv.quit()


def frame_counts(home):
    """The last counts the program wrote, each a line every sixth picture:
    the pictures the window painted and the sequence of the last one handed
    to it (the ones between went unpainted), the present loop's paints and
    the newest picture time it painted (ms)."""
    painted, handed, paints, image = 0, 0, 0, 0
    try:
        with open(os.path.join(home, "app.log"), errors="replace") as f:
            for line in f:
                if m := re.match(r"\[present/window\] painted=(\d+) handed=(\d+)", line):
                    painted, handed = int(m[1]), int(m[2])
                elif m := re.match(r"\[av-sync\] image=(-?\d+)", line):
                    paints, image = paints + 6, int(m[1])
    except OSError:
        pass
    return painted, handed, paints, image


def log_size(home):
    """Where the program's log ends now: a span's lines lie between two of these."""
    try:
        return os.path.getsize(os.path.join(home, "app.log"))
    except OSError:
        return 0


def log_between(home, start, end):
    try:
        with open(os.path.join(home, "app.log"), "rb") as f:
            f.seek(start)
            return f.read(max(0, end - start)).decode(errors="replace")
    except OSError:
        return ""


def loss_marks(text):
    """How often the program said in `text` (a span's lines) that its decoder
    fell behind the clock (and started skipping unreferenced pictures), that
    the present loop found a picture late (the first of a run, then every
    thirtieth), that two paints lay 80 ms or more apart, and that the paint
    queue let a picture go (with the longest the window had then gone
    without a paint, ms), and how often the paint queue filled up (the
    next picture before a paint would be let go)."""
    marks = {"catch-up": 0, "late": 0, "hitch": 0, "let-go": 0, "queue-full": 0}
    longest = 0
    for line in text.splitlines():
        if line.startswith("[decode/catch-up] behind"):
            marks["catch-up"] += 1
        elif line.startswith("[diag/drop] late "):
            marks["late"] += 1
        elif line.startswith("[diag/hitch]"):
            marks["hitch"] += 1
        elif m := re.match(r"\[present/let-go\] (\d+) .*last paint (-?\d+) ms ago", line):
            marks["let-go"] += int(m[1])
            longest = max(longest, int(m[2]))
        elif line.startswith("[present/full]"):
            marks["queue-full"] += 1
    return marks, longest


def lost_split(start, end):
    """dropped_between's two parts: (skipped by the present loop, handed to
    the window and not painted)."""
    (w0, s0, h0, i0), (w1, s1, h1, i1) = start, end
    skipped = round((i1 - i0) / 1000 * FPS) - (h1 - h0)
    unpainted = (s1 - w1) - (s0 - w0) if w1 > 0 else 0
    return max(0, skipped), max(0, unpainted)


def dropped_between(start, end):
    """Pictures lost between two frame_counts: those the present loop skipped
    (the picture time it moved past against its paints) and those handed to
    the window but never painted. Each is taken between lines of one kind,
    so neither carries the other's sixth-picture steps (a span's presented
    count, from the window's lines, against the present loop's time moved by
    up to six either way, showing as drops or as more than 750 presented)."""
    (w0, s0, h0, i0), (w1, s1, h1, i1) = start, end
    skipped = round((i1 - i0) / 1000 * FPS) - (h1 - h0)
    unpainted = (s1 - w1) - (s0 - w0) if w1 > 0 else 0
    return max(0, skipped) + max(0, unpainted)


def machine_ticks():
    """Each core's (busy, all) clock ticks so far, from /proc/stat."""
    ticks = {}
    with open("/proc/stat") as f:
        for line in f:
            if m := re.match(r"cpu(\d+) (.*)", line):
                v = [int(x) for x in m[2].split()]
                idle = v[3] + v[4]  # idle and waiting for I/O
                ticks[int(m[1])] = (sum(v[:8]) - idle, sum(v[:8]))
    return ticks


def others_busy(start, end):
    """Cores' worth of work the rest of the machine did between two
    machine_ticks, on the cores the bench may not use: what shares the
    host's caches and memory with the span and moves its CPU figures."""
    mine = os.sched_getaffinity(0)
    busy = 0.0
    for cpu, (b1, a1) in end.items():
        if cpu in mine or cpu not in start:
            continue
        b0, a0 = start[cpu]
        busy += (b1 - b0) / (a1 - a0) if a1 > a0 else 0.0
    return busy


def children(pid):
    out = []
    for entry in (e for e in os.listdir("/proc") if e.isdigit()):
        try:
            if parent_of(int(entry)) == pid:
                out.append(int(entry))
        except OSError:
            continue
    return out


def tree(pid):
    """pid and every process below it."""
    found, todo = [], [pid]
    while todo:
        p = todo.pop()
        found.append(p)
        todo += children(p)
    return found


def cpu_and_name(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            stat = f.read()
    except OSError:
        return None, 0.0
    name = stat[stat.find("(") + 1:stat.rfind(")")]
    fields = stat[stat.rfind(")") + 2:].split()
    return name, (int(fields[11]) + int(fields[12])) / TICK


def pss_mb(pid):
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1]) / 1024
    except OSError:
        pass
    return 0.0


def cpu_by_name(pids):
    out = {}
    for p in pids:
        name, secs = cpu_and_name(p)
        if name:
            out[name] = out.get(name, 0.0) + secs
    return out


def cpu_by_thread(pids):
    """CPU seconds of the threads of the program's process ('ours NAME',
    threads of one name summed) and of each web process ('webN NAME', n: the
    web processes in order of start, so 1 is the page's)."""
    out = {}
    named = [(p, cpu_and_name(p)[0] or "") for p in sorted(pids)]
    webs = [p for p, name in named if name.startswith("WebKitWebProc")]
    for pid, name in named:
        if pid in webs:
            prefix = f"web{webs.index(pid) + 1}"
        elif name == "tessarvolde":
            prefix = "ours"
        else:
            continue
        try:
            tids = os.listdir(f"/proc/{pid}/task")
        except OSError:
            continue
        for tid in tids:
            thread, secs = cpu_and_name(f"{pid}/task/{tid}")
            if thread:
                key = f"{prefix} {thread}"
                out[key] = out.get(key, 0.0) + secs
    return out


class Mpv:
    def __init__(self, video, width, height, folder):
        self.sock = os.path.join(folder, "mpv.sock")
        if os.path.exists(self.sock):
            os.remove(self.sock)
        self.proc = subprocess.Popen(
            ["mpv", "--no-config", "--hwdec=no", "--vo=x11", "--ao=null", f"--geometry={width}x{height}",
             f"--autofit={width}x{height}", f"--input-ipc-server={self.sock}", "--keep-open=yes",
             "--really-quiet", video], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 20
        self.conn = None
        while time.monotonic() < deadline:
            try:
                self.conn = socket.socket(socket.AF_UNIX)
                self.conn.connect(self.sock)
                break
            except OSError:
                self.conn = None
                time.sleep(0.05)
        assert self.conn, "mpv did not start"
        self.buf = b""

    def get(self, prop):
        self.conn.sendall(json.dumps({"command": ["get_property", prop], "request_id": 1}).encode() + b"\n")
        while True:
            while b"\n" not in self.buf:
                self.buf += self.conn.recv(65536)
            line, self.buf = self.buf.split(b"\n", 1)
            msg = json.loads(line)
            if msg.get("request_id") == 1:
                return msg.get("data")

    def close(self):
        self.proc.kill()
        self.proc.wait()


def sleep_polling(seconds, until):
    """`seconds`, asking `until()` every quarter second meanwhile: the work
    records its end when it is first seen, so a poll only after the sleep
    would stretch a part that ended early to the sleep's end."""
    end = time.monotonic() + seconds
    while (left := end - time.monotonic()) > 0:
        if until:
            until()
        time.sleep(min(left, 0.25) if until else left)


def sleep_span(until):
    """SPAN seconds, then on while `until()` is false, up to WORK_SPAN_LIMIT;
    the work's end is polled all through, not only once SPAN is over."""
    t0 = time.monotonic()
    done = False
    while True:
        if until and not done:
            done = until()
        elapsed = time.monotonic() - t0
        if elapsed >= SPAN and (not until or done or elapsed >= WORK_SPAN_LIMIT):
            return
        left = SPAN - elapsed
        time.sleep(0.25 if left <= 0 else min(0.25, left) if until else left)


def measure_mpv(video, width, height, folder, until=None):
    mpv = Mpv(video, width, height, folder)
    try:
        while (mpv.get("time-pos") or 0) < 2:
            sleep_polling(0.1, until)
        _, c0 = cpu_and_name(mpv.proc.pid)
        p0, d0, t0 = mpv.get("time-pos"), mpv.get("frame-drop-count") or 0, time.monotonic()
        s0 = machine_ticks()
        sleep_span(until)
        _, c1 = cpu_and_name(mpv.proc.pid)
        p1, d1, t1 = mpv.get("time-pos"), mpv.get("frame-drop-count") or 0, time.monotonic()
        others = others_busy(s0, machine_ticks())
        dropped = d1 - d0
        return {"cpu": {"mpv": c1 - c0}, "wall": t1 - t0,
                "positions": f"{p0:.1f} s to {p1:.1f} s", "pss": pss_mb(mpv.proc.pid), "playing": True,
                "presented": round((p1 - p0) * FPS) - dropped, "dropped": dropped, "others": others}
    finally:
        mpv.close()


def wait_sync_settled(driver):
    """Seconds until the sidebar's sync dot stops pulsing. Placing the video
    starts an upload of it: spans measured while it runs would charge the
    upload to playing. The upload may start a little after the stage opens:
    a dot not pulsing yet is waited for first (for a bounded while)."""
    t0 = time.monotonic()
    try:
        WebDriverWait(driver, 20, poll_frequency=0.2).until(
            lambda d: d.find_elements(By.CSS_SELECTOR, ".ws-dot.is-syncing"))
    except TimeoutException:
        pass  # synced before the stage opened, or nothing to upload
    WebDriverWait(driver, 300, poll_frequency=0.5).until(
        lambda d: not d.find_elements(By.CSS_SELECTOR, ".ws-dot.is-syncing"))
    return time.monotonic() - t0


# Below this the program, paused on the stage, is at rest: its caption view
# alone idles at about 0.01 cores.
QUIET_CORES = 0.08
QUIET_WINDOW = 2.0  # seconds each look at it spans
QUIET_LIMIT = 180


def wait_program_quiet(root):
    """Seconds until the program (every process below `root`, its children
    such as ffmpeg included) used less than QUIET_CORES over QUIET_WINDOW:
    work it does once after starting (thumbnails, analysis it resumes, its
    first sync) belongs to starting, which a user pays once, not to playing,
    and would otherwise land in the first span only. Up to QUIET_LIMIT s."""
    t0 = time.monotonic()
    while time.monotonic() - t0 < QUIET_LIMIT:
        before = {p: cpu_and_name(p)[1] for p in tree(root) if p != root}
        time.sleep(QUIET_WINDOW)
        # A process that ended meanwhile counts for nothing; one that began counts whole.
        after = {p: cpu_and_name(p) for p in tree(root) if p != root}
        used = sum(secs - before.get(p, 0.0) for p, (name, secs) in after.items() if name)
        if used / QUIET_WINDOW < QUIET_CORES:
            break
    return time.monotonic() - t0


def set_playing(driver, playing):
    if (play_button(driver).get_attribute("title") == "Pause") != playing:
        play_button(driver).click()
    want = "Pause" if playing else "Play"
    WebDriverWait(driver, 30).until(lambda d: play_button(d).get_attribute("title") == want)


def seek_to_start(driver):
    """Every span of ours starts at the video's start: the second one would
    otherwise begin where the first stopped and run off the video's end."""
    strip = driver.find_element(By.CSS_SELECTOR, ".player-area .video-progress.scrubber-strip")
    ActionChains(driver).move_to_element_with_offset(strip, 1 - int(strip.rect["width"] / 2), 0).click().perform()
    WebDriverWait(driver, 30).until(lambda d: position(d) <= 1)


def lay_page(driver, page):
    assert driver.execute_script(FLOOR_JS, page, FLOOR_ROWS, FLOOR_WORDS_PER_ROW) == page


COUNT_CHANGES_JS = """
if (window.__benchChanges) {
  window.__benchChanges.observer.disconnect();
  document.removeEventListener('scroll', window.__benchChanges.scrolled, {capture: true});
}
const state = {count: 0, byTarget: {}, frames: 0, last: -1e9};
// Changes less than a frame apart are drawn in one frame of the page.
const frame = () => {
  const now = performance.now();
  if (now - state.last >= 16) state.frames++;
  state.last = now;
};
state.observer = new MutationObserver((records) => {
  frame();
  for (const r of records) {
    state.count++;
    const el = r.target.nodeType === 1 ? r.target : r.target.parentElement;
    const where = el && el.ownerDocument !== document ? 'iframe ' : '';
    const key = where + (el && (el.className || el.tagName)) + ' ' + r.type + (r.attributeName ? ':' + r.attributeName : '');
    state.byTarget[key] = (state.byTarget[key] || 0) + 1;
  }
});
const watched = {subtree: true, childList: true, attributes: true, characterData: true};
state.observer.observe(document.body, watched);
// The clip editor's caption preview draws in an iframe of the page: its
// changes are frames of the same window.
const preview = document.getElementById('overlay-iframe');
if (preview && preview.contentDocument && preview.contentDocument.body) {
  state.observer.observe(preview.contentDocument.body, watched);
}
// A panel gliding to a place changes no node but draws a frame of each step.
state.scrolled = (ev) => {
  const el = ev.target.nodeType === 1 ? ev.target : document.body;
  const key = (el.className || el.tagName) + ' scroll';
  frame();
  state.count++;
  state.byTarget[key] = (state.byTarget[key] || 0) + 1;
};
document.addEventListener('scroll', state.scrolled, {capture: true, passive: true});
window.__benchChanges = state;
"""

TAKE_CHANGES_JS = """
const s = window.__benchChanges;
if (!s) return null;
s.observer.disconnect();
document.removeEventListener('scroll', s.scrolled, {capture: true});
window.__benchChanges = null;
const top = Object.entries(s.byTarget).sort((a, b) => b[1] - a[1]).slice(0, 5);
return [s.count, top, s.frames];
"""


def record_profile(pids, out):
    """A profiler over pids for the span, or None."""
    if not PERF:
        return None
    # perf refuses the whole list when one of them has ended meanwhile.
    live = [p for p in pids if os.path.exists(f"/proc/{p}")]
    return subprocess.Popen(["perf", "record", "-q", "-g", "-F", "499", "-o", out, "-p",
                             ",".join(str(p) for p in live), "--", "sleep", str(SPAN)],
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def measure_ours(driver, pids, home, page="app", profile_to=None, shot=None, until=None):
    # The player's controls are hidden under a floor page: they are used first.
    lay_page(driver, "app")
    seek_to_start(driver)
    set_playing(driver, True)
    lay_page(driver, page)
    sleep_polling(2, until)
    profiler = record_profile(pids, profile_to) if profile_to else None
    r = play_span(driver, pids, home, position, until)
    if shot:
        grab_screen(shot)  # what the window showed while playing, to compare looks
    if profiler:
        profiler.wait(timeout=60)
    r["pss"] = sum(pss_mb(p) for p in pids)
    lay_page(driver, "app")
    set_playing(driver, False)  # paused while mpv plays
    r["positions"] = f"{r['from']} s to {r['to']} s (the page's clock text)"
    return r


def play_span(driver, pids, home, where, until=None):
    """CPU by process and by thread, the page's changes and the frames
    presented and dropped over SPAN seconds of play; `where(driver)`: the
    position in seconds, at both ends."""
    driver.execute_script(COUNT_CHANGES_JS)
    w0 = cpu_by_thread(pids)
    c0, p0, t0, n0 = cpu_by_name(pids), where(driver), time.monotonic(), frame_counts(home)
    o0, s0 = log_size(home), machine_ticks()
    sleep_span(until)
    c1, p1, t1, n1 = cpu_by_name(pids), where(driver), time.monotonic(), frame_counts(home)
    o1, s1 = log_size(home), machine_ticks()
    marks, longest = loss_marks(log_between(home, o0, o1))
    skipped, unpainted = lost_split(n0, n1)
    lost = (f"skipped {skipped}, unpainted {unpainted}; " + ", ".join(f"{k} {v}" for k, v in marks.items())
            + (f" (the window {longest} ms without a paint at most)" if marks["let-go"] else ""))
    (f0, _, h0, _), (f1, _, h1, _) = n0, n1
    w1 = cpu_by_thread(pids)
    changes = driver.execute_script(TAKE_CHANGES_JS) or [0, [], 0]
    # The window's count where the program writes it, else the present loop's.
    presented = f1 - f0 if f1 > 0 else h1 - h0
    return {"cpu": {k: c1.get(k, 0.0) - c0.get(k, 0.0) for k in c1}, "wall": t1 - t0,
            "threads": {k: w1.get(k, 0.0) - w0.get(k, 0.0) for k in w1},
            "changes": changes, "from": p0, "to": p1, "playing": p1 - p0 >= 0.8 * (t1 - t0),
            "presented": presented, "dropped": dropped_between(n0, n1), "lost": lost, "log": (o0, o1),
            "others": others_busy(s0, s1)}


# Counts the times the program hands the preview's caption iframe (through
# the relay's window.setCurrentMs), from zero.
COUNT_IFRAME_TIMES_JS = """
const s = window.__benchTimes || (window.__benchTimes = {n: 0, wrapped: null});
if (s.wrapped !== window.setCurrentMs && typeof window.setCurrentMs === 'function') {
  const f = window.setCurrentMs;
  s.wrapped = (t) => { s.n++; return f(t); };
  window.setCurrentMs = s.wrapped;
}
s.n = 0;
return s.wrapped !== null;
"""


def editor_position(driver):
    bar = driver.find_element(By.CSS_SELECTOR, ".editor-progress")
    return (int(bar.get_attribute("data-start-src-ms")) + int(bar.get_attribute("data-cur-eff-ms"))) / 1000


def measure_editor(driver, pids, home):
    """One span of the clip playing in the editor, as measure_ours."""
    assert driver.execute_script(COUNT_IFRAME_TIMES_JS), "no caption iframe relay"
    r = play_span(driver, pids, home, editor_position)
    r["iframe_times"] = driver.execute_script("return window.__benchTimes.n")
    r["positions"] = f"{r['from']:.1f} s to {r['to']:.1f} s"
    return r


def editor_spans(driver, pids, home):
    """The bench clip opened in the editor (which plays it at once), ROUNDS
    spans of its play back to back after two seconds, as table lines."""
    wait = WebDriverWait(driver, 60)
    row(driver, "Clips").click()
    wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, ".scene-grid .clip-card-title"))
    clip_card(driver, "Bench clip").find_element(By.CSS_SELECTOR, ".clip-card-title").click()
    wait.until(EC.presence_of_element_located((By.CSS_SELECTOR, ".editor-root .trim-bar")))
    wait.until(lambda d: d.find_element(By.CSS_SELECTOR, ".editor-transport button.icon")
               .get_attribute("textContent") == "❚❚")
    time.sleep(2)
    lines = ["", "Clip editor, the clip playing (no mpv span):", "",
             "| span | load | CPU per second of play (cores) | its web processes (cores) | frames presented, dropped "
             "| position | times to the caption iframe a second | page changes per second, in how many of its "
             "frames, the most frequent | busiest threads (cores) |",
             "|---|---|---|---|---|---|---|---|---|"]
    for i in range(min(ROUNDS, (CLIP_END - CLIP_START) // 1000 // SPAN - 1)):
        r = measure_editor(driver, pids, home)
        with open("/proc/loadavg") as f:
            load = f.read().split()[0]
        wall = r["wall"]
        note = "" if r["playing"] else " (not playing)"
        busiest = sorted(((v / wall, k) for k, v in r["threads"].items()), reverse=True)[:5]
        lines.append(f"| {i + 1} | {load} | {sum(r['cpu'].values()) / wall:.3f} "
                     f"| {r['cpu'].get('WebKitWebProces', 0.0) / wall:.3f} | {r['presented']}, {r['dropped']} "
                     f"| {r['positions']}{note} | {r['iframe_times'] / wall:.1f} | {changes_text(r, wall)} | "
                     + ", ".join(f"{k} {v:.3f}" for v, k in busiest) + " |")
    return lines


def changes_text(r, wall):
    """The page's DOM changes a second over a span of ours, and the most
    frequent (element, kind) with theirs."""
    if "changes" not in r:
        return ""
    count, top, frames = (r["changes"] + [0])[:3]
    return (f"{count / wall:.1f} in {frames / wall:.1f} frames (" + "; ".join(f"{k} {n / wall:.1f}" for k, n in top)
            + ")")


def open_bench_video(driver):
    """The bench video on the library player's stage (imports of the work
    case come before it in the pane)."""
    row(driver, "Videos").click()
    wait = WebDriverWait(driver, 60)
    wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, ".scene-grid .scene-card .scene-title"))
    found(driver, lambda d: [c for c in d.find_elements(By.CSS_SELECTOR, ".scene-grid .scene-card")
                             if c.find_element(By.CSS_SELECTOR, ".scene-title").get_attribute("textContent")
                             == "Bench"][0]).click()
    wait.until(EC.presence_of_element_located((By.CSS_SELECTOR, ".player-area .video-stage")))
    wait.until(lambda d: d.find_element(By.CSS_SELECTOR, ".player-area .controls .time.right")
               .get_attribute("textContent") != "0:00")


def load_average():
    with open("/proc/loadavg") as f:
        return f.read().split()[0]


def span_order():
    """(who, page, load) in the order they run: per load, rounds of pairs
    alternating which comes first; the work case's rounds end with the work
    alone."""
    order = []
    for load in LOADS:
        pages = PAGES if load == "quiet" else ["app"]
        for r in range(ROUNDS):
            for page in (pages if r % 2 == 0 else pages[::-1]):
                pair = [("ours", page, load), ("mpv", page, load)]
                order += pair if r % 2 == 0 else pair[::-1]
            if load in ("work", "busy") and "work" in LOADS:
                order.append(("alone", "", load))
    return order


def run_span(who, page, load, i, ctx):
    """One span of `who` under `load`; the work case starts the program's
    work first and reports how long each part took."""
    driver, pids, home, video, width, height, out, work, busy = ctx
    if load == "busy":
        busy.start()
        time.sleep(2)
    until = None
    try:
        if load == "work" or who == "alone":
            work.start()
            until = work.poll
            open_bench_video(driver)
        if who == "ours":
            profile = os.path.join(out, f"perf-{page}-{i + 1}.data") if PERF else None
            r = measure_ours(driver, pids, home, page, profile, f"screen-{load}-{page}-{i + 1}", until)
        elif who == "mpv":
            r = measure_mpv(video, width, height, home, until)
        else:
            t0 = time.monotonic()
            work.wait_done()
            r = {"cpu": {}, "wall": time.monotonic() - t0, "presented": 0, "dropped": 0, "playing": False,
                 "positions": "nothing playing", "pss": 0.0}
        r["load"] = load_average()
    finally:
        if load == "busy":
            busy.stop()
    if until:
        work.wait_done()
        r["work"] = work.durations()
    return r


def test_app_playback(driver, backend, app_env, home):
    wait = WebDriverWait(driver, 60)
    wait.until(EC.presence_of_element_located((By.CSS_SELECTOR, ".login-screen")))
    with open(os.path.join(home, SUPPORT, "user-preferences.json")) as f:
        workspace = os.path.join(home, SUPPORT, "workspaces", json.load(f)["current_workspace"])
    video = place_video(workspace)
    if EDITOR:
        place_clip(video)
    work = None
    if "work" in LOADS:
        clip_folder = place_render_source(workspace, place_video, place_clip)
        work = AppWork(driver, app_env, workspace, clip_folder, make_import_source(home), home)
    driver.set_window_size(1500, 950)
    open_first_video(driver, backend, app_env, wait)
    open_bench_video(driver)
    _, _, width, height = (int(v) for v in stage_rect(driver))
    settled = wait_sync_settled(driver)
    # The program and its WebKit processes: everything below the driver but the driver.
    pids = [p for p in tree(driver.service.process.pid) if p != driver.service.process.pid]
    load_before = load_average()

    out = os.environ["TV_E2E_SCREENSHOTS"]
    # The first seconds of play after the stage opened ran slower than the
    # rest (frames dropped in the first span only): they are not measured.
    set_playing(driver, True)
    time.sleep(5)
    set_playing(driver, False)
    settled = (settled, wait_program_quiet(driver.service.process.pid))
    ctx = (driver, pids, home, video, width, height, out, work, BusyLoad())
    spans = []
    for i, (who, page, load) in enumerate(span_order()):
        try:
            r = run_span(who, page, load, i, ctx)
        except Exception as e:  # noqa: BLE001  (a span that failed is a line of the table, the rest still runs)
            r = {"cpu": {}, "wall": 1.0, "presented": 0, "dropped": 0, "playing": False, "pss": 0.0,
                 "positions": f"failed: {type(e).__name__}: {str(e).splitlines()[0] if str(e) else ''}",
                 "load": load_average()}
            grab_screen(f"failed-{load}-{i + 1}")
        spans.append((who, page, load, r))
        # Written after every span: a run cut short still leaves its table.
        write_table(spans, out, width, height, load_before, settled, driver, pids, home, final=False)
    write_table(spans, out, width, height, load_before, settled, driver, pids, home, final=True)
    # The program's lines behind the frame counts, to see where a span lost pictures.
    shutil.copyfile(os.path.join(home, "app.log"), os.path.join(out, "app.log"))
    # Where each span's lines lie in it (byte offsets), to read one span's losses.
    with open(os.path.join(out, "span-lines.json"), "w") as f:
        json.dump({str(i + 1): r["log"] for i, (_, _, _, r) in enumerate(spans) if "log" in r}, f)


def write_table(spans, out, width, height, load_before, settled, driver, pids, home, final):
    load_after = load_average()
    lines = [f"stage {width}x{height}; load {load_before} before, {load_after} after; {SPAN} s spans; "
             f"{len(os.sched_getaffinity(0))} cores; "
             f"spans start once the workspace sync has settled ({settled[0]:.0f} s after the stage opened) "
             f"and the program rests paused ({settled[1]:.0f} s after a first play)"
             + ("; profiled (figures include the profiler)" if PERF else ""),
             "", "| span | load case | who | page | load (1 min average; other cores busy over the span) "
             "| CPU (s) by process | CPU per second of play | frames presented, dropped "
             "| where lost (pictures; the program's lines) | CPU per presented frame (ms) "
             "| position | PSS (MB) | work (s from its start) "
             "| page changes per second, in how many of its frames (changes under 16 ms apart are one), the most "
             "frequent | busiest threads (cores) |",
             "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|"]
    rates = {}
    per_frame = {}
    web = {}
    threads = {}
    for i, (who, page, load, r) in enumerate(spans):
        cpu = sum(r["cpu"].values())
        rate = cpu / r["wall"]
        frame_ms = 1000 * cpu / r["presented"] if r["presented"] > 0 else float("nan")
        key = ("mpv" if who == "mpv" else page) if load == "quiet" else None
        # A span whose clock did not move with the wall played nothing to
        # compare; one that dropped frames paid for fewer pictures than mpv.
        kept_up = r["dropped"] <= 0.02 * (r["presented"] + r["dropped"])
        if key and r["playing"] and kept_up:
            rates.setdefault(key, []).append(rate)
            per_frame.setdefault(key, []).append(frame_ms)
            if who == "ours":
                web.setdefault(key, []).append(r["cpu"].get("WebKitWebProces", 0.0) / r["wall"])
                for name, secs in r["threads"].items():
                    threads.setdefault(key, {}).setdefault(name, []).append(secs / r["wall"])
        split = ", ".join(f"{k} {v:.2f}" for k, v in sorted(r["cpu"].items()) if v > 0.005)
        note = "" if r["playing"] or who == "alone" else " (not playing: left out)"
        if key and r["playing"] and not kept_up:
            note = " (fell behind: left out)"
        others = f"; others {r['others']:.2f}" if "others" in r else ""
        busiest = sorted(((v / r["wall"], k) for k, v in r.get("threads", {}).items()), reverse=True)[:4]
        lines.append(f"| {i + 1} | {load} | {who} | {page if who == 'ours' else ''} | {r['load']}{others} | {split} "
                     f"| {rate:.3f} | {r['presented']}, {r['dropped']} | {r.get('lost', '')} | {frame_ms:.1f} "
                     f"| {r['positions']}{note} "
                     f"| {r['pss']:.0f} | {work_text(r['work']) if 'work' in r else ''} "
                     f"| {changes_text(r, r['wall'])} | " + ", ".join(f"{k} {v:.3f}" for v, k in busiest) + " |")

    def mean(v):
        return sum(v) / len(v) if v else float("nan")

    def ratio(a, b):
        return a / b if b else float("nan")
    mpv, mpv_frame = mean(rates.get("mpv", [])), mean(per_frame.get("mpv", []))
    if "quiet" in LOADS:
        lines += ["", f"mpv: {mpv:.3f} cores, {mpv_frame:.1f} ms per presented frame", "",
                  "| page | whole application (cores) | ratio to mpv (target <= 1.4, no dropped frame) "
                  "| its web processes (cores) | CPU per presented frame (ms), ratio | busiest threads (cores) |",
                  "|---|---|---|---|---|---|"]
        for page in PAGES:
            ours, frame = mean(rates.get(page, [])), mean(per_frame.get(page, []))
            busiest = sorted(((mean(v), k) for k, v in threads.get(page, {}).items()), reverse=True)[:6]
            lines.append(f"| {page} | {ours:.3f} | {ratio(ours, mpv):.2f} | {mean(web.get(page, [])):.3f} "
                         f"| {frame:.1f}, {ratio(frame, mpv_frame):.2f} | "
                         + ", ".join(f"{k} {v:.3f}" for v, k in busiest) + " |")
    lines += load_summary(spans)
    if EDITOR and final:
        lines += editor_spans(driver, pids, home)
    with open(os.path.join(out, "app-playback.md"), "w") as f:
        f.write("\n".join(lines) + "\n")


def load_summary(spans):
    """Per load case: frames presented and dropped of ours and mpv's in sum,
    CPU per presented frame, the loads, and the work's mean durations with
    and without playback."""
    lines = ["", "| load case | who | spans | loads | frames presented, dropped (dropped %) "
             "| CPU per presented frame (ms) | work, mean s from its start |", "|---|---|---|---|---|---|---|"]
    for load in LOADS:
        for who in ("ours", "mpv", "alone"):
            rs = [r for w, pg, ld, r in spans if w == who and ld == load and (who != "ours" or pg == "app")]
            if not rs:
                continue
            presented = sum(r["presented"] for r in rs)
            dropped = sum(r["dropped"] for r in rs)
            cpu = sum(sum(r["cpu"].values()) for r in rs)
            share = 100 * dropped / (presented + dropped) if presented + dropped else 0.0
            parts = {}
            for r in rs:
                for k, v in r.get("work", {}).items():
                    if v is not None:
                        parts.setdefault(k, []).append(v)
            work = ", ".join(f"{k} {sum(v) / len(v):.1f}" for k, v in parts.items())
            per_frame = f"{1000 * cpu / presented:.1f}" if presented else ""
            lines.append(f"| {load} | {who} | {len(rs)} | {' '.join(r['load'] for r in rs)} "
                         f"| {presented}, {dropped} ({share:.2f} %) | {per_frame} | {work} |")
    return lines
