#!/usr/bin/env bash
# A dispatch as a user makes it: the console on the sample database in a
# real X window (Xvfb) with a window manager (openbox). A double-click on
# the first new fax of the list opens the viewer; its pop-up menu's
# "Dispatch Fax" opens the routing slip; a client/matter code is typed, the
# group LEGAL chosen (Enter in its "Available" list) and F3 dispatches; the
# message tells of three users. "Fax Information" from the same menu lists
# the three copies. dorvexdb dump then shows the fax dispatched, one copy
# for each member of LEGAL and the e-mail job of the one out of the office.
# Back in the list, the Delete key on its first new fax and Yes turn that
# row to the deleted-fax red, with the forced-deletion record stored; the
# shortcut menu's "Purge Deleted Faxes" and Yes then take the red rows out
# of the list and leave every deleted fax and its records purged.
#   dispatch-window-test.sh DORVEX_BINARY DORVEXDB_BINARY SCREENSHOT_PREFIX
set -euo pipefail
. "$(dirname "$0")/../support/window-session.sh"
dorvex=$1
dorvexdb=$2
shots=$3

requireTools Xvfb openbox xwininfo xdpyinfo xdotool xprop import convert
makeWorkDir

# G the sample's new-fax green, R its deleted-fax red, W white, D dark, . other.
classify() {
    awk 'function h(s) { return index("0123456789ABCDEF", substr(s, 1, 1)) * 16 + index("0123456789ABCDEF", substr(s, 2, 1)) - 17 }
         function near(r, g, b, R, G, B, t) { return (r - R) ^ 2 < t && (g - G) ^ 2 < t && (b - B) ^ 2 < t }
         { r = h(substr($1, 1, 2)); g = h(substr($1, 3, 2)); b = h(substr($1, 5, 2))
           if (r == 255 && g == 255 && b == 255) print "W"
           else if (near(r, g, b, 0, 255, 64, 2500)) print "G"
           else if (near(r, g, b, 255, 0, 0, 2500)) print "R"
           else if (r * 0.3 + g * 0.59 + b * 0.11 < 100) print "D"
           else print "." }'
}
# A table of the database as "FIELD=VALUE ..." lines, one per record whose
# FIELD named by the first argument equals the second.
records() { # TABLE FIELD VALUE
    "$dorvexdb" dump "$work/DATA" "$1" 2>/dev/null |
        awk -F '\t' -v f="$2" -v v="$3" 'NR == 1 { for (i = 1; i <= NF; i++) h[i] = $i; next }
            { for (i = 1; i <= NF; i++) if (h[i] == f) k = i } $k == v { s = ""; for (i = 3; i <= NF; i++) s = s h[i] "=" $i " "; print s }'
}
field() { # NAME: from "FIELD=VALUE ..." lines on standard input
    sed -n "s/.*\(^\| \)$1=\([^ ]*\).*/\2/p"
}
shown() { # TITLE: the mapped windows of exactly that title
    xdotool search --onlyvisible --name "^$1\$" 2>/dev/null || true
}
waitNotShown() { # TITLE: succeeds once no window of that title is shown
    for _ in $(seq 1 50); do
        [ -z "$(shown "$1")" ] && return 0
        sleep 0.1
    done
    return 1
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

viewer=""
for i in $(seq 1 100); do
    viewer=$(windowNamed "Dorvex - Fax Viewer")
    [ -n "$viewer" ] && break
    sleep 0.1
done
[ -n "$viewer" ] || fail "the double-click opened no window titled \"Dorvex - Fax Viewer\""

sleep 1.5
import -window root "${shots}-viewer.png"
read -r vleft vtop vwidth vheight <<<"$(geometryOf "$viewer")"
echo "viewer: ${vwidth}x${vheight} at $vleft,$vtop"
newBefore=$(records FAXMN STATUS A | field FAXID | sort -n | tr '\n' ' ')

# The pop-up menu of the page area, its items counted from its end
# ("Exit Viewer" the first): "Dispatch Fax" the fourth, "Fax Information"
# the fifth.
popup() { # UPS: opens the page area's pop-up menu and picks an item from its end
    xdotool mousemove $((vleft + vwidth / 2)) $((vtop + vheight / 2)) click 3
    sleep 0.7
    for _ in $(seq 1 "$1"); do xdotool key Up; sleep 0.1; done
    import -window root "${shots}-menu-$1.png"
    xdotool key Return
}
popup 4
slip=$(waitWindow "Dorvex - Dispatch A Fax" 10)
[ -n "$slip" ] || fail "\"Dispatch Fax\" opened no window titled \"Dorvex - Dispatch A Fax\""
sleep 1
import -window root "${shots}-slip.png"
read -r sleft stop swidth sheight <<<"$(geometryOf "$slip")"
echo "slip: ${swidth}x${sheight} at $sleft,$stop"
[ "$swidth" -eq 592 ] && [ "$sheight" -eq 316 ] || fail "the slip opened ${swidth}x${sheight}, not 592x316"

# The client/matter code is required in the sample: typed into the field
# that has the focus, in upper case as it is stored.
xdotool type --delay 60 "legal-7"
# LEGAL, the second entry of the groups' "Available" list, then Enter.
xdotool mousemove $((sleft + 325)) $((stop + 232)) click 1
sleep 0.3
xdotool key Return
sleep 1.5 # the one-second timer enables the Dispatch button
import -window root "${shots}-slip-chosen.png"
xdotool key F3
box=""
for _ in $(seq 1 100); do
    box=$(shown "Dorvex Dispatch" | head -n 1)
    [ -n "$box" ] && break
    sleep 0.1
done
[ -n "$box" ] || fail "F3 showed no message"
sleep 0.5
import -window root "${shots}-dispatched.png"
# The box stands over the slip, and the slip over the viewer: the list
# window is not raised in front of them.
read -r bleft btop bwidth bheight <<<"$(geometryOf "$box")"
[ "$bleft" -ge "$sleft" ] && [ "$btop" -ge "$stop" ] || fail "the message is not over the slip"
stacking=$(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/, / /g')
position() { local i=0; for w in $stacking; do [ $((w)) -eq $(($1)) ] && echo $i; i=$((i + 1)); done; }
frontOf() { [ "$(position "$1")" -gt "$(position "$2")" ]; }
frontOf "$viewer" "$list" || fail "the list window came in front of the viewer"
xdotool key Return
waitNotShown "Dorvex - Dispatch A Fax" || fail "the slip stayed open after the dispatch"
waitNotShown "Dorvex Dispatch" || fail "the message stayed open"
sleep 1

# The fax: dispatched by DISPATCH with the code typed; one new copy for
# each member of LEGAL, and an e-mail job for the one out of the office.
newAfter=$(records FAXMN STATUS A | field FAXID | sort -n | tr '\n' ' ')
fax=$(comm -23 <(tr ' ' '\n' <<<"$newBefore" | sed '/^$/d' | sort) <(tr ' ' '\n' <<<"$newAfter" | sed '/^$/d' | sort))
[ "$(wc -w <<<"$fax")" -eq 1 ] || fail "not one fax left the new state: '$fax' (before: $newBefore, after: $newAfter)"
faxRecord=$(records FAXMN FAXID "$fax")
echo "fax $fax: $faxRecord"
[ "$(field STATUS <<<"$faxRecord")" = B ] || fail "fax $fax is not dispatched"
[ "$(field ROUTED <<<"$faxRecord")" = T ] || fail "fax $fax is not marked routed"
[ "$(field ROUTEDBY <<<"$faxRecord")" = DISPATCH ] || fail "fax $fax is not routed by DISPATCH"
[ "$(field CLIMAT <<<"$faxRecord")" = LEGAL-7 ] || fail "fax $fax has not the client/matter code typed"
copies=$(records FAXRT FAXID "$fax")
echo "$copies"
[ "$(field SHORTN <<<"$copies" | sort | tr '\n' ' ')" = "HEVANS KFOSTER LDIAZ " ] ||
    fail "the copies of fax $fax are not those of LEGAL's members"
[ "$(field STATUS <<<"$copies" | sort -u)" = A ] || fail "the new copies are not unread"
[ "$(field ROUTEDBY <<<"$copies" | sort -u)" = DISPATCH ] || fail "the copies do not name the dispatcher"
jobs=$(records FAXPR FAXID "$fax")
echo "$jobs"
[ "$(wc -l <<<"$jobs")" -eq 1 ] && [ "$(field STATUS <<<"$jobs")" = M ] &&
    [ "$(field PQUEUE <<<"$jobs")" = helen.evans@example.com ] || fail "no one e-mail job for HEVANS"

# Fax Information from the viewer: the three copies in the grid.
popup 5
info=$(waitWindow "Dorvex - Fax Information" 10)
[ -n "$info" ] || fail "\"Fax Information\" opened no window titled \"Dorvex - Fax Information\""
sleep 1
import -window root "${shots}-information.png"
read -r ileft itop iwidth iheight <<<"$(geometryOf "$info")"
echo "information: ${iwidth}x${iheight} at $ileft,$itop"
# The copies' rows in the new-fax (unread) green: three runs down the
# grid's first column, found left of the middle of the window.
greenRows=0
for x in $(seq $((ileft + 10)) 20 $((ileft + iwidth / 2))); do
    n=$(pixels "${shots}-information.png" "$x" "$((itop + iheight / 3))" 1 $((iheight * 2 / 3)) | classify | runs |
        awk '$1 == "G" && $3 >= 10 && $3 <= 30 { n++ } END { print n + 0 }')
    [ "$n" -gt "$greenRows" ] && greenRows=$n
done
[ "$greenRows" -eq 3 ] || fail "the information window shows $greenRows unread rows, not 3"
echo "information: $greenRows unread rows"
xdotool key Return
waitNotShown "Dorvex - Fax Information" || fail "the information window did not close"

xdotool windowactivate --sync "$viewer" key alt+F4
waitNotShown "Dorvex - Fax Viewer" || fail "the viewer did not close"
sleep 1
import -window root "${shots}-list.png"
# The list: one row fewer in the new-fax colour, fax 12's row now in the
# dispatched colours.
newRows() { pixels "$1" $((left + 8)) "$top" 1 "$height" | classify | runs | awk '$1 == "G" && $3 >= 8 { n += int(($3 + 2) / 18) } END { print n + 0 }'; }
rowsBefore=$(newRows "$work/list.png")
rowsAfter=$(newRows "${shots}-list.png")
echo "list: $rowsBefore new rows before, $rowsAfter after"
[ "$rowsAfter" -eq $((rowsBefore - 1)) ] || fail "the list shows $rowsAfter new rows, not $((rowsBefore - 1))"
kill -0 "$console" 2>/dev/null || fail "closing the viewer ended the console"

# Marking deleted: a click on the first row (a new fax), the Delete key,
# Yes (the default button) in the question.
rowsOf() { # CLASS FILE: rows of that colour down the Fax ID column
    pixels "$2" $((left + 8)) "$top" 1 "$height" | classify | runs | awk -v c="$1" '$1 == c && $3 >= 8 { n += int(($3 + 2) / 18) } END { print n + 0 }'
}
deletedBefore=$(records FAXMN STATUS C | field FAXID | sort -n | tr '\n' ' ')
redBefore=$(rowsOf R "${shots}-list.png")
xdotool mousemove $((left + 40)) $((top + row[1] + row[2] / 2)) click 1
sleep 0.5
xdotool key Delete
box=""
for _ in $(seq 1 50); do
    box=$(shown "Dorvex Dispatch" | head -n 1)
    [ -n "$box" ] && break
    sleep 0.1
done
[ -n "$box" ] || fail "the Delete key asked no question"
sleep 0.5
import -window root "${shots}-delete-question.png"
xdotool key Return
waitNotShown "Dorvex Dispatch" || fail "the question stayed open"
sleep 1
import -window root "${shots}-deleted.png"
deletedAfter=$(records FAXMN STATUS C | field FAXID | sort -n | tr '\n' ' ')
marked=$(comm -13 <(tr ' ' '\n' <<<"$deletedBefore" | sed '/^$/d' | sort) <(tr ' ' '\n' <<<"$deletedAfter" | sed '/^$/d' | sort))
[ "$(wc -w <<<"$marked")" -eq 1 ] || fail "not one fax marked deleted: '$marked' (before: $deletedBefore, after: $deletedAfter)"
markedRecord=$(records FAXMN FAXID "$marked")
echo "marked fax $marked: $markedRecord"
[ "$(field DELETED <<<"$markedRecord")" = T ] || fail "fax $marked is not flagged deleted"
grep -q "(Forced Deletion by Dispatcher)" <<<"$markedRecord" || fail "the notes of fax $marked do not tell of the deletion"
forced=$(records FAXRT FAXID "$marked")
echo "$forced"
[ "$(wc -l <<<"$forced")" -eq 1 ] && [ "$(field SHORTN <<<"$forced")" = DISPATCH ] &&
    [ "$(field STATUS <<<"$forced")" = C ] && grep -q "LONGN=Dorvex ROUTER" <<<"$forced" ||
    fail "fax $marked has not one forced-deletion record"
redAfter=$(rowsOf R "${shots}-deleted.png")
echo "list: $redBefore deleted rows before, $redAfter after"
[ "$redAfter" -eq $((redBefore + 1)) ] || fail "the list shows $redAfter deleted rows, not $((redBefore + 1))"

# The purge: the sixth item of the grid's shortcut menu, then Yes.
xdotool mousemove $((left + 40)) $((top + row[1] + row[2] / 2)) click 3
sleep 0.7
for _ in 1 2 3 4 5 6; do xdotool key Down; sleep 0.1; done
import -window root "${shots}-purge-menu.png"
xdotool key Return
box=""
for _ in $(seq 1 50); do
    box=$(shown "Dorvex Dispatch" | head -n 1)
    [ -n "$box" ] && break
    sleep 0.1
done
[ -n "$box" ] || fail "\"Purge Deleted Faxes\" asked no question"
xdotool key Return
waitNotShown "Dorvex Dispatch" || fail "the purge question stayed open"
sleep 1
import -window root "${shots}-purged.png"
[ -z "$(records FAXMN STATUS C)" ] || fail "faxes are still marked deleted after the purge"
[ "$(records FAXRT FAXID "$marked" | field STATUS)" = D ] || fail "the forced-deletion record of fax $marked is not purged"
for id in $deletedAfter; do
    [ "$(records FAXMN FAXID "$id" | field STATUS)" = D ] || fail "fax $id is not purged"
    [ -z "$(records FAXRT FAXID "$id" | field STATUS | grep -vx D)" ] ||
        fail "the routing records of fax $id are not all purged"
done
redPurged=$(rowsOf R "${shots}-purged.png")
echo "list: $redPurged deleted rows after the purge of $deletedAfter"
[ "$redPurged" -eq 0 ] || fail "the list still shows $redPurged deleted rows"
kill -0 "$console" 2>/dev/null || fail "the purge ended the console"
stopConsole || true
echo "PASS"
