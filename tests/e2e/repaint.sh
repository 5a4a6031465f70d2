#!/usr/bin/env bash
# Every window repaints whole when it is shown, resized or uncovered, as the
# screen itself shows it: qdx under Xvfb (1280 x 900) with openbox and fresh
# settings, the pixels read from the server's own frame buffer (Xvfb -fbdir; a
# dump of the root window through xwd shows framed dialogs black on Xvfb although
# the screen shows them painted, so it cannot tell).
#   - the first-run "Confirm" box shows its text and buttons, not a black box,
#     without the mouse moving;
#   - after full screen and back the Control Board is painted as before (its
#     list as long, no grey gap);
#   - behind the Table Of Contents dialog the document keeps its text, and it
#     is whole again once the dialog is gone.
# Screenshots go to the output folder: 1-confirm.png, 2-before-full-screen.png,
# 3-after-full-screen.png, 4-toc-dialog.png, 5-toc-closed.png.
# Usage: repaint.sh QDX [OUTPUT-FOLDER]; QV_E2E_DISPLAY picks the display number.
# Exit code 0: passed; 77: skipped (a tool is missing); anything else: failed.
set -uo pipefail

QDX=${1:?usage: repaint.sh QDX [OUTPUT-FOLDER]}
OUT=${2:-$(mktemp -d /tmp/qv-e2e-out.XXXXXX)}
mkdir -p "$OUT"
HERE=$(cd "$(dirname "$0")" && pwd)
for tool in Xvfb xdpyinfo xdotool xwininfo openbox python3; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

source "$HERE/e2e-common.sh"
mkdir -p "$WORK/fb"
XVFB_EXTRA="-fbdir $WORK/fb"
fail() { echo "FAIL: $*"; fbshot "$OUT/failure.png"; exit 1; }
# The frame buffer as it is now, kept under a name and as PNG for people.
fbshot() {
  cp "$WORK/fb/Xvfb_screen0" "${1%.png}.xwd" 2>/dev/null && python3 "$HERE/xwdshot.py" png "${1%.png}.xwd" "$1"
}
# X Y W H of a window, as placed on the screen.
place() {
  xwininfo -id "$1" 2>/dev/null | awk '
    /Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF} /Width:/ {w=$NF} /Height:/ {h=$NF}
    END {print x, y, w, h}'
}
pixels() { python3 "$HERE/repaint-check.py" "$@"; }
start_display

"$QDX" >>"$OUT/qdx.log" 2>&1 &
PIDS+=($!)
wait_for 60 has_window "Quenvale" || fail "no main window"
MAIN=$(window_named "Quenvale")

# 1. The first-run offer: painted as soon as it shows, the mouse left alone.
wait_for 30 has_window "Confirm" || fail "no first-run Confirm box"
sleep 1.5
fbshot "$OUT/1-confirm.png"
read -r X Y W H < <(place "$(window_named "Confirm")")
pixels painted "$OUT/1-confirm.xwd" "$X" "$Y" "$W" "$H" || fail "the Confirm box is not painted"
decline_personalization 5
xdotool windowactivate --sync "$MAIN" 2>/dev/null
# Lines down the page, so that the document shows text all around the dialogs.
for _ in $(seq 1 24); do
  xdotool type --delay 5 "Another line of plain text to keep in view"
  xdotool key --clearmodifiers Return
done
sleep 2

# 2. Full screen and back: the Control Board (the window's left 200 pixels below
#    the bars) is painted as it was.
fbshot "$OUT/2-before-full-screen.png"
xdotool key --clearmodifiers F9
sleep 2
xdotool key --clearmodifiers F9
sleep 2.5
fbshot "$OUT/3-after-full-screen.png"
pixels same "$OUT/2-before-full-screen.xwd" "$OUT/3-after-full-screen.xwd" 0 130 200 740 0 0 0 0 ||
  fail "after full screen the Control Board is not painted as before"

# 3. The Table Of Contents dialog: the document around it is the document as it
#    was (the caret may blink), and once it is closed the whole window is.
fbshot "$OUT/before-toc.png"
xdotool key --clearmodifiers alt+i
sleep 0.6
xdotool key c
wait_for 10 has_window "Table Of Contents" || fail "no Table Of Contents dialog"
sleep 1.5
fbshot "$OUT/4-toc-dialog.png"
read -r X Y W H < <(place "$(window_named "Table Of Contents")")
pixels same "$OUT/before-toc.xwd" "$OUT/4-toc-dialog.xwd" 200 130 1080 750 "$((X - 2))" "$((Y - 30))" "$((W + 4))" "$((H + 34))" ||
  fail "the document is not painted around the Table Of Contents dialog"
xdotool key --clearmodifiers Escape
wait_for 10 bash -c '! xdotool search --onlyvisible --name "Table Of Contents" | grep -q .' || fail "the dialog stayed open"
sleep 1.5
fbshot "$OUT/5-toc-closed.png"
pixels same "$OUT/before-toc.xwd" "$OUT/5-toc-closed.xwd" 200 130 1080 750 0 0 0 0 ||
  fail "the document is not painted whole again after the Table Of Contents dialog"
rm -f "$OUT/before-toc.png"
echo "PASS"
