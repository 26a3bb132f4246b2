#!/usr/bin/env bash
# The console as a user starts it: on the sample database, in a real X
# window (Xvfb) with a window manager (openbox) and a notification area
# (trayer). Checks that the window "Dorvex Fax Dispatch" appears, looks
# inside its screenshot (row colours, the five columns, the highlighted
# row, the position bar, the Scroll Lock pane), that the window asks for
# no close button and only hides when the window manager closes it anyway,
# and that creating DORVEX.OUT in the fax path ends the process.
#   window-test.sh DORVEX_BINARY DORVEXDB_BINARY SCREENSHOT_PNG
set -euo pipefail
. "$(dirname "$0")/../support/window-session.sh"
dorvex=$1
dorvexdb=$2
shot=$3

requireTools Xvfb openbox trayer xwininfo xdpyinfo xprop xset xdotool import convert
makeWorkDir

# Each colour as the class it shows: G, Y and R the sample's new, dispatched
# and deleted backgrounds, W the grid's empty white (the window's own grey
# is not), D dark text, . other.
# The tolerance takes in the shading of the focused cell.
classify() {
    awk 'function h(s) { return index("0123456789ABCDEF", substr(s, 1, 1)) * 16 + index("0123456789ABCDEF", substr(s, 2, 1)) - 17 }
         function near(r, g, b, R, G, B, t) { return (r - R) ^ 2 < t && (g - G) ^ 2 < t && (b - B) ^ 2 < t }
         { r = h(substr($1, 1, 2)); g = h(substr($1, 3, 2)); b = h(substr($1, 5, 2))
           if (r == 255 && g == 255 && b == 255) print "W"
           else if (near(r, g, b, 0, 255, 64, 2500)) print "G"
           else if (near(r, g, b, 255, 255, 0, 2500)) print "Y"
           else if (near(r, g, b, 255, 0, 0, 2500)) print "R"
           else if (r * 0.3 + g * 0.59 + b * 0.11 < 100) print "D"
           else print "." }'
}

setUpProgram "$dorvex" "$dorvexdb"
startDesktop --tray
xset -led named "Scroll Lock"

startConsole
window=$(waitWindow "Dorvex Fax Dispatch" 15)
[ -n "$window" ] || fail "no window titled \"Dorvex Fax Dispatch\""
sleep 1
import -window root "$shot"
[ -s "$shot" ] || fail "no screenshot"
echo "screenshot: $shot"

# ---- inside the screenshot ---------------------------------------------------
read -r left top width height <<<"$(geometryOf "$window")"
[ "$width" -eq 555 ] || fail "the window is $width pixels wide, not 555"

# Down the left edge of the Fax ID column: one run of colour per row, in
# the order of the sample's states (5 new, 5 dispatched, 2 deleted).
rows=$(pixels "$shot" $((left + 8)) "$top" 1 "$height" | classify | runs | awk '$1 ~ /[GYR]/ && $3 >= 8')
order=$(awk '{ printf "%s", $1 }' <<<"$rows")
[ "$order" = "GGGGGYYYYYRR" ] || fail "rows coloured $order down the grid, not GGGGGYYYYYRR"
row1=($(sed -n 1p <<<"$rows"))
row2=($(sed -n 2p <<<"$rows"))
lastRow=($(sed -n 12p <<<"$rows"))
echo "rows: $order, ${row2[2]} pixels high"

# Across the top of the second row: five coloured cells, then the grid's
# white where nothing is clipped.
across=$(pixels "$shot" "$left" $((top + row2[1] + 1)) "$width" 1 | classify | runs)
cells=$(awk '$1 == "W" && $3 >= 4 { exit } $1 == "G" && $3 >= 4 { n++ } END { print n + 0 }' <<<"$across")
[ "$cells" -eq 5 ] || fail "$cells cells in the second row before the grid's empty part, not 5"
white=($(awk '$1 == "W" && $3 >= 4 { print; exit }' <<<"$across"))
[ ${#white[@]} -eq 3 ] || fail "the fifth column reaches the grid's edge: no white after it"
echo "columns: 5, then ${white[2]} pixels of white"
# The fifth column's title, "Pages", shows whole within its section of the
# header just above the first row.
fifth=($(awk '$1 == "G" && $3 >= 4 && ++n == 5 { print }' <<<"$across"))
title=$(pixels "$shot" $((left + fifth[1])) $((top + row1[1] - 16)) "${fifth[2]}" 14 | classify |
    awk -v w="${fifth[2]}" '$1 == "D" { x = (NR - 1) % w; if (!seen || x < a) a = x; if (x > b) b = x; seen = 1 }
                            END { print (seen ? b - a + 1 : 0), (seen ? w - 1 - b : 0) }')
read -r titleWidth titleMargin <<<"$title"
[ "$titleWidth" -ge 25 ] && [ "$titleMargin" -ge 3 ] ||
    fail "the fifth column's title is cut ($titleWidth pixels wide, $titleMargin from the section's end)"
echo "fifth title: $titleWidth pixels wide, $titleMargin pixels clear of its end"

# The highlighted row is the current record, the first: its fax id is
# underlined, a run of dark pixels longer than any digit's stroke.
firstCell=($(awk '$1 == "G" && $3 >= 4 { print; exit }' <<<"$across"))
longestDark() { # ROW_TOP ROW_HEIGHT
    pixels "$shot" $((left + firstCell[1])) $((top + $1)) "${firstCell[2]}" "$2" | classify |
        awk -v w="${firstCell[2]}" '{ x = (NR - 1) % w; if (x == 0) n = 0; n = ($1 == "D") ? n + 1 : 0; if (n > m) m = n }
                                    END { print m + 0 }'
}
underline=$(longestDark "${row1[1]}" "${row2[2]}") # the focused cell's shading shortens its run
plain=$(longestDark "${row2[1]}" "${row2[2]}")
[ "$underline" -ge 9 ] && [ "$plain" -lt 9 ] ||
    fail "the first row's fax id is not the underlined one (dark runs $underline and $plain pixels)"
echo "highlight: the first row (underline $underline pixels, next row $plain)"

# The position bar, right of the grid's frame: every row fits, so no thumb
# along its groove.
barX=$((left + white[1] + white[2] + 9))
groove=$(pixels "$shot" "$barX" $((top + row1[1] + 20)) 1 $((lastRow[1] + lastRow[2] - row1[1] - 20)) | sort -u | wc -l)
[ "$groove" -eq 1 ] || fail "the position bar shows a thumb ($groove colours along its groove)"
echo "position bar: no thumb"

# ---- the Scroll Lock pane ------------------------------------------------------
# Columns of the status bar's right half that hold dark pixels; the pane's
# text turns dark when the display's Scroll Lock indicator is on. The clock
# changes between shots too, but by a digit's few columns at most.
darkColumns() { # FILE
    local w=$((width / 2))
    pixels "$1" $((left + width - w)) $((top + height - 24)) "$w" 22 | classify |
        awk -v w="$w" '{ x = (NR - 1) % w; if ($1 == "D") dark[x] = 1 } END { for (x in dark) print x }' | sort -n
}
newlyDark() { # BEFORE AFTER: columns dark after and not within a pixel of a dark column before
    awk 'NR == FNR { d[$1] = 1; next } !(($1 in d) || ($1 - 1 in d) || ($1 + 1 in d)) { n++ } END { print n + 0 }' \
        <(darkColumns "$1") <(darkColumns "$2")
}
sleep 1.2
import -window root "$work/unlit.png"
xset led named "Scroll Lock"
sleep 1.5
import -window root "$work/lit.png"
xset -led named "Scroll Lock"
idle=$(newlyDark "$shot" "$work/unlit.png")
lit=$(newlyDark "$work/unlit.png" "$work/lit.png")
[ "$lit" -ge 12 ] && [ "$idle" -lt 8 ] ||
    fail "the Scroll Lock pane does not light with the display's indicator ($lit new dark columns, $idle without it)"
echo "scroll lock: $lit new dark columns when lit, $idle a second later unlit"

# ---- no close button; a close all the same only hides ---------------------------
# _MOTIF_WM_HINTS: flags, functions, decorations. Functions are asked for
# (flag 1) and neither "all" (1) nor close (0x20) is among them.
hints=$(xprop -id "$window" _MOTIF_WM_HINTS | sed -n 's/.*= //p' | tr -d ' ')
flags=$(cut -d, -f1 <<<"$hints")
functions=$(cut -d, -f2 <<<"$hints")
[ -n "$functions" ] && (((flags & 1) && !(functions & 0x21))) ||
    fail "the window does not ask the window manager for no close button (_MOTIF_WM_HINTS $hints)"
echo "window manager hints: $hints"
# openbox offers a close anyway; Alt+F4 is its close. On a busy machine the
# key can reach the window before the window manager has given it the focus,
# so it is pressed again while the window stays up.
mapState() { xwininfo -id "$window" | awk '/Map State:/ { print $3 }'; }
for attempt in 1 2 3; do
    xdotool windowactivate --sync "$window" key alt+F4 || true
    for i in $(seq 1 50); do
        [ "$(mapState)" = IsViewable ] || break 2
        sleep 0.1
    done
done
[ "$(mapState)" != IsViewable ] || fail "the window manager's close left the window shown"
kill -0 "$console" 2>/dev/null || fail "the window manager's close ended the console"
echo "window manager's close: hidden, still running"

# The stop-signal file in the fax path ends the console.
stopConsole || fail "the console still runs 20 seconds after DORVEX.OUT was created"
wait "$console" && status=0 || status=$?
[ "$status" -eq 0 ] || fail "the console exited with $status"
# It closed without asking and kept its layout.
[ -f "$work/config/DORVEXD.INI" ] || fail "no layout file written"
grep -q '^SortOrder=RTDISP' "$work/config/DORVEXD.INI" || fail "layout lacks the sort order"
echo "PASS"
