#!/usr/bin/env bash
# SIGTERM (the desktop's logout) and SIGHUP (a closed terminal) end the program
# within seconds, after a safe copy of every changed document: the next start
# offers it with everything typed.
source "$(dirname "$0")/lib.sh" "$1"

SAFE=$XDG_STATE_HOME/Quenvale
shopt -s nullglob

for signal in TERM HUP; do
    doc=$WORK/docs/$signal.rtf
    qv_rtf "$doc" "First line."
    qv_script "$signal" \
        "type In the first safe copy." \
        "waitsafecopy" \
        "safecopies off" \
        "enter" \
        "type Typed after it: wörld 𝄞." \
        "dump $WORK/$signal-before.txt"
    qv_start "$signal" "$doc"
    qv_wait_log "$signal" '^dumped$'
    kill -"$signal" "$QV_PID"
    qv_wait_exit 10
    [ "$QV_STATUS" -ne 0 ] || fail "$signal: qdx ended as if closed"
    copies=("$SAFE"/*.qsc "$SAFE"/Emergency/*.qsc)
    [ "${#copies[@]}" -eq 1 ] || fail "$signal: expected one safe copy, found: ${copies[*]:-none}"

    qv_script "$signal-restart" \
        "answer yes" \
        "answer no" \
        "dump $WORK/$signal-restored.txt" \
        "quit"
    qv_start "$signal-restart"
    qv_wait_exit
    [ "$QV_STATUS" -eq 0 ] || fail "$signal: the restart ended with $QV_STATUS"
    grep -qx 'message Quenvale has found Safe Copies (1). Restore documents?' "$WORK/$signal-restart.log" ||
        fail "$signal: the safe copy was not offered"
    cmp -s "$WORK/$signal-before.txt" "$WORK/$signal-restored.txt" ||
        fail "$signal: restored text differs: $(diff "$WORK/$signal-before.txt" "$WORK/$signal-restored.txt" || true)"
done

# The settings are kept as an ordinary end keeps them (each save counts the run):
# a logout must not undo what the user chose during the session.
for signal in TERM HUP; do
    cp "$SETTINGS" "$WORK/$signal.ini"
    qv_rtf "$WORK/docs/$signal-settings.rtf" "Text."
    qv_script "$signal-settings" "type Kept."
    QV_TEST_DRIVER=$WORK/$signal-settings.script QV_TEST_DRIVER_LOG=$WORK/$signal-settings.log \
        "$QDX" -lsi -ssi -sfn "$WORK/$signal.ini" "$WORK/docs/$signal-settings.rtf" \
        >"$WORK/$signal-settings.out" 2>&1 &
    QV_PID=$!
    PIDS+=("$QV_PID")
    qv_wait_log "$signal-settings" '^typed$'
    kill -"$signal" "$QV_PID"
    qv_wait_exit 10
    # Not grep -q: leaving early breaks the pipe, and pipefail takes that for a failure.
    tr -d '\r' <"$WORK/$signal.ini" | grep -x 'RunCount=2' >/dev/null || fail "$signal: the settings were not saved: $(cat "$WORK/$signal.ini")"
done
echo "PASS: SIGTERM and SIGHUP each left a safe copy with everything typed, and the settings"
