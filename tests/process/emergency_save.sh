#!/usr/bin/env bash
# Real faults (SIGSEGV). Inside an edit: the edit is taken back and reported.
# Inside a change that nothing takes back: the program reports it, offers to
# save the document under the emergency name, saves it there with all its text,
# closes it and goes on running.
source "$(dirname "$0")/lib.sh" "$1"

DOC=$WORK/docs/report.rtf
qv_rtf "$DOC" "Report."
cp "$DOC" "$WORK/original.rtf"
EMERGENCY="$WORK/docs/report_Emergency saving.rtf"
qv_script fault \
    "answer ok" \
    "answer ok" \
    "answer yes" \
    "type Written before the fault: ünïcode ✓ 𝄞." \
    "enter" \
    "type Last line." \
    "dump $WORK/before.txt" \
    "segv" \
    "dump $WORK/after-edit-fault.txt" \
    "segvchange" \
    "dump $WORK/after-fault.txt" \
    "quit"
qv_start fault "$DOC"
qv_wait_exit
[ "$QV_STATUS" -eq 0 ] || fail "qdx ended with $QV_STATUS after the fault"
grep -q '^segv$' "$WORK/fault.log" || fail "the fault was not raised"
# A fault inside an edit: the edit is taken back, reported, and the document
# stays open as it was.
grep -q '^message Exception:|Access violation at address ' "$WORK/fault.log" || fail "the fault in the edit was not reported"
cmp -s "$WORK/before.txt" "$WORK/after-edit-fault.txt" || fail "the edit that faulted was not taken back"
# A fault inside a change that nothing takes back: the emergency save.
grep -q '^segvchange$' "$WORK/fault.log" || fail "the second fault was not raised"
grep -q "^message Access violation at address .*\. Document \"$DOC\" will be closed\.$" "$WORK/fault.log" ||
    fail "the fault was not reported"
grep -qxF "message Document \"$DOC\" was modified. Quenvale could try to save it under a different name. Would you like to save this document under a different name?" "$WORK/fault.log" ||
    fail "no emergency save was offered"
grep -qxF "savedialog $EMERGENCY" "$WORK/fault.log" || fail "the emergency name was not offered"
[ -s "$EMERGENCY" ] || fail "the emergency file was not written"
cmp -s "$DOC" "$WORK/original.rtf" || fail "the original file was changed"
# The program went on, and the document was closed: the next command found none.
grep -qx 'no document for dump' "$WORK/fault.log" || fail "the document was not closed, or the program stopped"

qv_script check \
    "dump $WORK/saved.txt" \
    "quit"
qv_start check "$EMERGENCY"
qv_wait_exit
[ -e "$WORK/saved.txt" ] || fail "the emergency file did not open"
cmp -s <(tail -n +2 "$WORK/before.txt") <(tail -n +2 "$WORK/saved.txt") ||
    fail "saved text differs: $(diff <(tail -n +2 "$WORK/before.txt") <(tail -n +2 "$WORK/saved.txt") || true)"
echo "PASS: the emergency save kept $(wc -c <"$WORK/saved.txt") bytes of text"
