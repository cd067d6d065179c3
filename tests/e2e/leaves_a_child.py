"""Scenarios that leave a process of their HOME behind, as a killed
application leaves its curl or ffmpeg child, for test_nothing_left_running.
Not scenarios of the application: they run only from that check."""

import os
import subprocess
import time


def leave_a_child(home):
    """A sleeper whose parent exits at once (an orphan), marked for the check
    to find; then a file saying it was left."""
    mark = os.environ["TV_LEFT_CHILD_MARK"]
    subprocess.run(["sh", "-c", "sleep 900 &"], env=dict(os.environ, HOME=home), check=True, timeout=30)
    with open(mark, "w") as f:
        f.write("left")


def test_ends_with_a_child_left(home):
    leave_a_child(home)


def test_hangs_with_a_child_left(home):
    leave_a_child(home)
    time.sleep(900)
