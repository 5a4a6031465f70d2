#!/usr/bin/env bash
# A dialog that a script's command opens holds the script: the next line waits
# until the dialog is closed instead of acting on the document beside it.
source "$(dirname "$0")/lib.sh" "$1"

DOC=$WORK/docs/held.rtf
qv_rtf "$DOC" "Held."
# 12000 opens the Font dialog.
qv_script held \
    "command 12000" \
    "dump $WORK/after.txt" \
    "quit"
qv_start held "$DOC"
qv_wait_log held '^dialog open$'
# The driver steps every 50 ms: a second is twenty chances to run the next line.
sleep 1
kill -0 "$QV_PID" 2>/dev/null || fail "qdx ended while the dialog was open"
! grep -q '^dumped$' "$WORK/held.log" || fail "the next line ran while the dialog was open"
[ ! -e "$WORK/after.txt" ] || fail "the next line wrote its file while the dialog was open"
echo "PASS: the script waited for the dialog"
