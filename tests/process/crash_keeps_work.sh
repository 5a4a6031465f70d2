#!/usr/bin/env bash
# A crash in the middle of typing loses nothing: the safe copy stays, what was
# typed after it goes into an emergency copy, and the next start offers both;
# the one restored last (active) is the work whole. Two crashes: a SIGSEGV that
# another process sends, and a real fault where the program cannot turn it into
# an exception.
source "$(dirname "$0")/lib.sh" "$1"

SAFE=$XDG_STATE_HOME/Quenvale
shopt -s nullglob

crash_round() {
    local name=$1 crash=$2
    local doc=$WORK/docs/$name.rtf
    qv_rtf "$doc" "First line."
    local lines=("type Kept by the safe copy: wörld 𝄞." "waitsafecopy" "safecopies off" "enter"
        "type Typed after the safe copy: € ✓ end." "dump $WORK/$name-before.txt")
    [ "$crash" = kill ] || lines+=("$crash")
    qv_script "$name" "${lines[@]}"
    qv_start "$name" "$doc"
    qv_wait_log "$name" '^dumped$'
    [ "$crash" = kill ] && kill -SEGV "$QV_PID"
    qv_wait_exit 60
    [ "$QV_STATUS" -ne 0 ] || fail "$name: qdx ended normally after the crash"
    local safe=("$SAFE"/*.qsc) emergency=("$SAFE"/Emergency/*.qsc)
    [ "${#safe[@]}" -eq 1 ] || fail "$name: the safe copy did not stay: ${safe[*]:-none}"
    [ "${#emergency[@]}" -eq 1 ] && [ -s "${emergency[0]}" ] ||
        fail "$name: expected one emergency copy, found: ${emergency[*]:-none}"

    qv_script "$name-restart" \
        "answer yes" \
        "answer no" \
        "answer no" \
        "dump $WORK/$name-restored.txt" \
        "quit"
    qv_start "$name-restart"
    qv_wait_exit
    [ "$QV_STATUS" -eq 0 ] || fail "$name: the restart ended with $QV_STATUS"
    grep -qx 'message Quenvale has found Safe Copies (2). Restore documents?' "$WORK/$name-restart.log" ||
        fail "$name: the safe copy and the emergency copy were not offered"
    cmp -s "$WORK/$name-before.txt" "$WORK/$name-restored.txt" ||
        fail "$name: restored text differs: $(diff "$WORK/$name-before.txt" "$WORK/$name-restored.txt" || true)"
    # Closed without saving at the end of an ordinary run: nothing is left over.
    local left=("$SAFE"/*.qsc "$SAFE"/Emergency/*.qsc)
    [ "${#left[@]}" -eq 0 ] || fail "$name: copies left after the restart: ${left[*]}"
}

crash_round killed kill
crash_round fault segvfatal
echo "PASS: both crashes kept the safe copy and the work typed after it"
