#!/usr/bin/env bash
# Every command the program offers, run in the real program: qdx started as a
# user starts it (with a document named on the command line), the test driver
# of debug builds walking every id of the menus, context menus, command bars,
# Control Board pane bars and hot keys in one context (the caret in text, in a
# table cell, or a word selected). Each command must be disabled with a reason,
# or change the document, the selection or the view, open a window or show a
# message; windows are closed with Escape and questions answered No or Cancel.
# The log of every command goes to the output folder (walk-CONTEXT-PART.log).
# A command that did nothing fails the walk unless command-walk-known.txt lists
# it (as a fault still to mend, or as quiet: nothing to act on here); a command
# that raised or left a window that would not close always fails it. The ids
# left out and why are in command-walk-skip.txt.
# Usage: command-walk.sh QDX CONTEXT [PART/PARTS [OUTPUT-FOLDER]]
# (PART/PARTS: one part of the ids in their order, so that a few starts share them)
source "$(dirname "$0")/../process/lib.sh" "$1"
CONTEXT=${2:?usage: command-walk.sh QDX text|table|word [PART/PARTS [OUTPUT-FOLDER]]}
PART=${3:-1/1}
OUT=${4:-$WORK/out}
NAME=$CONTEXT-${PART%/*}
HERE=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$OUT"

# A desktop without a browser or mail program: the openers fail, as they do there.
mkdir -p "$WORK/bin"
for tool in xdg-open xdg-email; do
    printf '#!/bin/sh\necho "%s $*" >>"%s/openers.log"\nexit 3\n' "$tool" "$WORK" >"$WORK/bin/$tool"
    chmod +x "$WORK/bin/$tool"
done
export PATH=$WORK/bin:$PATH

DOC=$WORK/docs/walk.rtf
cp "$HERE/../data/walk/walk.rtf" "$DOC"
{
    echo "printer $WORK/printed.pdf"
    grep -v '^#' "$HERE/command-walk-skip.txt" | grep . | sed 's/^/walkskip /'
    echo "walk $CONTEXT $PART"
    # Exit, the one command the walk leaves to the end.
    echo "command 360"
} >"$WORK/walk.script"
qv_start walk "$DOC"
qv_wait_log walk '^walk done$' 150
qv_wait_exit 20
cp "$WORK/walk.log" "$OUT/walk-$NAME.log"
[ "$QV_STATUS" = 0 ] || fail "qdx ended with status $QV_STATUS"
! grep -aq '^walk error' "$WORK/walk.log" || fail "$(grep -a '^walk error' "$WORK/walk.log")"

# Let pass: "ID CONTEXTS KIND REASON", CONTEXTS "*" or a comma list. One awk for
# all the lines: a program started for each line cost more than the check.
bad=0
while IFS= read -r line; do
    echo "$line"
    if [[ $line == FAULT:* ]]; then bad=1; fi
done < <(awk -v ctx="$CONTEXT" '
    FNR == NR { if (!/^#/ && ($2 == "*" || index("," $2 ",", "," ctx ","))) known[$1] = 1; next }
    /^walk [a-z]+ [0-9]+ .*: NOTHING$/ { print (($3 in known) ? "known: " : "FAULT: ") $0 }
' "$HERE/command-walk-known.txt" "$WORK/walk.log")
while IFS= read -r line; do
    echo "FAULT: $line"
    bad=1
done < <(grep -aE '^walk [a-z]+ [0-9]+ .*(exception "|stuck )' "$WORK/walk.log")
grep -a '^walk .* summary' "$WORK/walk.log"
[ "$bad" = 0 ] || fail "commands that did nothing, raised or would not close (log: $OUT/walk-$NAME.log)"
echo "PASS: the $CONTEXT walk"
