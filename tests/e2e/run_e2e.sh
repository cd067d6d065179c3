#!/usr/bin/env bash
# run_e2e.sh TESTS APP BACKEND SCREENSHOT_DIR   (TESTS: a scenario file or the folder)
# Gives the tests a display (when there is none) and a private session bus, so
# that the application's single-instance hand-over works as on a desktop.
set -euo pipefail
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp" "$0" "$@"
fi
export TV_E2E_APP="$2" TV_E2E_BACKEND="$3" TV_E2E_SCREENSHOTS="$4"
mkdir -p "$4"
# Debian's python has selenium and pytest; another python3 first on PATH may not.
exec dbus-run-session -- /usr/bin/python3 -m pytest -q -p no:cacheprovider "$1"
