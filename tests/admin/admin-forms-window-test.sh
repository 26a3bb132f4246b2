#!/usr/bin/env bash
# The ZidaVovadodi and personnel dialogs as a user reaches them: the console
# on the sample database (AUTOROUTE on) in a real X window (Xvfb, openbox).
# Each dialog is opened from the list window's Fax menu, a field is changed
# and saved through the question, and the change is read back with
# "dorvexdb dump". Screenshots of each dialog are kept in SHOT_DIR.
#   admin-forms-window-test.sh DORVEX_BINARY DORVEXDB_BINARY SHOT_DIR
set -euo pipefail
. "$(dirname "$0")/../support/window-session.sh"
dorvex=$1
dorvexdb=$2
shots=$3

requireTools Xvfb openbox xwininfo xdpyinfo xdotool import convert
makeWorkDir
mkdir -p "$shots"

# A field of a table's dump: the column named FIELD of the record whose
# KEY column equals VALUE.
field() { # TABLE KEY VALUE FIELD
    "$dorvexdb" dump "$work/DATA" "$1" 2>/dev/null |
        awk -F'\t' -v key="$2" -v value="$3" -v want="$4" \
            'NR == 1 { for (i = 1; i <= NF; i++) col[$i] = i; next } $col[key] == value { print $col[want] }'
}

# The shown window named exactly TITLE (no regular expression characters
# in it), or nothing; windowNamed counts hidden windows too.
shownWindowNamed() { # TITLE
    xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1 || true
}
waitShown() { # TITLE: prints the window id
    local w=""
    for i in $(seq 1 100); do
        w=$(shownWindowNamed "$1")
        [ -n "$w" ] && break
        kill -0 "$console" 2>/dev/null || break
        sleep 0.1
    done
    echo "$w"
}
waitHidden() { # WINDOW
    for i in $(seq 1 50); do
        xwininfo -id "$1" 2>/dev/null | grep -q 'IsViewable' || return 0
        sleep 0.1
    done
    return 1
}

# The toolbar buttons of a dialog, found in its picture: the columns of the
# toolbar strip (right of the vertical caption) that hold dark text, in
# groups split by gaps wider than a letter's. Prints "START END" per button.
buttons() { # PNG WIDTH
    convert "$1" -crop "$(($2 - 26))x12+26+9" +repage -depth 8 txt:- |
        awk -v w=$(($2 - 26)) '
            function h(s) { return index("0123456789ABCDEF", substr(s, 1, 1)) * 16 + index("0123456789ABCDEF", substr(s, 2, 1)) - 17 }
            NR > 1 { split($1, p, /[,:]/)
                     for (i = 1; i <= NF; i++) if ($i ~ /^#/) { c = toupper(substr($i, 2, 6)); break }
                     if (h(substr(c, 1, 2)) * 0.3 + h(substr(c, 3, 2)) * 0.59 + h(substr(c, 5, 2)) * 0.11 < 110) dark[p[1]] = 1 }
            END { s = -1
                  for (x = 0; x < w; x++) if (x in dark) { if (s >= 0 && x - e > 5) { print s + 26, e + 26; s = -1 } if (s < 0) s = x; e = x }
                  if (s >= 0) print s + 26, e + 26 }'
}
# Clicks the toolbar button NTH from the right (1: the last).
clickButton() { # WINDOW PNG WIDTH NTH
    local b
    b=$(buttons "$2" "$3" | tac | sed -n "$4p")
    [ -n "$b" ] || fail "no toolbar button $4 from the right in $2"
    read -r from to <<<"$b"
    xdotool mousemove --window "$1" $(((from + to) / 2)) 15 click 1
}
shoot() { # WINDOW FILE
    sleep 0.5
    import -window "$1" "$2"
    [ -s "$2" ] || fail "no screenshot $2"
    echo "screenshot: $2"
}
# Answers the question box "Dorvex Dispatch" with its default button, Yes.
answerYes() { # SHOT
    local q
    q=$(waitShown "Dorvex Dispatch")
    [ -n "$q" ] || fail "no question asked"
    shoot "$q" "$1"
    xdotool windowactivate --sync "$q" key Return
    waitHidden "$q" || fail "the question stayed open"
}

# The Fax menu's item with this mnemonic letter. Alt+X is the window's
# Shut Down, so the menu bar is reached with Alt alone, then the menu's
# own letter.
openFaxMenuItem() { # WINDOW LETTER
    xdotool windowactivate --sync "$1" key alt
    sleep 0.3
    xdotool key x
    sleep 0.3
    xdotool key "$2"
}

setUpProgram "$dorvex" "$dorvexdb"
[ "$(field FAXCF FAXUNIT DURUZODA-1 AUTOROUTE)" = T ] || fail "AUTOROUTE is not on in the sample"
rule="+1 212 555 0142"
[ "$(field FAXAR REMOTEID "$rule" CLIMAT)" = ACME-001 ] || fail "the sample's rule is not as expected"
first=$("$dorvexdb" dump "$work/DATA" FAXEE --tag SHORTN 2>/dev/null | awk -F'\t' 'NR == 2 { print $3 }')
[ -n "$first" ] || fail "the sample has no personnel record"

startDesktop
startConsole
main=$(waitShown "Dorvex Fax Dispatch")
[ -n "$main" ] || fail "no window titled \"Dorvex Fax Dispatch\""
sleep 1

# ---- ZidaVovadodi: the rule's client/matter code -------------------------------
openFaxMenuItem "$main" z
zv=$(waitShown "Dorvex ZidaVovadodi Configuration")
[ -n "$zv" ] || fail "the Fax menu's ZidaVovadodi Configuration opened no dialog"
read -r _ _ width _ <<<"$(geometryOf "$zv")"
[ "$width" -eq 622 ] || fail "the ZidaVovadodi dialog is $width pixels wide, not 622"
shoot "$zv" "$shots/autoroute.png"
buttons "$shots/autoroute.png" "$width" | wc -l | {
    read -r n
    [ "$n" -ge 9 ] || fail "$n toolbar buttons seen in the ZidaVovadodi dialog, not 9"
}
# The Client/Matter edit: the second of the box's edits.
xdotool windowactivate --sync "$zv" mousemove --window "$zv" 126 121 click 1
xdotool key ctrl+a type "winx-42"
shoot "$zv" "$shots/autoroute-changed.png"
clickButton "$zv" "$shots/autoroute.png" "$width" 2 # Save
answerYes "$shots/autoroute-question.png"
for i in $(seq 1 30); do [ "$(field FAXAR REMOTEID "$rule" CLIMAT)" = WINX-42 ] && break; sleep 0.1; done
stored=$(field FAXAR REMOTEID "$rule" CLIMAT)
[ "$stored" = WINX-42 ] || fail "the rule's client/matter code is \"$stored\" after Save, not WINX-42"
echo "ZidaVovadodi: CLIMAT of \"$rule\" saved as $stored"
clickButton "$zv" "$shots/autoroute.png" "$width" 1 # Exit
waitHidden "$zv" || fail "Exit left the ZidaVovadodi dialog open"

# ---- personnel: the first record's address and status --------------------------------
sleep 0.5
openFaxMenuItem "$main" d
ee=$(waitShown "Dorvex Personnel Check-In/Check-Out")
[ -n "$ee" ] || fail "the Fax menu's Personnel Database opened no dialog"
read -r _ _ width _ <<<"$(geometryOf "$ee")"
[ "$width" -eq 508 ] || fail "the personnel dialog is $width pixels wide, not 508"
shoot "$ee" "$shots/personnel.png"
# The e-mail edit, then Tab to the status and the next entry: out of the office.
xdotool windowactivate --sync "$ee" mousemove --window "$ee" 258 129 click 1
xdotool key ctrl+a type "winx@example.com"
xdotool key Tab Down
shoot "$ee" "$shots/personnel-changed.png"
clickButton "$ee" "$shots/personnel.png" "$width" 2 # Save
answerYes "$shots/personnel-question.png"
for i in $(seq 1 30); do [ "$(field FAXEE SHORTN "$first" REMOTE)" = winx@example.com ] && break; sleep 0.1; done
address=$(field FAXEE SHORTN "$first" REMOTE)
status=$(field FAXEE SHORTN "$first" STATUS)
[ "$address" = winx@example.com ] || fail "$first's address is \"$address\" after Save"
[ "$status" = O ] || fail "$first's status is \"$status\" after Save, not O"
echo "personnel: $first saved as $status, $address"
clickButton "$ee" "$shots/personnel.png" "$width" 1 # Exit
waitHidden "$ee" || fail "Exit left the personnel dialog open"

stopConsole || fail "the console still runs after DORVEX.OUT"
echo "PASS"
