"""No scenario leaves a process of its own running, however it ends: one that
ends with an orphaned child fails and its child is gone, and one that hangs
until CTest kills it at its time limit takes its orphaned child with it."""

import os
import subprocess

from conftest import _wait_until, bound

HERE = os.path.dirname(os.path.abspath(__file__))
RUN = os.path.join(HERE, "run_e2e.sh")
SCENARIOS = os.path.join(HERE, "leaves_a_child.py")


def marked(mark):
    """Live sleepers whose environment holds the mark (the whole run holds
    it: its display and bus may still be going away when it returns)."""
    found = []
    for entry in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{entry}/comm") as f:
                if f.read().strip() != "sleep":
                    continue
            with open(f"/proc/{entry}/environ", "rb") as f:
                if f"TV_LEFT_CHILD_MARK={mark}".encode() in f.read().split(b"\0"):
                    found.append(int(entry))
        except OSError:
            continue
    return found


def run_args(scenario, shots):
    # The scenarios start no application: its and the backend's paths go unused.
    return [RUN, f"{SCENARIOS}::{scenario}", "/bin/false", "/bin/false", shots]


def test_a_scenario_that_ends_with_a_child_left_fails_and_the_child_goes(tmp_path):
    mark = str(tmp_path / "left")
    env = dict(os.environ, TV_LEFT_CHILD_MARK=mark)
    env.pop("TV_E2E_OWN_DISPLAY", None)
    done = subprocess.run(run_args("test_ends_with_a_child_left", str(tmp_path)), env=env,
                          capture_output=True, text=True, timeout=300)
    assert os.path.exists(mark), done.stdout + done.stderr
    assert done.returncode != 0, done.stdout
    assert "still running once the scenario was over" in done.stdout and "sleep 900" in done.stdout, done.stdout
    assert marked(mark) == []


def test_a_scenario_killed_at_its_time_limit_takes_its_orphans_with_it(tmp_path):
    mark = str(tmp_path / "left")
    # A test project of one test, the hanging scenario, run by CTest as the
    # suite runs the scenarios. Its limit leaves room for the scenario's own
    # start (a display, a bus, the harness's imports): on a machine loaded
    # as the suite loads it, that alone took 20 s, and a scenario killed
    # before it left its child shows nothing.
    limit = int(bound(60))
    quoted = " ".join(f'"{a}"' for a in run_args("test_hangs_with_a_child_left", str(tmp_path)))
    (tmp_path / "CTestTestfile.cmake").write_text(
        f"add_test(hangs {quoted})\n"
        f'set_tests_properties(hangs PROPERTIES TIMEOUT {limit} ENVIRONMENT "TV_LEFT_CHILD_MARK={mark}")\n')
    env = dict(os.environ)
    env.pop("TV_E2E_OWN_DISPLAY", None)
    done = subprocess.run(["ctest", "--test-dir", str(tmp_path), "--output-on-failure"], env=env,
                          capture_output=True, text=True, timeout=limit + 300)
    assert "Timeout" in done.stdout, done.stdout
    assert os.path.exists(mark), "the scenario was killed before it left its child:\n" + done.stdout
    try:
        # CTest has killed the scenario's whole tree by the time it reports.
        _wait_until(lambda: not marked(mark), 5, "the orphan to be gone")
    finally:
        for pid in marked(mark):
            os.kill(pid, 9)
