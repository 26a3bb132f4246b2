#!/usr/bin/env bash
# The configuration dialog as a user opens it: the console on the sample
# database in a real X window (Xvfb, openbox), a master password set with
# dorvexdb, the shortcut menu's "Dorvex Configuration...", the password
# dialog, a field typed in lower case (shown upper case), Save and "Save
# Changes?", and the change seen through dorvexdb dump. A wrong password
# first is refused and opens nothing.
#   config-window-test.sh DORVEX_BINARY DORVEXDB_BINARY SCREENSHOT_PNG
set -euo pipefail
dorvex=$1
dorvexdb=$2
shot=$3

for tool in Xvfb openbox xwininfo xdpyinfo xdotool import convert; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    [ -n "${DISPLAY:-}" ] && import -window root "${shot%.png}-failed.png" 2>/dev/null || true
    cat "$work/console.log" 2>/dev/null || true
    exit 1
}

# The id of the first window with this title, or nothing.
findWindow() { # TITLE
    xwininfo -root -tree 2>/dev/null | awk -v t="\"$1\": " 'index($0, t) && !w { w = $1 } END { print w }' || true
}
waitWindow() { # TITLE SECONDS
    local w=""
    for i in $(seq 1 $(($2 * 10))); do
        w=$(findWindow "$1")
        [ -n "$w" ] && break
        kill -0 "$console" 2>/dev/null || break
        sleep 0.1
    done
    echo "$w"
}
waitGone() { # TITLE SECONDS
    for i in $(seq 1 $(($2 * 10))); do
        [ -z "$(findWindow "$1")" ] && return 0
        sleep 0.1
    done
    return 1
}
field() { # NAME: the configuration record's field as dorvexdb dump shows it
    "$dorvexdb" dump "$work/DATA" FAXCF 2>/dev/null |
        awk -F '\t' -v f="$1" 'NR == 1 { for (i = 1; i <= NF; i++) if ($i == f) c = i; next } NR == 2 { print $c }'
}
openConfiguration() {
    # The grid's shortcut menu: View/Dispatch, Fax Information, then
    # Dorvex Configuration.
    xdotool mousemove --window "$list" 200 150 click 3
    sleep 0.5
    xdotool key Down Down Down Return
}

cp "$dorvex" "$work/dorvex"
mkdir -p "$work/DATA" "$work/config" "$work/runtime"
chmod 700 "$work/runtime"
"$dorvexdb" sample "$work/DATA" >/dev/null
printf 'SAMPLE\r\n\r\n' >"$work/VESTRAMO.INI"
printf 'Secret7\n' | "$dorvexdb" config "$work/DATA" --master-password >/dev/null
[ -n "$(field MPASS)" ] || fail "dorvexdb set no master password"
unit=$(field FAXUNIT)

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
for i in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "FAIL: Xvfb did not start"; exit 1; }
export DISPLAY=":$(head -n 1 "$work/display")"
for i in $(seq 1 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
XDG_CONFIG_HOME="$work/config" openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
sleep 1

unset QT_QPA_PLATFORM
XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" "$work/dorvex" DISPATCH >"$work/console.log" 2>&1 &
console=$!
pids+=($console)

list=$(waitWindow "Dorvex Fax Dispatch" 15)
[ -n "$list" ] || fail "no window titled \"Dorvex Fax Dispatch\""
sleep 1

# ---- a wrong password opens nothing --------------------------------------------
openConfiguration
gate=$(waitWindow "Password Dialog" 10)
[ -n "$gate" ] || fail "the master password was not asked for"
xdotool type --delay 30 "secret7"
xdotool key Return
sleep 1
[ -z "$(findWindow "Dorvex Configuration")" ] || fail "a wrong password opened the configuration"
xdotool key Return # "Incorrect Password! Access Denied."
sleep 0.5
echo "wrong password: refused"

# ---- the right one ---------------------------------------------------------------
openConfiguration
gate=$(waitWindow "Password Dialog" 10)
[ -n "$gate" ] || fail "the master password was not asked for the second time"
xdotool type --delay 30 "Secret7"
xdotool key Return
dialog=$(waitWindow "Dorvex Configuration" 10)
[ -n "$dialog" ] || fail "no window titled \"Dorvex Configuration\" after the password"
sleep 1
# The unit name edit has the focus; its text is replaced in lower case.
xdotool key ctrl+a
xdotool type --delay 30 "window-unit"
sleep 0.5
import -window "$dialog" "$shot"
[ -s "$shot" ] || fail "no screenshot"
echo "screenshot: $shot"

# Every tab in turn (Ctrl+Tab), for looking at; the seventh returns to
# the first.
for tab in 1 2 3 4 5 6 7; do
    xdotool key ctrl+Tab
    sleep 0.3
    [ "$tab" -lt 7 ] && import -window "$dialog" "${shot%.png}-tab$((tab + 1)).png"
done
geometry=$(xwininfo -id "$dialog")
width=$(awk '/^ *Width:/ { print $2 }' <<<"$geometry")
height=$(awk '/^ *Height:/ { print $2 }' <<<"$geometry")
[ "$width" -ge 470 ] && [ "$height" -ge 297 ] || fail "the dialog is ${width}x$height, smaller than 470x297"
echo "dialog: ${width}x$height"

# The vertical banner's dark strip along the left edge (above its text)
# gives where the toolbar starts; Save is its first button.
banner=$(convert "$shot" -crop "80x1+0+4" +repage -depth 8 txt:- |
    awk 'NR > 1 { for (i = 1; i <= NF; i++) if ($i ~ /^#/) { c = substr($i, 2, 6); break }
                  if (c != "000080") { print NR - 2; exit } }')
[ -n "$banner" ] && [ "$banner" -ge 10 ] || fail "no banner along the dialog's left edge"
echo "banner: $banner pixels wide"
xdotool mousemove --window "$dialog" $((banner + 16)) 14 click 1
sleep 1
# "Save Changes?": Yes is the default button.
xdotool key Return
waitGone "Dorvex Configuration" 10 || fail "Save did not close the dialog"
echo "saved and closed"

stored=$(field FAXUNIT)
[ "$stored" = "WINDOW-UNIT" ] || fail "FAXUNIT is \"$stored\" after the save, not WINDOW-UNIT (was $unit)"
echo "dump: FAXUNIT $stored"
kill -0 "$console" 2>/dev/null || fail "the console ended after the configuration closed"

touch "$work/DATA/FAXES/DORVEX.OUT"
for i in $(seq 1 200); do
    kill -0 "$console" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$console" 2>/dev/null && fail "the console still runs 20 seconds after DORVEX.OUT was created"
echo "PASS"
