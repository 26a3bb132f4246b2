#!/usr/bin/env bash
# The console as a user starts it: on the sample database, in a real X
# window (Xvfb) with a notification area (trayer). Checks that the window
# "Dorvex Fax Dispatch" appears, takes a screenshot, and that creating
# DORVEX.OUT in the fax path ends the process.
#   window-test.sh DORVEX_BINARY DORVEXDB_BINARY SCREENSHOT_PNG
set -euo pipefail
dorvex=$1
dorvexdb=$2
shot=$3

for tool in Xvfb trayer xwininfo xdpyinfo import; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

# A program directory of its own: the program, its start-up file, the sample.
cp "$dorvex" "$work/dorvex"
mkdir -p "$work/DATA" "$work/config" "$work/runtime"
chmod 700 "$work/runtime"
"$dorvexdb" sample "$work/DATA" >/dev/null
printf 'SAMPLE\r\n\r\n' >"$work/VESTRAMO.INI"

display=""
for n in $(seq 90 140); do
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "no free display"; exit 1; }
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=$display
for i in $(seq 1 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
trayer --edge top --align right --widthtype pixel --width 120 --height 24 >/dev/null 2>&1 &
pids+=($!)
sleep 1

unset QT_QPA_PLATFORM
XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" "$work/dorvex" DISPATCH >"$work/console.log" 2>&1 &
console=$!
pids+=($console)

found=""
for i in $(seq 1 150); do
    if xwininfo -root -tree | grep -q '"Dorvex Fax Dispatch": '; then found=yes; break; fi
    kill -0 "$console" 2>/dev/null || break
    sleep 0.1
done
if [ -z "$found" ]; then
    echo "FAIL: no window titled \"Dorvex Fax Dispatch\""
    cat "$work/console.log"
    exit 1
fi
sleep 1
import -window root "$shot"
[ -s "$shot" ] || { echo "FAIL: no screenshot"; exit 1; }
echo "screenshot: $shot"

# The stop-signal file in the fax path ends the console at its next tick
# (the sample refreshes every 10 seconds).
touch "$work/DATA/FAXES/DORVEX.OUT"
for i in $(seq 1 200); do
    kill -0 "$console" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$console" 2>/dev/null; then
    echo "FAIL: the console still runs 20 seconds after DORVEX.OUT was created"
    exit 1
fi
wait "$console" && status=0 || status=$?
[ "$status" -eq 0 ] || { echo "FAIL: the console exited with $status"; cat "$work/console.log"; exit 1; }
# It closed without asking and kept its layout.
[ -f "$work/config/DORVEXD.INI" ] || { echo "FAIL: no layout file written"; exit 1; }
grep -q '^SortOrder=RTDISP' "$work/config/DORVEXD.INI" || { echo "FAIL: layout lacks the sort order"; exit 1; }
echo "PASS"
