#!/usr/bin/env bash
# A second start hands a document to the running copy; another program holds
# that file locked, so the running copy asks "Make a copy?". The second start
# gives up meanwhile (Ctrl+C), then the user answers No: the running copy goes
# on as it was, with its work, and ends normally.
source "$(dirname "$0")/lib.sh" "$1"

command -v python3 >/dev/null || { echo "SKIP: python3 is missing"; exit 0; }

MINE=$WORK/docs/mine.rtf
LOCKED=$WORK/docs/locked.rtf
qv_rtf "$MINE" "Mine."
qv_rtf "$LOCKED" "Locked."

# Another program's lock (an open file description lock, as the program's own).
python3 - "$LOCKED" "$WORK/locked" <<'PY' &
import fcntl, os, struct, sys, time
fd = os.open(sys.argv[1], os.O_RDWR)
fcntl.fcntl(fd, fcntl.F_OFD_SETLK, struct.pack("hhqqi", fcntl.F_WRLCK, 0, 0, 0, 0) + b"\0" * 8)
open(sys.argv[2], "w").close()
time.sleep(600)
PY
LOCKER=$!
PIDS+=("$LOCKER")
end=$((SECONDS + 30))
until [ -e "$WORK/locked" ]; do
    [ "$SECONDS" -lt "$end" ] || fail "the file was not locked"
    sleep 0.1
done

qv_script running \
    "answer no after $WORK/answer" \
    "answer no" \
    "type Typed in the running copy." \
    "dump $WORK/before.txt" \
    "waitfor $WORK/quit" \
    "dump $WORK/after.txt" \
    "quit"
qv_start running "$MINE"
RUNNING=$QV_PID
qv_wait_log running '^dumped$'

# The second start, without a driver: it only hands the file over. Ctrl+C
# must reach it (a script's background jobs ignore SIGINT otherwise).
env --default-signal=INT "$QDX" -lsi -sfn "$SETTINGS" -dss "$LOCKED" >"$WORK/second.out" 2>&1 &
SECOND=$!
PIDS+=("$SECOND")
qv_wait_log running "^question File \"$LOCKED\" is used by another program. Make a copy?$"
kill -INT "$SECOND"
QV_PID=$SECOND qv_wait_exit 30
touch "$WORK/answer"
QV_PID=$RUNNING
qv_wait_log running "^message File \"$LOCKED\" is used by another program. Make a copy?$"
touch "$WORK/quit"
qv_wait_log running '^found '
qv_wait_exit
[ "$QV_STATUS" -eq 0 ] || fail "the running copy ended with $QV_STATUS"
cmp -s "$WORK/before.txt" "$WORK/after.txt" || fail "the running copy's document changed"
grep -qx 'no document for dump' "$WORK/running.log" && fail "the running copy lost its document"
kill "$LOCKER"
wait "$LOCKER" 2>/dev/null || true
echo "PASS: the running copy outlived the hand-over its sender gave up"
