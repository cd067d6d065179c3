"""Sync under faults, one account on two homes: every sync endpoint refuses
once, an upload's curl child is killed, both homes edit at once (different
files and one file on both), and A's application is killed and started
again. Then both homes hold the same files apart from media, the video is
whole in the cloud, no download temporary is left, and the edit made last
on one file wins on both. After that: an upload and a download cut after a
few bytes, a download stalled, both realtime sockets dropped, and B killed
in the middle of a download and started again; each file still arrives
whole and no temporary is left. With the objects on an S3 engine, its
gateway also stops in the middle of a sweep of several files and starts
again."""

import json
import os
import signal
import urllib.error
import urllib.request
import uuid

from selenium.webdriver.support.ui import WebDriverWait

from conftest import _wait_until, curl_children_of_home, ended, start_app_driver
from import_support import STAGES
from two_homes import (SUPPORT, first_home_signed_in, quit_quietly, read, refuse_realtime_tokens,
                       reported, script, second_home, session_call, sign_in, workspace_ids,
                       workspaces_root, write_whole)

MEDIA = (".mp4", ".mov", ".webm", ".mkv", ".png", ".jpg", ".jpeg", ".webp", ".gif")
ENDPOINTS = ("/api/workspaces/sync/presign", "/api/sync/upsert", "/api/sync/rows",
             "/api/workspaces/sync/presign-get", "/api/workspaces/list")


def synced_files(folder):
    """relpath -> content of every file sync carries in full (media stays in the cloud)."""
    out = {}
    for root, dirs, files in os.walk(folder):
        dirs[:] = [d for d in dirs if not d.startswith(".")]
        for name in files:
            if name.startswith(".") or name.lower().endswith(MEDIA):
                continue
            path = os.path.join(root, name)
            out[os.path.relpath(path, folder)] = read(path)
    return out


def temporaries(home):
    found = []
    for root, _, files in os.walk(os.path.join(home, SUPPORT)):
        found += [f for f in files if f.endswith(".tessarvolde-tmp")]
    return found


def upload_curl(home):
    """A running upload child of the home's application, or None."""
    for pid in curl_children_of_home(home):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                if b"-T\0" in f.read():
                    return pid
        except OSError:
            continue
    return None


def app_of(home, app):
    """The application's process in that home, or None."""
    for entry in filter(str.isdigit, os.listdir("/proc")):
        try:
            if os.path.realpath(f"/proc/{entry}/exe") != os.path.realpath(app):
                continue
            with open(f"/proc/{entry}/environ", "rb") as f:
                if f"HOME={home}".encode() in f.read().split(b"\0"):
                    return int(entry)
        except OSError:
            continue
    return None


def transfer_fault(backend, method, action, after_bytes=1000, times=1):
    """The next `times` object transfers of `method` break after that many
    bytes, at the backend's storage or, on an S3 engine, at its proxy."""
    if backend.object_proxy:
        backend.object_proxy.fault(method, action, after_bytes, times)
        return
    backend.post_json("/_control/transfer-fault", {"method": method, "action": action,
                                                   "after_bytes": after_bytes, "times": times})


def reset_faults(backend):
    backend.post_json("/_control/reset", {})
    if backend.object_proxy:
        backend.object_proxy.reset()


def object_requested(backend, method, relpath):
    if backend.object_proxy:
        seen = backend.object_proxy.requests()
    else:
        seen = [r for r in backend.get_json("/_control/requests") if r["path"].startswith("/storage/")]
    return any(r["method"] == method and r["path"].endswith("/" + relpath) for r in seen)


def record(tag):
    """A record larger than the bytes a fault lets through."""
    return json.dumps({"tag": tag, "pad": "x" * 8000})


def cloud_copy(backend, home, ws, relpath):
    """The bytes the cloud serves for the relpath, fetched as a download
    would; None while it has none."""
    try:
        reply = json.loads(session_call(backend, home, "/api/workspaces/sync/presign-get",
                                        {"relpaths": [relpath], "workspace_uuid": ws}))
        with urllib.request.urlopen(reply["downloads"][0]["url"], timeout=30) as r:
            return r.read()
    except (OSError, KeyError, IndexError):
        return None


def answer_status(backend, home, path, body):
    """The status the backend answers a call of the home's with."""
    try:
        session_call(backend, home, path, body)
        return 200
    except urllib.error.HTTPError as e:
        return e.code


def gateway_stopped_mid_sweep(backend, home, ws, a_ws, arrives):
    """The S3 gateway stopped while A sends several files (one upload held at
    the proxy, so the sweep cannot end before) and started again: the
    backend answers what needs the engine with a 5xx at once instead of
    hanging or ending, the application's retries do the rest, and each file
    ends in the bucket once and whole, with one record, and in B."""
    files = {f"held/gateway-{i}.json": record(f"gateway-{i}") for i in range(6)}
    backend.object_proxy.fault("PUT", "hold", 0, 1, path_end="/held/gateway-0.json")
    # The six appear at once (a folder moved in), so that one pass sends them
    # together: written one by one, a slow machine's first pass may see only
    # the held one, and the others wait behind it until the gateway is gone.
    staging = os.path.join(home, "staging", "held")
    for relpath, content in files.items():
        write_whole(os.path.join(staging, os.path.basename(relpath)), content)
    os.rename(staging, os.path.join(a_ws, "held"))
    _wait_until(lambda: object_requested(backend, "PUT", "held/gateway-0.json"), 60,
                "the sweep's held upload")

    def listed(path, key):
        """This scenario's relpaths the backend lists at `path` (a listing of
        the bucket or of the records), sorted."""
        reply = json.loads(session_call(backend, home, path, {"workspace_uuid": ws}))
        return sorted(o["relpath"] for o in reply[key] if "/gateway-" in o["relpath"])

    # The others in the gateway before it stops: on a slow machine their
    # uploads may still be on their way when the held one is seen.
    others = set(files) - {"held/gateway-0.json"}
    _wait_until(lambda: others <= set(listed("/api/workspaces/sync/list", "objects")), 60,
                "the other uploads in the gateway")
    backend.gateway.stop()
    try:
        assert 500 <= answer_status(backend, home, "/api/workspaces/sync/list",
                                    {"workspace_uuid": ws}) < 600
        # The held upload goes on to the stopped gateway and fails; the
        # sweep's report of the others needs the engine too, and is refused.
        backend.object_proxy.reset()
        _wait_until(lambda: any(reported(backend, r) for r in files), 60,
                    "A's report of the files while the gateway is down")
    finally:
        backend.gateway.start()

    for relpath, content in files.items():
        arrives(relpath, content, f"{relpath} in B after the gateway came back")

    # Every file once in the bucket and once in the records (no copy under
    # another name), with the bytes A wrote.
    assert listed("/api/workspaces/sync/list", "objects") == sorted(files)
    assert listed("/api/sync/rows", "rows") == sorted(files)
    for relpath, content in files.items():
        assert cloud_copy(backend, home, ws, relpath) == content.encode(), relpath


def test_sync_survives_faults(driver, backend, app_env, home):
    wait = WebDriverWait(driver, 60)
    refuse_realtime_tokens(backend)
    ws = first_home_signed_in(driver, backend, app_env, home, wait)
    a_ws = os.path.join(workspaces_root(home), ws)

    with second_home(app_env) as (b_env, b_driver):
        b_home = b_env["HOME"]
        sign_in(b_driver, backend, b_env, WebDriverWait(b_driver, 60))
        _wait_until(lambda: workspace_ids(b_home) == [ws], 60, "B on A's workspace")
        b_ws = os.path.join(workspaces_root(b_home), ws)

        for path in ENDPOINTS:
            script(backend, path, 503, body="unavailable")

        # A video whose rate-limited upload lasts long enough to kill its curl.
        video = str(uuid.uuid4())
        video_bytes = os.urandom(8 * 1024 * 1024)
        write_whole(os.path.join(a_ws, "original-videos", video, video + ".mp4"), video_bytes)
        write_whole(os.path.join(a_ws, "original-videos", video, "info.json"),
                    json.dumps({"uuid": video, "original_filename": "talk.mp4",
                                "imported_at_unix": 1, "ext": "mp4",
                                "video_bytes": len(video_bytes),
                                "import_status": {s: {"state": "done"} for s in STAGES}}))
        found = []
        _wait_until(lambda: found.append(upload_curl(home)) or found[-1], 60, "the video's upload")
        os.kill(found[-1], signal.SIGKILL)

        # Both homes edit at once; then one file on both, B's edit last.
        for i in range(10):
            write_whole(os.path.join(a_ws, "clips", "c", f"a{i}.json"), json.dumps({"a": i}))
            write_whole(os.path.join(b_ws, "clips", "c", f"b{i}.json"), json.dumps({"b": i}))
        write_whole(os.path.join(a_ws, "notes", "shared.json"), '"from A"')
        _wait_until(lambda: reported(backend, "notes/shared.json"), 60, "A's shared edit sent")
        write_whole(os.path.join(b_ws, "notes", "shared.json"), '"from B"')

        # A is killed and started again.
        app = app_of(home, app_env["TV_E2E_APP"])
        assert app is not None
        os.kill(app, signal.SIGKILL)
        _wait_until(lambda: ended(app), 30, "A's application to end")
        # The fixture's driver stays for the fixture to end; the new one is ours.
        a_driver = start_app_driver(app_env)
        try:
            WebDriverWait(a_driver, 60).until(
                lambda d: d.find_elements("css selector", ".app .sidebar"))

            seen = {}

            def converged():
                a, b = synced_files(a_ws), synced_files(b_ws)
                seen["differing"] = sorted(k for k in set(a) | set(b) if a.get(k) != b.get(k))
                seen["shared"] = (a.get(os.path.join("notes", "shared.json")),
                                  b.get(os.path.join("notes", "shared.json")))
                return a == b and seen["shared"][0] == '"from B"' \
                    and all(os.path.join("clips", "c", f"{k}{i}.json") in a
                            for k in "ab" for i in range(10))

            try:
                _wait_until(converged, 120, "both homes to hold the same files")
            except AssertionError as e:
                raise AssertionError(f"{e}: {seen}") from None
            _wait_until(lambda: cloud_copy(backend, home, ws,
                                           f"original-videos/{video}/{video}.mp4") == video_bytes,
                        120, "the whole video in the cloud")
            # A download may be under way; what the killed A's curl children
            # wrote after its restart goes at its next periodic sweep.
            _wait_until(lambda: temporaries(home) == [] and temporaries(b_home) == [], 60,
                        "no download temporary left")

            def arrives(relpath, content, what):
                _wait_until(lambda: read(os.path.join(b_ws, relpath)) == content, 120, what)

            # An upload cut after some bytes: A's next cycle sends it again.
            reset_faults(backend)
            transfer_fault(backend, "PUT", "cut")
            write_whole(os.path.join(a_ws, "notes", "cut-put.json"), record("put"))
            arrives(os.path.join("notes", "cut-put.json"), record("put"), "the cut upload in B")
            # A download cut after some bytes: B tries again.
            transfer_fault(backend, "GET", "cut")
            write_whole(os.path.join(a_ws, "notes", "cut-get.json"), record("get"))
            arrives(os.path.join("notes", "cut-get.json"), record("get"), "the cut download in B")

            # Both sockets dropped: a later edit still reaches B.
            backend.post_json("/_control/realtime", {"action": "drop"})
            write_whole(os.path.join(a_ws, "notes", "after-drop.json"), record("drop"))
            arrives(os.path.join("notes", "after-drop.json"), record("drop"), "the edit after the drop")

            # A download stalls and B is killed in the middle of it; once the
            # stalled transfer is let go and B starts again, the file comes
            # whole and the torn temporary is gone. Every download stalls
            # until then: A may be fetching something of its own meanwhile.
            transfer_fault(backend, "GET", "stall", times=100)
            write_whole(os.path.join(a_ws, "notes", "stalled.json"), record("stall"))
            _wait_until(lambda: object_requested(backend, "GET", "notes/stalled.json"), 60,
                        "B's download of the stalled file")
            b_app = app_of(b_home, app_env["TV_E2E_APP"])
            assert b_app is not None
            os.kill(b_app, signal.SIGKILL)
            _wait_until(lambda: ended(b_app), 30, "B's application to end")
            assert read(os.path.join(b_ws, "notes", "stalled.json")) is None
            reset_faults(backend)
            # Its curl child outlives it until the stalled transfer breaks.
            _wait_until(lambda: not curl_children_of_home(b_home), 60, "B's curl children to end")
            b_again = start_app_driver(b_env)
            try:
                WebDriverWait(b_again, 60).until(
                    lambda d: d.find_elements("css selector", ".app .sidebar"))
                arrives(os.path.join("notes", "stalled.json"), record("stall"),
                        "the stalled file in B after its restart")
                _wait_until(lambda: temporaries(home) == [] and temporaries(b_home) == [], 60,
                            "no download temporary left")
                if backend.gateway:
                    gateway_stopped_mid_sweep(backend, home, ws, a_ws, arrives)
            finally:
                quit_quietly(b_again)
        finally:
            quit_quietly(a_driver)
