#!/usr/bin/env bash
# A big file named on the command line: the window paints and the status bar's
# progress moves while the file is read, before the message loop runs; closing
# the window meanwhile waits until the document is whole, then the program ends
# cleanly. qdx under Xvfb with openbox and settings of its own.
# Screenshots go to the output folder: reading-N.png (while reading).
# Usage: startup-paint.sh QDX [OUTPUT-FOLDER]; the environment variable
# QV_E2E_DISPLAY picks the display number (else a free one is taken), and
# QV_E2E_TEXT_MB the file's size (80 MB: several seconds of reading in a debug
# build; a release build wants more).
# Exit code 0: passed; 77: skipped (a tool is missing); anything else: failed.
set -uo pipefail

QDX=${1:?usage: startup-paint.sh QDX [OUTPUT-FOLDER]}
OUT=${2:-$(mktemp -d /tmp/qv-e2e-out.XXXXXX)}
mkdir -p "$OUT"
HERE=$(cd "$(dirname "$0")" && pwd)
for tool in Xvfb xdpyinfo xdotool xwd xwininfo openbox python3; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

source "$HERE/e2e-common.sh"
fail() { echo "FAIL: $*"; shot "$OUT/failure.png"; tail -n 20 "$OUT/qdx.log" 2>/dev/null; exit 1; }
start_display

BIG=$WORK/home/Documents/big.txt
python3 "$HERE/../../bench/hostile_files.py" text "$BIG" "${QV_E2E_TEXT_MB:-80}" || fail "the text file was not made"
# Settings of a program that ran before: no first-run offer stands in the way.
SETTINGS=$WORK/settings.ini
printf '[\\Software\\Quenvale Word Processor\\Internal]\nRunCount=1\n' >"$SETTINGS"

: >"$OUT/qdx.log"
"$QDX" -lsi -sfn "$SETTINGS" -dss "$BIG" >>"$OUT/qdx.log" 2>&1 &
QDX_PID=$!
PIDS+=($QDX_PID)

wait_for 60 bash -c "xdotool search --onlyvisible --name 'Quenvale Word Processor' | grep -q ." ||
  fail "the main window did not show"
W=$(xdotool search --onlyvisible --name "Quenvale Word Processor" | head -1)
reading() { ! xdotool getwindowname "$W" 2>/dev/null | grep -q "big.txt"; }
reading || fail "the file was read before the window could be looked at: make it bigger"

# The bottom strip of the window (the status bar): how many of its pixels are not
# black (an unpainted window is black under Xvfb), and a digest of it.
strip() {
  python3 - "$1" <<'PY'
import hashlib, struct, sys
data = open(sys.argv[1], "rb").read()
h = struct.unpack(">25I", data[:100])
size, width, height, bpp, bpl, ncolors = h[0], h[4], h[5], h[11], h[12], h[19]
offset = size + ncolors * 12
step = bpp // 8
rows = b"".join(data[offset + y * bpl: offset + y * bpl + width * step] for y in range(height - 28, height - 4))
lit = sum(1 for i in range(0, len(rows), step) if any(rows[i:i + 3]))
print(lit, hashlib.md5(rows).hexdigest())
PY
}

# While the file is read: shots as fast as they come, looked at afterwards; the
# window must be painted in them and the status bar must change (the progress
# moves). Closing the window is asked for once the read is under way.
N=0
while reading && ((N < 200)); do
  xwd -id "$W" -silent >"$WORK/r-$N.xwd" 2>/dev/null || break
  reading || { rm -f "$WORK/r-$N.xwd"; break; }   # the shot may show the whole document already
  N=$((N + 1))
  if ((N == 2)); then
    xdotool windowactivate "$W" 2>/dev/null
    xdotool key --clearmodifiers alt+F4
  fi
  sleep 0.1
done
((N >= 3)) || fail "the read ended after $N shots: too quick to watch (QV_E2E_TEXT_MB)"
declare -A SEEN=()
PAINTED=0
for ((I = 0; I < N; I++)); do
  read -r LIT SUM < <(strip "$WORK/r-$I.xwd")
  if ((LIT > 1000)); then
    PAINTED=$((PAINTED + 1))
    SEEN[$SUM]=1
    ((PAINTED <= 3)) && python3 "$HERE/xwdshot.py" png "$WORK/r-$I.xwd" "$OUT/reading-$PAINTED.png"
  fi
done
# The first shot may come before the first turn of the read.
((PAINTED >= N - 1 && PAINTED >= 2)) || fail "the window was not painted while the file was read ($PAINTED of $N shots)"
((${#SEEN[@]} >= 2)) || fail "the status bar did not change while the file was read"

# The close asked for during the read: the program ends cleanly once the document
# is whole (a note shown meanwhile is answered).
END=$((SECONDS + 180))
while kill -0 "$QDX_PID" 2>/dev/null && ((SECONDS < END)); do
  NOTE=$(xdotool search --onlyvisible --name "^Information$" 2>/dev/null | head -1)
  if [ -n "$NOTE" ]; then
    xdotool windowactivate "$NOTE" 2>/dev/null
    xdotool key --clearmodifiers Return
  fi
  sleep 0.5
done
! kill -0 "$QDX_PID" 2>/dev/null || fail "the program did not end after the window was closed"
wait "$QDX_PID"
STATUS=$?
[ "$STATUS" = 0 ] || fail "qdx ended with status $STATUS"
! grep -q "AddressSanitizer\|runtime error" "$OUT/qdx.log" || fail "the sanitizer reported a fault"
echo "PASS: the window painted while the file was read ($PAINTED of $N shots, ${#SEEN[@]} status bars), and closing it meanwhile ended the program once the file was whole"
