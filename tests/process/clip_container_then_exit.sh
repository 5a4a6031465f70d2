#!/usr/bin/env bash
# The Varodu Vizo shown as a document window, then Exit: the program ends
# cleanly (its window went with its document, before the main window).
source "$(dirname "$0")/lib.sh" "$1"

DOC=$WORK/docs/plain.rtf
qv_rtf "$DOC" "Plain."
# 6400 shows the Varodu Vizo; 360 is Exit.
qv_script vizo \
    "command 6400" \
    "command 360"
qv_start vizo "$DOC"
qv_wait_log vizo '^command 6400$'
qv_wait_exit 60
[ "$QV_STATUS" = 0 ] || fail "qdx ended with status $QV_STATUS"
! grep -q "AddressSanitizer" "$WORK/vizo.out" || fail "the sanitizer reported a fault"
echo "PASS: Exit with the Varodu Vizo open ends cleanly"
