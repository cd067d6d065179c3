"""An S3 gateway of the scenario's own on the run's shared one-machine Ceph
(scripts/ceph-one-machine start-gateway): the same buckets and users as the
run's gateway, on a port of its own, so that a scenario can stop it and
start it again, as an engine that goes down and comes back, while the other
tests of the run go on using theirs."""

import os
import subprocess

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                      "ceph-one-machine")


class ScenarioGateway:
    def __init__(self, ceph_dir):
        self._dir = ceph_dir
        out = self._run("start-gateway")
        self.endpoint = out.strip().rpartition("TESSARVOLDE_S3_ENDPOINT=")[2]
        self._port = self.endpoint.rpartition(":")[2]
        self.running = True

    def stop(self):
        """Returns once the gateway's process has ended (the monitor and the
        OSD keep running)."""
        self._run("stop-gateway", self._port)
        self.running = False

    def start(self):
        """Starts it again on its port; returns once it answers."""
        self._run("start-gateway", self._port)
        self.running = True

    def close(self):
        if self.running:
            self.stop()

    def _run(self, *args):
        done = subprocess.run([SCRIPT, args[0], self._dir, *args[1:]], capture_output=True,
                              text=True, timeout=180)
        if done.returncode != 0:
            raise RuntimeError(f"ceph-one-machine {args[0]} failed: {done.stderr.strip()}")
        return done.stdout
