#!/usr/bin/env bash
# Saving into a full file system reports the error and leaves the previous file
# byte-identical, with no unfinished file beside it. A small tmpfs, filled up,
# where a user namespace may mount one; otherwise a file-size limit makes the
# same write fail in the kernel.
source "$(dirname "$0")/lib.sh" "$1"

qv_settings 6819   # backups off: the save itself meets the full disk
ORIG=$WORK/original.rtf
qv_rtf "$ORIG" "$(head -c 20000 /dev/zero | tr '\0' 'w')"
qv_script save \
    "answer cancel" \
    "answer no" \
    "type More text." \
    "save" \
    "quit"
export QV_TEST_DRIVER=$WORK/save.script QV_TEST_DRIVER_LOG=$WORK/save.log
FULL=$WORK/full
mkdir -p "$FULL"
MODE=limit
if [ "${QV_FULL_DISK_MODE:-}" != limit ] && unshare -rm true 2>/dev/null; then
    MODE=tmpfs
    unshare -rm bash -c '
        mount -t tmpfs -o size=256k tmpfs "$1" || { echo "no tmpfs" >"$6"; exit 0; }
        cp "$2" "$1/doc.rtf"
        head -c 1000000 /dev/zero >"$1/filler" 2>/dev/null || true
        "$3" -lsi -sfn "$4" -dss "$1/doc.rtf" >"$5" 2>&1 || echo "qdx status $?" >>"$5"
        if cmp -s "$1/doc.rtf" "$2"; then echo same >"$6"; else echo changed >"$6"; fi
        ls -A "$1" >>"$6"' _ "$FULL" "$ORIG" "$QDX" "$SETTINGS" "$WORK/save.out" "$WORK/result" &
    QV_PID=$!
    PIDS+=("$QV_PID")
    qv_wait_exit
    if grep -qx 'no tmpfs' "$WORK/result"; then MODE=limit; fi
fi
if [ "$MODE" = limit ]; then
    # The limit holds for every file the process writes: no safe copies meanwhile.
    qv_settings 6819 0
    : >"$WORK/save.log"
    cp "$ORIG" "$FULL/doc.rtf"
    (
        trap '' XFSZ
        ulimit -f 16
        exec "$QDX" -lsi -sfn "$SETTINGS" -dss "$FULL/doc.rtf" >"$WORK/save.out" 2>&1
    ) &
    QV_PID=$!
    PIDS+=("$QV_PID")
    qv_wait_exit
    [ "$QV_STATUS" -eq 0 ] || echo "qdx status $QV_STATUS" >>"$WORK/save.out"
    { if cmp -s "$FULL/doc.rtf" "$ORIG"; then echo same; else echo changed; fi; ls -A "$FULL"; } >"$WORK/result"
fi
if grep -q 'qdx status' "$WORK/save.out"; then fail "qdx did not end normally ($MODE)"; fi
grep -q '^message Error writing file ' "$WORK/save.log" || fail "the failed write was not reported ($MODE)"
# The message gives the system's reason.
if [ "$MODE" = tmpfs ]; then REASON='No space left on device'; else REASON='File too large'; fi
grep -q "^message Error writing file .*|$REASON\.\$" "$WORK/save.log" || fail "the message does not say '$REASON' ($MODE)"
grep -qx 'saved 1' "$WORK/save.log" || fail "the save did not report its failure ($MODE)"
[ "$(head -n 1 "$WORK/result")" = same ] || fail "the previous file changed ($MODE)"
leftover=$(tail -n +2 "$WORK/result" | grep -v -x -e doc.rtf -e filler || true)
[ -z "$leftover" ] || fail "unfinished files were left ($MODE): $leftover"
echo "PASS: a save into a full file system ($MODE) kept the previous file"
