#!/usr/bin/env bash
# The user options as a dispatcher works them: the real console on the
# sample database in an X window (Xvfb, openbox). The dialog is opened by a
# double-click on the colour legend, a colour is changed in the real colour
# dialog and saved; then by the User Configuration button, where the sound
# switch is changed with the keys and saved. Each save is seen through
# "dorvexdb dump FAXEE", and the grid's rows and the legend follow in the
# screenshots.
#   user-options-window-test.sh DORVEX_BINARY DORVEXDB_BINARY SCREENSHOT_PREFIX
set -euo pipefail
. "$(dirname "$0")/../support/window-session.sh"
dorvex=$1
dorvexdb=$2
shots=$3

requireTools Xvfb openbox xwininfo xdpyinfo xdotool import convert
makeWorkDir

# Each colour as the class it shows: G, Y and R the sample's new, dispatched
# and deleted backgrounds, B the blue chosen here (#3366CC), . other. The
# tolerance takes in the shading of the focused cell.
classify() {
    awk 'function h(s) { return index("0123456789ABCDEF", substr(s, 1, 1)) * 16 + index("0123456789ABCDEF", substr(s, 2, 1)) - 17 }
         function near(r, g, b, R, G, B, t) { return (r - R) ^ 2 < t && (g - G) ^ 2 < t && (b - B) ^ 2 < t }
         { r = h(substr($1, 1, 2)); g = h(substr($1, 3, 2)); b = h(substr($1, 5, 2))
           if (near(r, g, b, 0, 255, 64, 2500)) print "G"
           else if (near(r, g, b, 255, 255, 0, 2500)) print "Y"
           else if (near(r, g, b, 255, 0, 0, 2500)) print "R"
           else if (near(r, g, b, 51, 102, 204, 900)) print "B"
           else print "." }'
}
# The column of a field in the FAXEE dump, by its name in the header.
personnel() { # FIELD -> the DISPATCH record's value
    "$dorvexdb" dump "$work/DATA" FAXEE |
        awk -F'\t' -v f="$1" 'NR == 1 { for (i = 1; i <= NF; i++) if ($i == f) c = i; next }
                              $3 == "DISPATCH" { print $c }'
}
# The order of the coloured rows down the grid's left edge, as one word.
rowOrder() { # SHOT
    pixels "$1" $((left + 8)) "$top" 1 "$height" | classify | runs | awk '$1 ~ /[GYRB]/ && $3 >= 8 { printf "%s", $1 }'
}

setUpProgram "$dorvex" "$dorvexdb"
[ "$(personnel USEWAV)" = T ] || fail "the sample's dispatcher does not start with the sound on"
[ "$(personnel NFCOLOR)" = 0 ] || fail "the sample's dispatcher starts with colours of his own"

startDesktop
startConsole HOME="$work"
window=$(waitWindow "Dorvex Fax Dispatch")
[ -n "$window" ] || fail "no window titled \"Dorvex Fax Dispatch\""
sleep 1
read -r left top width height <<<"$(geometryOf "$window")"
import -window root "$shots-before.png"
order=$(rowOrder "$shots-before.png")
[ "$order" = "GGGGGYYYYYRR" ] || fail "rows coloured $order before, not GGGGGYYYYYRR"
echo "before: rows $order"

# ---- the legend: a double-click on "New" opens the dialog ----------------------
# The legend's "New" label: the lowest run of the new-fax green in the
# window's left part, below the grid's rows.
# A few columns are tried, as the label's text may cross one.
legend=()
for x in $(seq 12 4 60); do
    legend=($(pixels "$shots-before.png" $((left + x)) $((top + height - 120)) 1 120 | classify | runs |
        awk '$1 == "G" && $3 >= 10 { l = $0 } END { print l }'))
    [ ${#legend[@]} -eq 3 ] && break
done
[ ${#legend[@]} -eq 3 ] || fail "no legend label in the new-fax colour above the status bar"
legendY=$((top + height - 120 + legend[1] + legend[2] / 2))
legendX=$((left + x))
xdotool mousemove "$legendX" "$legendY" click --repeat 2 --delay 80 1
caption="Dorvex Configuration for DISPATCH"
dialog=$(waitWindow "$caption")
[ -n "$dialog" ] || fail "a double-click on the legend's New label opened no \"$caption\""
sleep 0.5
read -r dl dt dw dh <<<"$(geometryOf "$dialog")"
[ "$dw" -eq 459 ] && [ "$dh" -eq 372 ] || fail "the dialog is $dw by $dh, not 459 by 372"
import -window root "$shots-dialog.png"
echo "legend: opened \"$caption\", $dw by $dh"

# The New/Unread Fax sample shows the new-fax colours in force; its
# Background Color button is the first control right of it.
sample=($(pixels "$shots-dialog.png" "$dl" "$dt" "$dw" "$dh" | classify |
    awk -v w="$dw" '$1 == "G" { x = (NR - 1) % w; y = int((NR - 1) / w); if (!n++) { t = y; a = x }; if (x > b) b = x; bottom = y }
                    END { print t, bottom, a, b }'))
[ ${#sample[@]} -eq 4 ] || fail "no sample in the new-fax colour in the dialog"
sampleY=$((dt + (sample[0] + sample[1]) / 2))
xdotool mousemove $((dl + sample[3] + 30)) "$sampleY" click 1
colours=$(waitWindow "Select Color")
[ -n "$colours" ] || fail "Background Color opened no colour dialog"
sleep 0.5
# Qt's colour dialog: Alt+H goes to its HTML field; Enter is OK.
xdotool key alt+h ctrl+a
xdotool type "#3366cc"
xdotool key Return
waitGone "Select Color" || fail "the colour dialog stayed open"
sleep 0.5
import -window root "$shots-chosen.png"
chosen=$(pixels "$shots-chosen.png" $((dl + sample[2] + 4)) "$sampleY" 1 1 | classify)
[ "$chosen" = B ] || fail "the sample did not take the chosen background"
echo "colour dialog: the sample shows #3366CC"

# Save: the first button of the dialog's tool bar.
xdotool mousemove $((dl + 14)) $((dt + 14)) click 1
waitGone "$caption" || fail "Save left the dialog open"
[ "$(personnel NFCOLOR)" = $((0xCC6633)) ] || fail "NFCOLOR is $(personnel NFCOLOR), not $((0xCC6633))"
[ "$(personnel USEWAV)" = T ] || fail "Save after a colour change turned the sound off"
sleep 0.5
import -window root "$shots-saved.png"
order=$(rowOrder "$shots-saved.png")
[ "$order" = "BBBBBYYYYYRR" ] || fail "rows coloured $order after the save, not BBBBBYYYYYRR"
legendNow=$(pixels "$shots-saved.png" "$legendX" "$legendY" 1 1 | classify)
[ "$legendNow" = B ] || fail "the legend's New label did not take the saved colour"
echo "saved: NFCOLOR $(personnel NFCOLOR); rows $order; legend follows"

# ---- the tool button: the sound switch by the keys ----------------------------
# The User Configuration button: the eleventh of the tool bar's thirteen
# buttons, on the bar below the menu bar. Its place is found from the icons.
# Drawn pixels along the bar, against its background: runs wider than a
# separator's line, joined when closer than the space between two buttons.
icons=$(for y in $(seq 24 2 48); do
    bg=$(pixels "$shots-saved.png" "$left" $((top + y)) 1 1)
    pixels "$shots-saved.png" "$left" $((top + y)) 480 1 | awk -v bg="$bg" '$1 != bg { print NR - 1 }'
done | sort -n -u | awk 'NR == 1 { s = $1; e = $1; next } $1 - e > 5 { print s, e; s = $1 } { e = $1 } END { print s, e }' |
    awk '$2 - $1 >= 8')
count=$(wc -l <<<"$icons")
[ "$count" -eq 13 ] || fail "$count buttons found along the tool bar, not 13: $(tr '\n' ' ' <<<"$icons")"
userButton=($(sed -n 11p <<<"$icons"))
xdotool mousemove $((left + (userButton[0] + userButton[1]) / 2)) $((top + 36)) click 1
dialog=$(waitWindow "$caption")
[ -n "$dialog" ] || fail "the User Configuration button opened no \"$caption\""
sleep 0.5
read -r dl dt dw dh <<<"$(geometryOf "$dialog")"
import -window root "$shots-button.png"
blue=$(pixels "$shots-button.png" "$dl" "$dt" "$dw" "$dh" | classify | grep -c B || true)
[ "$blue" -gt 500 ] || fail "the dialog does not show the saved colour ($blue pixels)"
echo "button: opened \"$caption\" with the saved colour"
# From the first colour button six Tabs reach Audible Notification.
xdotool key Tab Tab Tab Tab Tab Tab space
sleep 0.3
xdotool mousemove $((dl + 14)) $((dt + 14)) click 1
waitGone "$caption" || fail "Save left the dialog open"
[ "$(personnel USEWAV)" = F ] || fail "USEWAV is $(personnel USEWAV) after the sound switch was saved off"
[ "$(personnel NFCOLOR)" = $((0xCC6633)) ] || fail "the second save lost the colour"
sleep 0.5
import -window root "$shots-after.png"
order=$(rowOrder "$shots-after.png")
[ "$order" = "BBBBBYYYYYRR" ] || fail "rows coloured $order at the end, not BBBBBYYYYYRR"
echo "sound switch: USEWAV $(personnel USEWAV); rows $order"
echo "screenshots: $shots-*.png"
echo "PASS"
