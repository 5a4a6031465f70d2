#!/usr/bin/env bash
# The first ten minutes of a new user, for real: qdx under Xvfb (1280 x 900) with a
# window manager and fresh settings. Types two sentences, selects a word with a
# double-click, saves with Ctrl+S under a name, types more, saves again with
# Ctrl+S (no dialog the second time), exits, opens the file again and checks what
# it holds. Screenshots go to the output folder:
#   1-typed.png      the two sentences
#   2-selected.png   the double-clicked word highlighted
#   3-save-as.png    the Save Document As dialog of the first Ctrl+S (the dialog alone)
#   4-saved-again.png after the second Ctrl+S (no dialog)
#   5-reopened.png   the file opened again
# Usage: first-ten-minutes.sh QDX [OUTPUT-FOLDER]
# Exit code 0: passed; 77: skipped (a tool is missing); anything else: failed.
set -uo pipefail

QDX=${1:?usage: first-ten-minutes.sh QDX [OUTPUT-FOLDER]}
OUT=${2:-$(mktemp -d /tmp/qv-e2e-out.XXXXXX)}
mkdir -p "$OUT"
HERE=$(cd "$(dirname "$0")" && pwd)
for tool in Xvfb xdpyinfo xdotool xwd xwininfo python3; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

source "$HERE/e2e-common.sh"
DOC=$WORK/home/Documents/letter.rtf
fail() { echo "FAIL: $*"; shot "$OUT/failure.png"; exit 1; }
start_display

# Every visible window lies inside the 1280 x 900 screen (xwininfo gives the
# absolute place of a window that the window manager framed).
check_windows_inside() {
  local w X Y W H
  for w in $(xdotool search --onlyvisible --name '.' 2>/dev/null); do
    read -r X Y W H < <(xwininfo -id "$w" 2>/dev/null | awk '
      /Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF} /Width:/ {w=$NF} /Height:/ {h=$NF}
      END {print x, y, w, h}')
    [ -z "$W" ] || [ "$W" -le 1 ] && continue
    if ((X < 0 || Y < 0 || X + W > 1280 || Y + H > 900)); then
      fail "window \"$(xdotool getwindowname "$w")\" at ${X},${Y} ${W}x${H} leaves the screen ($1)"
    fi
  done
}
start_qdx() {
  "$QDX" "$@" >>"$OUT/qdx.log" 2>&1 &
  QDX_PID=$!
  PIDS+=($QDX_PID)
  wait_for 60 has_window "Quenvale" || fail "no main window"
  MAIN=$(window_named "Quenvale")
  xdotool windowactivate --sync "$MAIN" 2>/dev/null || xdotool windowfocus "$MAIN"
  # The window manager frames and maximises the window once the program's first
  # refresh (which makes the command bars) lets it: wait until its place holds.
  local last="" now="" same=0
  for _ in $(seq 1 100); do
    now=$(xwininfo -id "$MAIN" 2>/dev/null | awk '/Absolute upper-left|Width:|Height:/ {printf "%s ", $NF}')
    if [ "$now" = "$last" ]; then same=$((same + 1)); else same=0; fi
    ((same >= 5)) && break
    last=$now
    sleep 0.2
  done
  # The very first start offers the Quick Personalization wizard: not now.
  decline_personalization 5 && sleep 0.5
  xdotool windowactivate --sync "$MAIN" 2>/dev/null || xdotool windowfocus "$MAIN"
  sleep 1
}
quit_qdx() {
  xdotool key --clearmodifiers alt+f; sleep 0.3; xdotool key x
  wait_for 15 bash -c "! kill -0 $QDX_PID" || fail "the program did not end"
}

# Where the text of the page lies: the centre of the second word of the first
# text line as "X Y", then "SELECTED n", the count of tinted pixels over it.
analyse() { python3 "$HERE/xwdshot.py" word "$1"; }

# 1. Fresh settings, a new document: type two sentences.
start_qdx
check_windows_inside "main window"
xdotool type --delay 20 "The quick brown fox jumps. A second sentence follows."
# On a loaded machine the paint can lag the keys: look again for up to 15 s.
for _ in $(seq 1 30); do
  sleep 0.5
  shot "$OUT/1-typed.png"
  read -r WX WY _ BEFORE <<<"$(analyse "$OUT/1-typed.xwd")"
  [ "$WX" != "NOTEXT" ] && break
done
[ "$WX" != "NOTEXT" ] || fail "the typed text is not on the screen"

# 2. Double-click the second word: it is painted as selected.
xdotool mousemove "$WX" "$WY" click --repeat 2 --delay 80 1
sleep 0.5
shot "$OUT/2-selected.png"
read -r _ _ _ AFTER <<<"$(analyse "$OUT/2-selected.xwd")"
((AFTER > BEFORE + 20)) || fail "the double-clicked word is not shown selected ($BEFORE -> $AFTER tinted pixels)"

# 3. Ctrl+S: the Save Document As dialog, inside the screen; the file is named.
xdotool mousemove 5 895 click 1 >/dev/null 2>&1
xdotool key --clearmodifiers End
xdotool windowactivate --sync "$MAIN" 2>/dev/null
xdotool key --clearmodifiers ctrl+s
wait_for 10 has_window "Save Document As" || fail "Ctrl+S showed no Save Document As dialog"
sleep 2   # the dialog lists the folder and paints
check_windows_inside "save dialog"
# The dialog by itself (a dump of the root shows a framed dialog black on Xvfb).
xwd -id "$(window_named "Save Document As")" -silent >"$OUT/3-save-as.xwd" 2>/dev/null &&
  python3 "$HERE/xwdshot.py" png "$OUT/3-save-as.xwd" "$OUT/3-save-as.png"
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 10 "$DOC"
xdotool key Return
wait_for 10 test -s "$DOC" || fail "the document was not saved to $DOC"
wait_for 5 bash -c '! xdotool search --onlyvisible --name "Save Document As" | grep -q .' || fail "the dialog stayed open"

# 4. More text, Ctrl+S again: saved in place, no dialog.
xdotool windowactivate --sync "$MAIN" 2>/dev/null
xdotool type --delay 20 " Then more text."
BEFORE_SAVE=$(stat -c %Y.%s "$DOC")
sleep 1.1
xdotool key --clearmodifiers ctrl+s
wait_for 10 bash -c "[ \"\$(stat -c %Y.%s '$DOC')\" != '$BEFORE_SAVE' ]" || fail "the second Ctrl+S did not save"
sleep 0.5
has_window "Save Document As" && fail "the second Ctrl+S asked for a name again"
shot "$OUT/4-saved-again.png"
quit_qdx

# 5. Open it again: all the text, with the fonts and sizes it was typed in.
start_qdx "$DOC"
check_windows_inside "reopened"
sleep 0.5
shot "$OUT/5-reopened.png"
read -r RX _ <<<"$(analyse "$OUT/5-reopened.xwd")"
[ "$RX" != "NOTEXT" ] || fail "the reopened document shows no text"
quit_qdx
cp "$DOC" "$OUT/letter.rtf"
python3 - "$DOC" <<'PY' || fail "the saved file is not as typed"
import re, sys
rtf = open(sys.argv[1], encoding="latin-1").read()
first, last = rtf.find("The quick brown fox jumps."), rtf.find("Then more text.")
assert first >= 0 and last > first, "the text is not all there"
assert "A second sentence follows." in rtf[first:last], "the second sentence is missing"
# All of it in one font and size: no font or size word between the first and
# the last typed words, and a real size in force before them.
assert not re.search(r"\\(f|fs)\d", rtf[first:last]), "typed text changed its font or size"
size = re.findall(r"\\fs(\d+)", rtf[:first])
font = re.findall(r"\\f(\d+)(?![a-z\d])", rtf[:first])
assert size and int(size[-1]) > 0 and font, "no font and size in force for the typed text"
for broken in (r"\\fs0(?!\d)", r"\\charscalex0(?!\d)", r"\\lang0(?!\d)"):
    assert not re.search(broken, rtf), "half-made format: " + broken
print("typed text in font %s, size %s half-points" % (font[-1], size[-1]))
PY
echo "PASS: screenshots in $OUT"
