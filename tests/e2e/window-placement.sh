#!/usr/bin/env bash
# Where the windows go, under a real window manager: qdx under Xvfb (1280 x 900)
# with openbox and fresh settings, driven by the test driver (debug builds).
#   - the main window lies inside the screen, its caption naming the maximised
#     document of the start;
#   - after Tile Vertical a new document is the active window, shown, inside the
#     document area and not minimised;
#   - a maximised document closed with Close leaves the others with a normal
#     size to return to, inside the area and not a sliver of it;
#   - a modal dialog (Open) is above the main window and has the keys.
# Screenshots go to the output folder: 1-tiled-new.png, 2-restored.png, 3-modal.png.
# Usage: window-placement.sh QDX [OUTPUT-FOLDER]; the environment variable
# QV_E2E_DISPLAY picks the display number (else Xvfb picks a free one).
# Exit code 0: passed; 77: skipped (a tool is missing); anything else: failed.
set -uo pipefail

QDX=${1:?usage: window-placement.sh QDX [OUTPUT-FOLDER]}
OUT=${2:-$(mktemp -d /tmp/qv-e2e-out.XXXXXX)}
mkdir -p "$OUT"
HERE=$(cd "$(dirname "$0")" && pwd)
for tool in Xvfb xdpyinfo xdotool xwd xwininfo xprop openbox python3; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

source "$HERE/e2e-common.sh"
fail() { echo "FAIL: $*"; shot "$OUT/failure.png"; cp "$WORK/driver.log" "$OUT/" 2>/dev/null; exit 1; }
logged() { grep -q "$1" "$WORK/driver.log" 2>/dev/null; }
start_display

# The script: once the caption is checked, two more documents, Tile Vertical, a new one; maximise and close
# it, restore the active one; then the Open dialog, which holds the script until
# this test closes it.
P=$WORK/placement
cat >"$WORK/driver.txt" <<EOF
wait 1500
waitfor $WORK/go-1
command 100
command 100
command 90040
command 100
wait 500
placement $P-1
waitfor $WORK/go-2
window max
command 140
window normal
wait 500
placement $P-2
waitfor $WORK/go-3
command 120
quit
EOF
export QV_TEST_DRIVER=$WORK/driver.txt QV_TEST_DRIVER_LOG=$WORK/driver.log
"$QDX" >>"$OUT/qdx.log" 2>&1 &
QDX_PID=$!
PIDS+=($QDX_PID)
wait_for 60 has_window "Quenvale" || fail "no main window"
MAIN=$(window_named "Quenvale")
# The first start offers the Quick Personalization wizard: not now.
decline_personalization 10

# The document of the start is shown maximised, and the frame's caption names it
# as it does after switching documents.
wait_for 10 bash -c "xdotool getwindowname $MAIN | grep -F ' - [' | grep -q 'Doc01'" ||
  fail "the caption names no document: $(xdotool getwindowname "$MAIN")"
touch "$WORK/go-1"

read -r X Y W H < <(xwininfo -id "$MAIN" | awk '
  /Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF} /Width:/ {w=$NF} /Height:/ {h=$NF}
  END {print x, y, w, h}')
((X >= 0 && Y >= 0 && X + W <= 1280 && Y + H <= 900)) || fail "the main window at $X,$Y ${W}x$H leaves the screen"
((W >= 640 && H >= 450)) || fail "the main window is only ${W}x$H"

# Checks a placement file: the active window is shown, not minimised, inside the
# area and at least MIN of its width and height (a fraction); one window is active.
check_placement() {
  python3 - "$1" "$2" "$3" <<'PY'
import sys
path, minimum, what = sys.argv[1], float(sys.argv[2]), sys.argv[3]
area, windows = None, []
for line in open(path):
    f = line.split(" ", 8)
    if f[0] == "area":
        area = (int(f[1]), int(f[2]))
    elif f[0] == "window":
        windows.append((int(f[1]), int(f[2]), int(f[3]), int(f[4]), f[5], f[6] == "1", f[7] == "1", f[8].strip()))
assert area and windows, "%s: no document windows" % what
active = [w for w in windows if w[5]]
assert len(active) == 1, "%s: %d active windows" % (what, len(active))
x, y, w, h, state, _, shown, title = active[0]
assert shown and state != "min", "%s: the active window %s is not shown (%s)" % (what, title, state)
if state == "normal":
    assert x >= 0 and y >= 0 and x + w <= area[0] and y + h <= area[1], \
        "%s: the active window %s at %d,%d %dx%d leaves the %dx%d area" % (what, title, x, y, w, h, area[0], area[1])
    assert w >= area[0] * minimum and h >= area[1] * minimum, \
        "%s: the active window %s is only %dx%d of %dx%d" % (what, title, w, h, area[0], area[1])
print("%s: %s %s %d,%d %dx%d in %dx%d, %d windows" % (what, title, state, x, y, w, h, area[0], area[1], len(windows)))
PY
}

wait_for 60 test -s "$P-1" || fail "the driver wrote no placement after Tile Vertical"
shot "$OUT/1-tiled-new.png"
check_placement "$P-1" 0.2 "new document after Tile Vertical" || fail "new document after Tile Vertical"
touch "$WORK/go-2"

wait_for 30 test -s "$P-2" || fail "the driver wrote no placement after closing a maximised document"
shot "$OUT/2-restored.png"
check_placement "$P-2" 0.33 "restored after closing a maximised document" ||
  fail "restored after closing a maximised document"
touch "$WORK/go-3"

# The Open dialog: above the main window, with the keys.
wait_for 30 logged "dialog open" || fail "the Open dialog did not hold the script"
wait_for 10 has_window "Open" || fail "no Open dialog shown"
sleep 1
DIALOG=$(window_named "Open")
shot "$OUT/3-modal.png"
ACTIVE=$(xdotool getactivewindow 2>/dev/null)
[ "$ACTIVE" = "$DIALOG" ] || fail "the Open dialog does not have the keys (active window $ACTIVE, dialog $DIALOG)"
python3 - "$MAIN" "$DIALOG" "$(xprop -root _NET_CLIENT_LIST_STACKING)" <<'PY' || fail "the Open dialog is below the main window"
import re, sys
main, dialog, stacking = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
order = [int(w, 16) for w in re.findall(r"0x[0-9a-f]+", stacking)]
assert main in order and dialog in order, "windows not managed: %s" % stacking
assert order.index(dialog) > order.index(main), "stacking %s" % order
PY
xdotool key --clearmodifiers Escape
wait_for 20 bash -c "! kill -0 $QDX_PID" || fail "the program did not end"
echo "PASS: screenshots in $OUT"
