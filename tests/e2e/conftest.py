"""Fixtures: a local backend on a free port, a private HOME, and the
application started by WebKitWebDriver with --automation."""

import ctypes
import functools
import hashlib
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request

import pytest
import urllib3
from selenium import webdriver
from selenium.common.exceptions import StaleElementReferenceException, WebDriverException
from selenium.webdriver.remote.remote_connection import RemoteConnection
from selenium.webdriver.support import ui

import x_screen
from object_fault_proxy import ObjectFaultProxy
from scenario_gateway import ScenarioGateway

# How many times slower than usual this build runs (the sanitized build sets
# it): every bound a scenario waits within stretches by it, here once for all.
TIME_FACTOR = float(os.environ.get("TV_TEST_TIME_FACTOR") or 1)


def bound(seconds):
    """The bound to wait within for what a normal build does within `seconds`."""
    return seconds * TIME_FACTOR


class _StretchedWait(ui.WebDriverWait):
    def __init__(self, driver, timeout, *args, **kwargs):
        super().__init__(driver, bound(timeout), *args, **kwargs)


# The scenarios import WebDriverWait after this file has run, so they get the
# stretched one.
ui.WebDriverWait = _StretchedWait

# What the application leaves behind when it dies (its curl and ffmpeg
# children, each in a group of its own) and a second start whose parent gave
# up on it become this process's children rather than init's: they stay in
# the tree CTest kills when a scenario runs out of time, and the check at the
# end of each scenario finds them.
_PR_SET_CHILD_SUBREAPER = 36
ctypes.CDLL(None, use_errno=True).prctl(_PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)


def _parents():
    """pid -> parent pid of every process."""
    found = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                found[int(entry)] = parent_of(int(entry))
            except (OSError, IndexError, ValueError):
                continue
    return found


def _applications_of_this_run():
    """The application's processes below this one (however deep)."""
    parents = _parents()

    def ours(pid):
        while pid > 1:
            pid = parents.get(pid, 0)
            if pid == os.getpid():
                return True
        return False

    return [p for p in parents if _comm(p) == "tessarvolde" and ours(p)]


def _comm(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return None


def _command_line(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            return f.read().replace(b"\0", b" ").decode(errors="replace").strip() or f"pid {pid}"
    except OSError:
        return f"pid {pid}"


def print_thread_stacks(pid):
    """Every thread's stack of a running process, as gdb gives them: where a
    hang is. Nothing without gdb."""
    gdb = shutil.which("gdb")
    if not gdb:
        return
    try:
        out = subprocess.run([gdb, "-p", str(pid), "-batch", "-nx", "-ex", "thread apply all bt"],
                             capture_output=True, text=True, timeout=bound(120)).stdout
    except subprocess.TimeoutExpired:
        out = "(gdb took too long)"
    print(f"--- threads of {_command_line(pid)} (pid {pid})\n{out}")


# A WebDriver command is one round trip to the page, answered in milliseconds;
# one without an answer for minutes means the application hangs. Unbounded, the
# scenario would sit there until CTest kills it, saying nothing of where.
WEBDRIVER_COMMAND_SECONDS = 120
RemoteConnection.set_timeout(bound(WEBDRIVER_COMMAND_SECONDS))
_unbounded_request = RemoteConnection._request


def _bounded_request(self, method, url, body=None):
    try:
        return _unbounded_request(self, method, url, body)
    except (urllib3.exceptions.TimeoutError, urllib3.exceptions.MaxRetryError) as e:
        reason = getattr(e, "reason", e)
        # (urllib3 counts a refused connection as a connect timeout too.)
        if (not isinstance(reason, urllib3.exceptions.TimeoutError)
                or isinstance(reason, urllib3.exceptions.NewConnectionError)):
            raise  # not a hang: the driver is gone, say
        # A script that never returns may be the page's engine stuck rather
        # than the application: its processes' stacks go with the app's.
        parents = _parents()
        for pid in _applications_of_this_run():
            print_thread_stacks(pid)
            for child, parent in parents.items():
                if parent == pid and (_comm(child) or "").startswith("WebKit"):
                    print_thread_stacks(child)
        raise AssertionError(f"no answer from the application to WebDriver's {method} {url} within "
                             f"{bound(WEBDRIVER_COMMAND_SECONDS):.0f} s (its threads are printed above)") from e


RemoteConnection._request = _bounded_request


def end_processes_of_home(home):
    """Gives what the scenario started with this HOME a while to end by
    itself, then kills what is left, an application's threads printed first.
    Returns the command lines of those it had to kill."""
    deadline = time.monotonic() + bound(20)
    while (left := processes_of_home(home)) and time.monotonic() < deadline:
        time.sleep(0.1)
    for pid in left:
        if _comm(pid) == "tessarvolde":
            print_thread_stacks(pid)
    killed = []

    def kill_what_is_left():
        # A process in the middle of starting a program may not show its
        # environment for a moment: one seen only now is killed too.
        seen = processes_of_home(home)
        for pid in seen:
            line = _command_line(pid)
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                continue
            if line not in killed:
                killed.append(line)
        return not seen

    _wait_until(kill_what_is_left, 30, "the processes left behind to be killed")
    return killed


def _free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def _wait_until(predicate, timeout, what):
    deadline = time.monotonic() + bound(timeout)
    while time.monotonic() < deadline:
        try:
            if predicate():
                return
        except StaleElementReferenceException:
            pass  # the page drew again between finding an element and reading it
        time.sleep(0.05)
    raise AssertionError(f"timed out waiting for {what}")


class Backend:
    def __init__(self, url, object_proxy=None, gateway=None):
        self.url = url
        # With the objects on an S3 engine, what breaks their transfers, and
        # the scenario's own gateway behind it, which it may stop and start.
        self.object_proxy = object_proxy
        self.gateway = gateway

    def get_json(self, path):
        with urllib.request.urlopen(self.url + path, timeout=5) as r:
            return json.loads(r.read().decode())

    def post_json(self, path, body):
        request = urllib.request.Request(self.url + path, data=json.dumps(body).encode(),
                                         headers={"Content-Type": "application/json"}, method="POST")
        with urllib.request.urlopen(request, timeout=5) as r:
            return json.loads(r.read().decode())


FILE_DIALOG_ANSWERS_ENV = "TESSARVOLDE_AUTOMATION_FILE_ANSWERS"


@pytest.fixture
def home():
    d = tempfile.mkdtemp(prefix="tv-e2e-home-")
    yield d
    left = end_processes_of_home(d)
    shutil.rmtree(d, ignore_errors=True)
    assert not left, f"still running once the scenario was over: {left}"


def pytest_configure(config):
    config.addinivalue_line("markers", "model_server: the backend names the model server stand-in "
                                       "(fixture model_stand_in) for chat and speech, as scripts/run does; "
                                       "model_server(speech=False) names it for chat only")


class ModelStandIn:
    """The loopback stand-in of an OpenAI-compatible model server
    (tests/support/model_server_stand_in.py)."""

    SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support",
                          "model_server_stand_in.py")

    def __init__(self, port=None):
        args = [sys.executable, self.SCRIPT] + (["--port", str(port)] if port else [])
        self.proc = subprocess.Popen(args, stdout=subprocess.PIPE, text=True)
        self.url = self.proc.stdout.readline().strip()
        self._root = Backend(self.url[: -len("/v1")])

    def stop(self):
        """The server goes away: its port refuses connections until `start_again`."""
        self.close()

    def start_again(self):
        """The server back on the same address, with nothing queued."""
        port = int(self.url.rsplit(":", 1)[1].split("/")[0])
        again = ModelStandIn(port)
        assert again.url == self.url, (again.url, self.url)
        self.proc = again.proc

    def queue(self, **entries):
        self._root.post_json("/_stand_in/queue", entries)

    def transcript(self, words, language="en", duration=None):
        self._root.post_json("/_stand_in/transcript",
                             {"words": words, "language": language, "duration": duration})

    def requests(self):
        return self._root.get_json("/_stand_in/requests")

    def close(self):
        self.proc.terminate()
        self.proc.wait(timeout=10)


def _object_engine():
    """The backend's options and environment for its objects: the folder of
    its state, or with TV_E2E_OBJECTS=s3 a bucket of the scenario's own on the
    run's shared one-machine Ceph (the s3_gateway fixture writes its settings
    to the file TV_S3_GATEWAY_ENV names), reached through an ObjectFaultProxy
    in front of a gateway of the scenario's own; both also given. Skips,
    saying why, without a Ceph."""
    if os.environ.get("TV_E2E_OBJECTS") != "s3":
        return [], {}, None, None
    settings = {}
    try:
        with open(os.environ["TV_S3_GATEWAY_ENV"]) as f:
            for line in f:
                name, _, value = line.rstrip("\n").partition("=")
                settings[name] = value
    except (KeyError, OSError) as e:
        pytest.skip(f"no S3 gateway in this run: {e}")
    if "SKIP_REASON" in settings:
        pytest.skip("no S3 gateway: " + settings["SKIP_REASON"])
    env = {k: settings[k] for k in ("TESSARVOLDE_S3_REGION", "TESSARVOLDE_S3_KEY_FILE")}
    gateway = ScenarioGateway(settings["CEPH_DIR"])
    # Everyone reaches the gateway through a proxy that can break transfers.
    proxy = ObjectFaultProxy(gateway.endpoint)
    env["TESSARVOLDE_S3_ENDPOINT"] = proxy.endpoint
    return ["--objects", "s3://tv-e2e-" + os.urandom(8).hex()], env, proxy, gateway


@pytest.fixture
def model_stand_in():
    stand_in = ModelStandIn()
    yield stand_in
    stand_in.close()


@pytest.fixture
def backend(home, request):
    port = _free_port()
    state = os.path.join(home, "backend-state")
    os.makedirs(state)
    env = dict(os.environ)
    if marker := request.node.get_closest_marker("model_server"):
        stand_in = request.getfixturevalue("model_stand_in")
        env.update({"TESSARVOLDE_LLM_URL": stand_in.url, "TESSARVOLDE_LLM_MODEL": "stand-in-chat"})
        if marker.kwargs.get("speech", True):
            env.update({"TESSARVOLDE_SPEECH_URL": stand_in.url, "TESSARVOLDE_SPEECH_MODEL": "stand-in-whisper"})
    objects, objects_env, proxy, gateway = _object_engine()
    env.update(objects_env)
    url = f"http://127.0.0.1:{port}"
    procs = []

    def up():
        try:
            urllib.request.urlopen(url + "/_control/requests", timeout=1).read()
            return True
        except OSError:
            return False

    def start():
        procs.append(subprocess.Popen(
            [os.environ["TV_E2E_BACKEND"], "--port", str(port), "--state", state] + objects, env=env))
        _wait_until(up, 20, "the local backend")

    def restart():
        """The backend stopped and started again on its address and state folder."""
        procs[-1].terminate()
        procs[-1].wait(timeout=10)
        start()

    try:
        start()
        made = Backend(url, proxy, gateway)
        made.restart = restart
        yield made
    finally:
        procs[-1].terminate()
        procs[-1].wait(timeout=10)
        if proxy:
            proxy.close()
        if gateway:
            gateway.close()


@pytest.fixture
def app_env(home, backend):
    env = dict(os.environ)
    env["HOME"] = home
    # Runtime files (the sound client's, among others) go into the private
    # home and leave with it, not into a new folder under /tmp per start.
    env["XDG_RUNTIME_DIR"] = home
    env["TESSARVOLDE_BACKEND_URL"] = backend.url
    # The automation seam's queue of file-dialog answers (see queue_file_dialog_answers).
    env[FILE_DIALOG_ANSWERS_ENV] = os.path.join(home, "file-dialog-answers.json")
    return env


def start_app_driver(env, log_path=None):
    """A WebDriver session on the application started with `env`; the
    driver's output and the application's (its diagnostic lines) go to
    `log_path` when given."""
    # WebKitWebDriver starts the application with the environment it has.
    saved = dict(os.environ)
    os.environ.clear()
    os.environ.update(env)
    options = webdriver.WebKitGTKOptions()
    options.binary_location = env["TV_E2E_APP"]
    options.add_argument("--automation")
    # The driver matches this against the name the application reports.
    options.set_capability("browserName", "tessarvolde")
    try:
        drv = webdriver.WebKitGTK(
            executable_path=shutil.which("WebKitWebDriver") or "/usr/bin/WebKitWebDriver",
            options=options, service_log_path=log_path)
    finally:
        os.environ.clear()
        os.environ.update(saved)
    drv.set_window_size = functools.partial(_resize_through_x, drv)
    return drv


def _application_window(drv):
    """The X window of the application that this driver's WebKitWebDriver started."""
    found = []

    def shown():
        parents = _parents()
        apps = [p for p, parent in parents.items()
                if parent == drv.service.process.pid and _comm(p) == "tessarvolde"]
        found[:] = [w for p in apps for w in subprocess.run(
            ["xdotool", "search", "--onlyvisible", "--pid", str(p)], capture_output=True, text=True,
            timeout=30).stdout.split()]
        return len(found) == 1

    _wait_until(shown, 30, "the application's one window")
    return found[0]


def _resize_through_x(drv, width, height, windowHandle="current"):
    """Resizes the window through the X server, as a window manager or a hand
    on its edge does, and returns once the page has the size. WebDriver's own
    resize waits a fixed second in the web engine after the window has taken
    its size, and the scenarios resize about a hundred times."""
    if not hasattr(drv, "tv_x_window"):
        drv.tv_x_window = _application_window(drv)
    subprocess.run(["xdotool", "windowsize", drv.tv_x_window, str(width), str(height)], check=True, timeout=30)
    _wait_until(lambda: drv.execute_script("return [innerWidth, innerHeight]") == [width, height], 20,
                f"the page at {width}x{height}")


def driver_of(app_env, log_path=None):
    """The body of a driver fixture: the session, quit at the end."""
    drv = start_app_driver(app_env, log_path)
    try:
        yield drv
    finally:
        try:
            drv.quit()
        except (WebDriverException, urllib3.exceptions.MaxRetryError):
            pass  # a scenario that closed the window, or quit, has ended the session too


@pytest.fixture
def driver(app_env):
    yield from driver_of(app_env)


def screenshot(drv, name):
    path = os.path.join(os.environ["TV_E2E_SCREENSHOTS"], name + ".png")
    drv.save_screenshot(path)
    return path


def machine_hardware_uuid():
    """The device id the application derives from the machine id, so that the
    backend takes a session made for it as this device's own."""
    for path in ("/etc/machine-id", "/var/lib/dbus/machine-id"):
        try:
            with open(path) as f:
                machine_id = f.read().split("\n")[0].strip()
            break
        except OSError:
            continue
    h = list(hashlib.sha256(("tessarvolde-device-v1:" + machine_id).encode()).hexdigest()[:32])
    h[12] = "8"
    h[16] = "89ab"[int(h[16], 16) & 3]
    h = "".join(h)
    return "-".join((h[:8], h[8:12], h[12:16], h[16:20], h[20:]))


def write_session(home, backend, email="ana@example.org"):
    """A session the backend knows for this device, on disk before the
    application starts: the window opens signed in."""
    made = backend.post_json("/_control/sessions",
                             {"email": email, "hardware_uuid": machine_hardware_uuid()})
    support = os.path.join(home, "Library", "Application Support", "Tessarvolde")
    os.makedirs(support, exist_ok=True)
    with open(os.path.join(support, "tessarvolde-session.json"), "w") as f:
        json.dump({k: made[k] for k in ("device_token", "refresh_token", "email",
                                        "device_token_expires_at", "refresh_token_expires_at")}, f)


def script_magic_link(backend, status=200, body="{}", delay_ms=0):
    """The backend's next reply to a magic-link request."""
    backend.post_json("/_control/script", {"method": "POST", "path": "/api/auth/magic-link",
                                           "status": status, "body": body, "delay_ms": delay_ms,
                                           "close": False, "times": 1,
                                           "content_type": "application/json"})


def proc_state(pid):
    """The process state letter, or None once the process is gone."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0]
    except OSError:
        return None


def ended(pid):
    return proc_state(pid) in (None, "Z")


def processes_of_home(home, comm=None):
    """Live processes started with this test's HOME: the application and every
    child it started (and WebKitWebDriver, which started it), or those of them
    named `comm`. A zombie's environment reads empty, so it is not one."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            if comm is not None:
                with open(f"/proc/{entry}/comm") as f:
                    if f.read().strip() != comm:
                        continue
            with open(f"/proc/{entry}/environ", "rb") as f:
                env = f.read().split(b"\0")
        except OSError:
            continue
        if f"HOME={home}".encode() in env:
            found.append(int(entry))
    return found


def curl_children_of_home(home):
    """curl processes started with this test's HOME (the application's children)."""
    return processes_of_home(home, "curl")


def parent_of(pid):
    with open(f"/proc/{pid}/stat") as f:
        return int(f.read().rsplit(")", 1)[1].split()[1])


def app_waiting_on_curl(home):
    """The application's process and its curl children, once a request is in flight."""
    curls = []

    def running():
        curls[:] = curl_children_of_home(home)
        return bool(curls)

    _wait_until(running, 20, "the request's curl")
    app = parent_of(curls[0])
    assert os.path.realpath(f"/proc/{app}/exe") == os.path.realpath(os.environ["TV_E2E_APP"])
    return app, curls


def queue_file_dialog_answers(app_env, *answers):
    """Answers the application's next native file dialogs, in order (the
    automation seam: under --automation no native dialog opens). Each answer is
    a path, a list of paths (a multiple choice) or None (the user cancels).
    Queue before the click that opens the dialog; a dialog finding the queue
    empty is cancelled."""
    queue_file = app_env[FILE_DIALOG_ANSWERS_ENV]
    try:
        with open(queue_file, encoding="utf-8") as f:
            queue = json.load(f)
    except FileNotFoundError:
        queue = []
    for answer in answers:
        if answer is None:
            queue.append([])
        elif isinstance(answer, (str, os.PathLike)):
            queue.append([os.fspath(answer)])
        else:
            queue.append([os.fspath(p) for p in answer])
    # Written whole and renamed into place: the application never reads half a queue.
    tmp = queue_file + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        json.dump(queue, f)
    os.replace(tmp, queue_file)


def file_dialog_answers_left(app_env):
    """The answers no dialog has taken yet."""
    try:
        with open(app_env[FILE_DIALOG_ANSWERS_ENV], encoding="utf-8") as f:
            return json.load(f)
    except FileNotFoundError:
        return []


def png_pixels(path):
    """(width, height, RGB bytes) of a PNG on disk, read by ImageMagick. One
    failed read is tried again: in one clean run, with eight scenarios
    starting at once, `convert` failed on a page screenshot that it read
    whole afterwards ("no images defined", nothing else said)."""
    for attempt in (1, 2):
        done = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], capture_output=True, timeout=30)
        if done.returncode == 0 or attempt == 2:
            break
        print(f"convert failed on {path}, trying again: {done.stderr.decode(errors='replace').strip()}")
    assert done.returncode == 0, done.stderr.decode(errors="replace")
    return _ppm(done.stdout)


def _ppm(data):
    """(width, height, RGB bytes) of a binary PPM."""
    m = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
    assert m, data[:20]
    w, h = int(m.group(1)), int(m.group(2))
    return w, h, data[m.end():m.end() + w * h * 3]


def page_offset_on_screen(drv, page_ppm, screen_ppm, points):
    """(points that differ, dx, dy): where the page sits in the window below
    its title strip, found by comparing the page's pixels at `points` with
    the grabbed screen at each candidate offset."""
    pw, ph, page = page_ppm
    sw, sh, screen = screen_ppm
    win = drv.get_window_rect()

    def mismatch(ox, oy):
        bad = 0
        for x, y in points:
            x, y = int(x), int(y)
            sx, sy = ox + x, oy + y
            if not (0 <= sx < sw and 0 <= sy < sh):
                return len(points)
            a, b = (y * pw + x) * 3, (sy * sw + sx) * 3
            if max(abs(page[a + k] - screen[b + k]) for k in range(3)) > 6:
                bad += 1
        return bad

    return min((mismatch(win["x"] + dx, win["y"] + dy), dx, dy) for dx in range(0, 4) for dy in range(0, 48))


def screen_shows_page(drv, name):
    """Grabs the whole X screen (what the user sees, native layers included)
    and checks that the window shows the page as WebDriver draws it: nothing
    drawn outside the page covers any part of it. Saves both pictures."""
    page_png = screenshot(drv, name)
    screen_png = os.path.join(os.environ["TV_E2E_SCREENSHOTS"], name + "-screen.png")
    sw, sh, screen = x_screen.grab_to(screen_png)
    pw, ph, page = png_pixels(page_png)
    points = [(pw * (i + 0.5) // 32, ph * (j + 0.5) // 24) for i in range(32) for j in range(24)]
    best = page_offset_on_screen(drv, (pw, ph, page), (sw, sh, screen), points)
    assert best[0] <= len(points) // 50, f"{best[0]} of {len(points)} points differ (see {screen_png})"
