#!/usr/bin/env bash
# The configuration dialog as a user opens it: the console on the sample
# database in a real X window (Xvfb, openbox), a master password set with
# dorvexdb, the shortcut menu's "Dorvex Configuration...", the password
# dialog, a field typed in lower case (shown upper case), Save and "Save
# Changes?", and the change seen through dorvexdb dump. A wrong password
# first is refused and opens nothing.
#   config-window-test.sh DORVEX_BINARY DORVEXDB_BINARY SCREENSHOT_PNG
set -euo pipefail
. "$(dirname "$0")/../support/window-session.sh"
dorvex=$1
dorvexdb=$2
shot=$3

requireTools Xvfb openbox xwininfo xdpyinfo xdotool import convert
makeWorkDir
failShot="${shot%.png}-failed.png"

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

setUpProgram "$dorvex" "$dorvexdb"
printf 'Secret7\n' | "$dorvexdb" config "$work/DATA" --master-password >/dev/null
[ -n "$(field MPASS)" ] || fail "dorvexdb set no master password"
unit=$(field FAXUNIT)

startDesktop
startConsole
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
[ -z "$(windowNamed "Dorvex Configuration")" ] || fail "a wrong password opened the configuration"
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
read -r _ _ width height <<<"$(geometryOf "$dialog")"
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

stopConsole || fail "the console still runs 20 seconds after DORVEX.OUT was created"
echo "PASS"
