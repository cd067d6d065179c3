"""scripts/launch: the application starts only once its own local backend
listens, on the port TESSARVOLDE_BACKEND_PORT names, and a busy port stops the
launch with the backend's own message."""

import os
import socket
import stat
import subprocess
import tempfile

import pytest

LAUNCH = os.environ["TV_LAUNCH_SCRIPT"]
BACKEND = os.environ["TV_LOCAL_BACKEND"]

# Stands in for the application: records how it was started and asks the
# backend it was pointed at for its sign-in page.
STUB_APP = """#!/bin/sh
printf '%s\\n' "$TESSARVOLDE_BACKEND_URL" "$@" > "$STUB_RECORD"
curl -sS -o /dev/null -w '%{http_code}\\n' "$TESSARVOLDE_BACKEND_URL/" >> "$STUB_RECORD"
"""


def free_port():
    """A port that is free now: taken and let go."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


@pytest.fixture
def tree():
    with tempfile.TemporaryDirectory(prefix="tv-launch-") as d:
        build = os.path.join(d, "build")
        os.makedirs(os.path.join(build, "local-backend"))
        app = os.path.join(build, "tessarvolde")
        with open(app, "w") as f:
            f.write(STUB_APP)
        os.chmod(app, stat.S_IRWXU)
        os.symlink(BACKEND, os.path.join(build, "local-backend", "tessarvolde-local-backend"))
        env = {k: v for k, v in os.environ.items() if not k.startswith("TESSARVOLDE_")}
        # Never the default port: the application a developer runs beside
        # the tests holds it.
        env.update(HOME=d, XDG_STATE_HOME=os.path.join(d, "state"),
                   STUB_RECORD=os.path.join(d, "record"),
                   TESSARVOLDE_BACKEND_PORT=str(free_port()))
        yield build, env


@pytest.fixture
def running_backend(tree):
    """A backend already holding a port, as one left over from an earlier run."""
    _, env = tree
    state = os.path.join(env["HOME"], "first-state")
    proc = subprocess.Popen([BACKEND, "--port", "0", "--state", state],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        url = proc.stdout.readline().strip()
        assert url.startswith("http://127.0.0.1:")
        yield url.rsplit(":", 1)[1]
    finally:
        proc.terminate()
        proc.wait(timeout=10)


def launch(build, env, *args):
    return subprocess.run([LAUNCH, build, *args], env=env, capture_output=True, text=True,
                          timeout=60)


def test_busy_port_stops_with_the_backends_error_and_starts_no_application(tree, running_backend):
    build, env = tree
    env["TESSARVOLDE_BACKEND_PORT"] = running_backend
    ran = launch(build, env)
    assert ran.returncode != 0
    assert f"[local-backend] port {running_backend} is already in use" in ran.stderr
    assert "TESSARVOLDE_BACKEND_PORT" in ran.stderr
    assert not os.path.exists(env["STUB_RECORD"])


def test_the_application_gets_the_url_of_the_port_it_was_given(tree):
    build, env = tree
    port = env["TESSARVOLDE_BACKEND_PORT"]
    ran = launch(build, env, "--flag")
    assert ran.returncode == 0, ran.stderr
    with open(env["STUB_RECORD"]) as f:
        url, arg, status = f.read().split("\n")[:3]
    assert url == f"http://127.0.0.1:{port}"
    assert arg == "--flag"
    assert status == "200"
    assert f"local backend at {url}" in ran.stderr


@pytest.mark.parametrize("port", ["80a", "-1", "8787 "])
def test_a_port_that_is_not_a_number_is_refused(tree, port):
    build, env = tree
    env["TESSARVOLDE_BACKEND_PORT"] = port
    ran = launch(build, env)
    assert ran.returncode != 0
    assert "must be a port number" in ran.stderr
    assert not os.path.exists(env["STUB_RECORD"])


def test_another_backend_url_starts_no_local_backend(tree):
    build, env = tree
    os.remove(os.path.join(build, "local-backend", "tessarvolde-local-backend"))
    env["TESSARVOLDE_BACKEND_URL"] = "http://127.0.0.1:9"
    ran = launch(build, env)
    assert "local backend" not in ran.stderr
    with open(env["STUB_RECORD"]) as f:
        assert f.read().split("\n")[0] == "http://127.0.0.1:9"


def test_model_server_settings_reach_the_backend_and_a_bad_one_stops_the_launch(tree):
    build, env = tree
    named = dict(env, TESSARVOLDE_LLM_URL="http://127.0.0.1:9/v1", TESSARVOLDE_LLM_MODEL="qwen")
    run = launch(build, named)
    assert run.returncode == 0, run.stderr
    assert "language features: http://127.0.0.1:9/v1 (model qwen); speech: built-in" in run.stderr
    os.remove(env["STUB_RECORD"])  # the application started; the next launch must not start it

    bad = dict(env, TESSARVOLDE_LLM_URL="ftp://127.0.0.1/v1")
    run = launch(build, bad)
    assert run.returncode == 1
    assert "TESSARVOLDE_LLM_URL must be an http:// or https:// address, not 'ftp://127.0.0.1/v1'" in run.stderr
    assert "see its message above" in run.stderr and "TESSARVOLDE_BACKEND_PORT" not in run.stderr
    assert not os.path.exists(env["STUB_RECORD"])


def test_a_backend_the_settings_file_names_is_used_and_none_is_started(tree):
    build, env = tree
    settings = os.path.join(env["HOME"], "Library", "Application Support", "Tessarvolde")
    os.makedirs(settings)
    with open(os.path.join(settings, "backend-settings.txt"), "w") as f:
        f.write("# the team's\nTESSARVOLDE_BACKEND_URL = https://192.0.2.10:8787/\n")
    ran = launch(build, env)
    assert "the team backend https://192.0.2.10:8787" in ran.stderr
    # The application was started and not pointed anywhere (the stand-in's
    # own request to the empty address fails): it reads the file itself.
    with open(env["STUB_RECORD"]) as f:
        assert f.readline() == "\n"
    assert not os.path.exists(env["XDG_STATE_HOME"])
