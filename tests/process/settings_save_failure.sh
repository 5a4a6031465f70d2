#!/usr/bin/env bash
# Settings that cannot be saved at exit are reported while the user can still
# see the message, and the last good settings file stays as it was.
source "$(dirname "$0")/lib.sh" "$1"

# The settings file named is a folder: nothing can be written there.
FOLDER=$WORK/settings-folder
mkdir -p "$FOLDER"
qv_script folder "quit"
QV_TEST_DRIVER=$WORK/folder.script QV_TEST_DRIVER_LOG=$WORK/folder.log \
    "$QDX" -dls -ssi -sfn "$FOLDER" >"$WORK/folder.out" 2>&1 &
QV_PID=$!
PIDS+=("$QV_PID")
qv_wait_exit
[ "$QV_STATUS" -eq 0 ] || fail "qdx ended with $QV_STATUS (folder)"
grep -q '^unshown Cannot save the settings' "$WORK/folder.log" && fail "the failure was reported where nobody could see it"
grep -q '^message Cannot save the settings\. ' "$WORK/folder.log" || fail "the failure was not shown (folder)"
[ -d "$FOLDER" ] && [ -z "$(ls -A "$FOLDER")" ] || fail "the folder changed"

# A good settings file that the new one cannot replace (a file-size limit stands
# in for a full disk): it stays byte for byte.
cp "$SETTINGS" "$WORK/good.ini"
cp "$SETTINGS" "$WORK/expected.ini"
qv_script full "quit"
(
    trap '' XFSZ
    ulimit -f 4
    export QV_TEST_DRIVER=$WORK/full.script QV_TEST_DRIVER_LOG=$WORK/full.log
    exec "$QDX" -lsi -ssi -sfn "$WORK/good.ini" >"$WORK/full.out" 2>&1
) &
QV_PID=$!
PIDS+=("$QV_PID")
qv_wait_exit
[ "$QV_STATUS" -eq 0 ] || fail "qdx ended with $QV_STATUS (full)"
grep -q '^message Cannot save the settings\. ' "$WORK/full.log" || fail "the failure was not shown (full)"
cmp -s "$WORK/good.ini" "$WORK/expected.ini" || fail "the last good settings file changed"
leftover=$(find "$WORK" -maxdepth 1 -name '.good.ini.*')
[ -z "$leftover" ] || fail "an unfinished settings file was left: $leftover"
echo "PASS: a settings save that failed at exit was shown and kept the last good file"
