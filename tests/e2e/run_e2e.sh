#!/usr/bin/env bash
# run_e2e.sh TESTS APP BACKEND SCREENSHOT_DIR   (TESTS: a scenario file or the folder)
# Gives the tests a display of their own and a private session bus, so that
# the application's single-instance hand-over works as on a desktop. Never the
# caller's display: the scenarios grab the whole screen, and other tests'
# windows there would cover the application.
set -euo pipefail
if [ -z "${TV_E2E_OWN_DISPLAY:-}" ]; then
  export TV_E2E_OWN_DISPLAY=1
  # -noreset: the server stays as it is when its last client leaves (a reset
  # drops a client connecting at that moment).
  exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp -noreset" "$0" "$@"
fi
export TV_E2E_APP="$2" TV_E2E_BACKEND="$3" TV_E2E_SCREENSHOTS="$4"
mkdir -p "$4"
# Debian's python has selenium and pytest; another python3 first on PATH may not.
exec dbus-run-session -- /usr/bin/python3 -m pytest -q -p no:cacheprovider "$1"
