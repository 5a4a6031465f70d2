#!/usr/bin/env bash
# Typed and never saved, then killed with SIGKILL: the next start offers the
# safe copy, and accepting it brings back exactly what was typed.
source "$(dirname "$0")/lib.sh" "$1"

DOC=$WORK/docs/letter.rtf
qv_rtf "$DOC" "First line."
TYPED='Typed before the crash: wörld € ✓ 𝄞 end.'
qv_script first \
    "type $TYPED" \
    "enter" \
    "type Second paragraph." \
    "waitsafecopy" \
    "dump $WORK/before.txt"
qv_start first "$DOC"
qv_wait_log first '^dumped$'
shopt -s nullglob
copies=("$XDG_STATE_HOME"/Quenvale/*.qsc)
[ "${#copies[@]}" -eq 1 ] && [ -s "${copies[0]}" ] || fail "expected one safe copy, found: ${copies[*]:-none}"
kill -9 "$QV_PID"
qv_wait_exit
grep -qF "$TYPED" "$WORK/before.txt" || fail "the typed text is not in the document"
[ -e "${copies[0]}" ] || fail "the safe copy went with the process"

qv_script second \
    "answer yes" \
    "answer no" \
    "dump $WORK/restored.txt" \
    "quit"
qv_start second
qv_wait_exit
[ "$QV_STATUS" -eq 0 ] || fail "qdx ended with $QV_STATUS"
grep -qx 'message Quenvale has found Safe Copies (1). Restore documents?' "$WORK/second.log" ||
    fail "the safe copy was not offered"
[ -e "$WORK/restored.txt" ] || fail "nothing was restored"
cmp -s "$WORK/before.txt" "$WORK/restored.txt" ||
    fail "restored text differs: $(diff "$WORK/before.txt" "$WORK/restored.txt" || true)"
echo "PASS: the safe copy restored $(wc -c <"$WORK/restored.txt") bytes of text as typed"
