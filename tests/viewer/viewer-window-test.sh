#!/usr/bin/env bash
# The viewer as a user opens it: the console on the sample database in a
# real X window (Xvfb) with a window manager (openbox). A double-click on
# the first fax of the list opens "Dorvex - Fax Viewer" on its first page;
# Page Down shows page 2; the page toolbar's first button turns the page by
# 90 degrees, recorded on every page record (seen through dorvexdb dump);
# Ctrl, then Page Down moves to the next fax; the window frame closes the
# viewer and the list is back.
#   viewer-window-test.sh DORVEX_BINARY DORVEXDB_BINARY SCREENSHOT_PREFIX
set -euo pipefail
. "$(dirname "$0")/../support/window-session.sh"
dorvex=$1
dorvexdb=$2
shots=$3

requireTools Xvfb openbox xwininfo xdpyinfo xdotool import convert compare
makeWorkDir

# G the sample's new-fax green, W white, D dark, . other.
classify() {
    awk 'function h(s) { return index("0123456789ABCDEF", substr(s, 1, 1)) * 16 + index("0123456789ABCDEF", substr(s, 2, 1)) - 17 }
         function near(r, g, b, R, G, B, t) { return (r - R) ^ 2 < t && (g - G) ^ 2 < t && (b - B) ^ 2 < t }
         { r = h(substr($1, 1, 2)); g = h(substr($1, 3, 2)); b = h(substr($1, 5, 2))
           if (r == 255 && g == 255 && b == 255) print "W"
           else if (near(r, g, b, 0, 255, 64, 2500)) print "G"
           else if (r * 0.3 + g * 0.59 + b * 0.11 < 100) print "D"
           else print "." }'
}
annotations() { # the ANNOT of fax 12's page 2, on one line
    "$dorvexdb" dump "$work/DATA" FAXIMG 2>/dev/null |
        awk -F '\t' 'NR == 1 { for (i = 1; i <= NF; i++) if ($i == "ANNOT") c = i; next }
                     $3 ~ /^FAX00000012\.002/ { print $c }'
}
rotations() { # the IROTATE of fax 12's page records
    "$dorvexdb" dump "$work/DATA" FAXIMG 2>/dev/null | awk -F '\t' '$3 ~ /^FAX00000012\./ { printf "%s ", $6 }'
}

setUpProgram "$dorvex" "$dorvexdb"
startDesktop
startConsole
list=$(waitWindow "Dorvex Fax Dispatch" 15)
[ -n "$list" ] || fail "no window titled \"Dorvex Fax Dispatch\""
sleep 1
import -window root "$work/list.png"
read -r left top width height <<<"$(geometryOf "$list")"
# The first row: the first run of new-fax green down the Fax ID column.
row=($(pixels "$work/list.png" $((left + 8)) "$top" 1 "$height" | classify | runs | awk '$1 == "G" && $3 >= 8 { print; exit }'))
[ ${#row[@]} -eq 3 ] || fail "no new fax row in the list"
xdotool mousemove $((left + 40)) $((top + row[1] + row[2] / 2)) click --repeat 2 --delay 80 1

viewer=$(waitWindow "Dorvex - Fax Viewer")
[ -n "$viewer" ] || fail "the double-click opened no window titled \"Dorvex - Fax Viewer\""
sleep 1.5
import -window root "${shots}-page1.png"
read -r vleft vtop vwidth vheight <<<"$(geometryOf "$viewer")"
echo "viewer: ${vwidth}x${vheight} at $vleft,$vtop"
[ "$vwidth" -ge 1000 ] || fail "the viewer is not maximized ($vwidth pixels wide)"

# The status line: a band of the new-fax green 20 pixels high.
band=($(pixels "${shots}-page1.png" $((vleft + 3)) "$vtop" 1 "$vheight" | classify | runs | awk '$1 == "G" { print; exit }'))
[ ${#band[@]} -eq 3 ] || fail "no status line in the new-fax colour"
[ "${band[2]}" -eq 20 ] || fail "the status line is ${band[2]} pixels high, not 20"
echo "status line: ${band[2]} pixels high at $((band[1]))"

# The page: white paper with dark print across the middle of the page area.
pageTop=$((vtop + band[1] + band[2] + 40))
paper=$(pixels "${shots}-page1.png" "$vleft" "$pageTop" $((vwidth - 30)) 200 | classify | sort | uniq -c |
    awk '{ n[$2] = $1 } END { printf "%d %d", n["W"], n["D"] }')
read -r white dark <<<"$paper"
[ "$white" -gt 50000 ] && [ "$dark" -gt 200 ] || fail "no page shown (white $white, dark $dark pixels)"
echo "page 1: $white white and $dark dark pixels in the band looked at"

crop() { convert "$1" -crop "$((vwidth - 30))x400+$vleft+$pageTop" +repage "$2"; }
xdotool key --window "$viewer" Next
sleep 1.5
import -window root "${shots}-page2.png"
crop "${shots}-page1.png" "$work/a.png"
crop "${shots}-page2.png" "$work/b.png"
changed=$(compare -metric AE "$work/a.png" "$work/b.png" null: 2>&1 || true)
[ "${changed%%.*}" -gt 1000 ] || fail "Page Down did not change the page shown ($changed pixels differ)"
echo "page down: $changed pixels of the page changed"

# Rotate 90: the first button of the page toolbar, below the status line.
[ "$(rotations)" = "0 0 " ] || fail "fax 12's pages are not at 0 before the turn: $(rotations)"
xdotool mousemove $((vleft + 16)) $((vtop + band[1] + band[2] + 12)) click 1
sleep 2
import -window root "${shots}-rotated.png"
[ "$(rotations)" = "90 90 " ] || fail "the turn was not recorded on both pages: $(rotations)"
echo "rotate 90: recorded $(rotations)"

# A date/user stamp on the turned page: Annotate on the viewer's toolbar
# (above the status line), the stamp from the annotation layer's own menu
# (a right-click on the page), a click on the page. The whole text shows.
xdotool mousemove $((vleft + 610)) $((vtop + band[1] - 12)) click 1
sleep 0.5
xdotool mousemove $((vleft + 400)) $((pageTop + 150)) click 3
sleep 0.5
xdotool key t
sleep 0.3
xdotool mousemove $((vleft + 200)) $((pageTop + 60)) click 1
sleep 1
import -window root "${shots}-stamp.png"
xdotool mousemove $((vleft + 610)) $((vtop + band[1] - 12)) click 1
sleep 0.5

# Ctrl pressed and released, then Page Down: the next fax (the latch
# outlives the key). Its status line reads differently.
statusCrop() { convert "$1" -crop "${vwidth}x20+$vleft+$((vtop + band[1]))" +repage "$2"; }
statusCrop "${shots}-rotated.png" "$work/s1.png"
xdotool key --window "$viewer" Control_L
xdotool key --window "$viewer" Next
sleep 1.5
import -window root "${shots}-nextfax.png"
statusCrop "${shots}-nextfax.png" "$work/s2.png"
changed=$(compare -metric AE "$work/s1.png" "$work/s2.png" null: 2>&1 || true)
[ "${changed%%.*}" -gt 100 ] || fail "Ctrl, then Page Down did not move to the next fax ($changed pixels of the status line differ)"
[ "$(rotations)" = "90 90 " ] || fail "the next fax changed fax 12's records: $(rotations)"
echo "ctrl latch: $changed pixels of the status line changed"
# Leaving the fax saved the stamp, on the page as it stands turned.
stamp=$(annotations)
echo "$stamp" | grep -q 'DORVEX-ANNOT 2 page [0-9]*x[0-9]* turn 90' || fail "no annotation text on the turned page: $stamp"
echo "$stamp" | grep -Eq 'stamp #[0-9a-f]{8} [0-9]+ [0-9]+ -?[0-9]+,-?[0-9]+ -?[0-9]+,-?[0-9]+ "[0-9/]+ [0-9]+:[0-9]{2} [^"]+"' ||
    fail "no date/user stamp saved: $stamp"
echo "stamp: $(echo "$stamp" | grep -o '"[^"]*"')"

# The frame closes the viewer; the list is back.
xdotool windowactivate --sync "$viewer" key alt+F4
waitGone "Dorvex - Fax Viewer" 5 || fail "the viewer did not close"
kill -0 "$console" 2>/dev/null || fail "closing the viewer ended the console"
# Ends the console the ordinary way before the clean-up kills what is left.
stopConsole || true
echo "PASS"
