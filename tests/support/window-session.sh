# shellcheck shell=bash
# The X session the window tests share, sourced by each of them (they run
# under "set -euo pipefail"): a work directory that is removed with every
# process started for it, the program on the sample database in a program
# directory of its own, a display of its own with a window manager, and
# the helpers that find windows and read colours out of screenshots.
#
# A test script goes:
#   requireTools Xvfb openbox ...
#   makeWorkDir
#   setUpProgram DORVEX_BINARY DORVEXDB_BINARY
#   startDesktop [--tray]
#   startConsole [NAME=VALUE...]
# and reports a failed check with fail MESSAGE.

# Skips the test (exit 77) when one of the tools is not installed.
requireTools() { # TOOL...
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
    done
}

# $work, removed on exit after every process in $pids is killed.
makeWorkDir() {
    work=$(mktemp -d)
    pids=()
    trap cleanup EXIT
}
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
# Ends the test as failed, with what the console wrote. When $failShot is
# set, the screen as it was is kept there first.
fail() { # MESSAGE
    echo "FAIL: $*"
    if [ -n "${failShot:-}" ]; then
        [ -n "${DISPLAY:-}" ] && import -window root "$failShot" 2>/dev/null || true
    fi
    cat "$work/console.log" 2>/dev/null || true
    exit 1
}

# The colours of a region of an image as RRGGBB, one per line, row by row.
pixels() { # FILE X Y WIDTH HEIGHT
    convert "$1" -crop "$4x$5+$2+$3" +repage -depth 8 txt:- |
        awk 'NR > 1 { for (i = 1; i <= NF; i++) if ($i ~ /^#/) { print toupper(substr($i, 2, 6)); break } }'
}
# Runs of equal lines as "VALUE START LENGTH" (START counted from 0).
runs() {
    awk 'NR == 1 { c = $1; s = 0; n = 1; next } $1 == c { n++; next } { print c, s, n; c = $1; s = NR - 1; n = 1 }
         END { if (n) print c, s, n }'
}

# The id of the first window titled exactly TITLE, shown or not, or nothing.
windowNamed() { # TITLE
    local tree
    # The tree walk fails when a window goes away under it: walk again.
    for _ in 1 2 3 4 5; do
        if tree=$(xwininfo -root -tree 2>/dev/null); then
            awk -v t="\"$1\": " 'index($0, t) && !w { w = $1 } END { print w }' <<<"$tree"
            return
        fi
        sleep 0.1
    done
}
# Prints the window's id once there is a window titled TITLE, or nothing
# when there is none within SECONDS or the console has ended.
waitWindow() { # TITLE [SECONDS, 10]
    local w="" i
    for i in $(seq 1 $((${2:-10} * 10))); do
        w=$(windowNamed "$1")
        [ -n "$w" ] && break
        [ -z "${console:-}" ] || kill -0 "$console" 2>/dev/null || break
        sleep 0.1
    done
    echo "$w"
}
# Succeeds once no window is titled TITLE, fails when one still is after
# SECONDS.
waitGone() { # TITLE [SECONDS, 10]
    local i
    for i in $(seq 1 $((${2:-10} * 10))); do
        [ -z "$(windowNamed "$1")" ] && return 0
        sleep 0.1
    done
    return 1
}
geometryOf() { # WINDOW: left top width height
    xwininfo -id "$1" | awk '/Absolute upper-left X:/ { x = $4 } /Absolute upper-left Y:/ { y = $4 }
                             /^ *Width:/ { w = $2 } /^ *Height:/ { h = $2 } END { print x, y, w, h }'
}

# A program directory of its own in $work: the program, its start-up file,
# the sample database in DATA.
setUpProgram() { # DORVEX_BINARY DORVEXDB_BINARY
    cp "$1" "$work/dorvex"
    mkdir -p "$work/DATA" "$work/config" "$work/runtime"
    chmod 700 "$work/runtime"
    "$2" sample "$work/DATA" >/dev/null
    printf 'SAMPLE\r\n\r\n' >"$work/VESTRAMO.INI"
}

# Xvfb on a display it picks itself, so that parallel runs never meet, with
# openbox on it (and with --tray a notification area, trayer); exports
# DISPLAY.
startDesktop() { # [--tray]
    local i
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
    pids+=($!)
    for i in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.1; done
    [ -s "$work/display" ] || { echo "FAIL: Xvfb did not start"; exit 1; }
    export DISPLAY=":$(head -n 1 "$work/display")"
    for i in $(seq 1 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
    XDG_CONFIG_HOME="$work/config" openbox --sm-disable >/dev/null 2>&1 &
    pids+=($!)
    if [ "${1:-}" = --tray ]; then
        trayer --edge top --align right --widthtype pixel --width 120 --height 24 >/dev/null 2>&1 &
        pids+=($!)
    fi
    sleep 1
}

# The console on the real display, its output in console.log; its process
# id in $console. NAME=VALUE adds to its environment.
startConsole() { # [NAME=VALUE...]
    unset QT_QPA_PLATFORM
    env XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" "$@" "$work/dorvex" DISPATCH \
        >"$work/console.log" 2>&1 &
    console=$!
    pids+=($console)
}
# Creates the stop-signal file in the fax path, which ends the console at
# its next tick (the sample refreshes every 10 seconds); fails when the
# console still runs 20 seconds later.
stopConsole() {
    local i
    touch "$work/DATA/FAXES/DORVEX.OUT"
    for i in $(seq 1 200); do
        kill -0 "$console" 2>/dev/null || return 0
        sleep 0.1
    done
    ! kill -0 "$console" 2>/dev/null
}
