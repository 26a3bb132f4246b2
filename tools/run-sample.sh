#!/usr/bin/env bash
# The run command: installs, builds, creates the sample database (the
# embedded engine's file in build/bin/DATA) when it is missing, and starts
# the console on it as the sample's dispatcher. Extra arguments go to the
# console (e.g. another login name, or M to start in the notification area).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${DORVEX_BUILD_DIR:-$root/build}
"$root/tools/build.sh"
bin="$build/bin"
data="$bin/DATA"
if [ ! -f "$data/DORVEX.DB" ]; then
    mkdir -p "$data"
    "$bin/dorvexdb" sample "$data"
else
    echo "The sample database is in $data"
fi
# The start-up file beside the program names the sample.
[ -f "$bin/VESTRAMO.INI" ] || printf 'SAMPLE\r\n\r\n' >"$bin/VESTRAMO.INI"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display to show the console on: run this from a desktop session (or under xvfb-run)." >&2
    exit 1
fi
if [ $# -eq 0 ]; then
    set -- DISPATCH
fi
exec "$bin/dorvex" "$@"
