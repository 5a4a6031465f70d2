#!/usr/bin/env bash
# "qdx -p -npd FILE": the document prints on the default printer without the
# print dialog, and the program ends by itself. The driver's printer is the
# default one and writes its jobs into a PDF file. A job that cannot start is
# reported, and the program still ends.
source "$(dirname "$0")/lib.sh" "$1"

DOC=$WORK/docs/pages.rtf
printf '{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Liberation Serif;}}\\paperw11905\\paperh16838\\f0\\fs24 Page 1\\page Page 2\\page Page 3\\page Page 4\\par}' >"$DOC"
PDF=$WORK/docs/printed.pdf

qv_script print "printer $PDF"
qv_start print -p -npd "$DOC"
qv_wait_exit 180
[ "$QV_STATUS" -eq 0 ] || fail "qdx ended with $QV_STATUS after printing"
LOG=$WORK/print.log
grep -qx "printjob start pages.rtf" "$LOG" || fail "no print job for pages.rtf"
PRINTED=$(sed -n 's/^printed page //p' "$LOG" | tr '\n' ' ')
[ "$PRINTED" = "1 2 3 4 " ] || fail "pages printed: '$PRINTED', expected 1 2 3 4"
grep -qx "printjob end ok" "$LOG" || fail "the print job did not end well"
# No dialog and no message box on the way.
! grep -q '^message ' "$LOG" || fail "a message box was shown: $(grep '^message ' "$LOG")"

[ "$(head -c 4 "$PDF")" = "%PDF" ] || fail "no PDF file was written"
PAGES=$(grep -a -c -E '/Type ?/Page([^s]|$)' "$PDF" || true)
[ "$PAGES" -eq 4 ] || fail "the PDF has $PAGES pages, expected 4"
if command -v pdftotext >/dev/null; then
    for N in 1 3 4; do
        pdftotext -f "$N" -l "$N" "$PDF" - | grep -qx "Page $N" || fail "page $N of the PDF does not read \"Page $N\""
    done
fi

# The printer's file cannot be made: the job is reported as failed, nothing is
# printed, and the program ends all the same.
qv_script broken "printer /proc/no-such-folder/printed.pdf"
qv_start broken -p -npd "$DOC"
qv_wait_exit 180
[ "$QV_STATUS" -eq 0 ] || fail "qdx ended with $QV_STATUS after a failed job"
grep -qx "message Cannot initialize printer." "$WORK/broken.log" || fail "the failed job was not reported"
! grep -q '^printed page ' "$WORK/broken.log" || fail "pages were printed by a job that could not start"
echo "PASS: 4 pages printed without the dialog and the program ended; a failed job was reported"
