#!/usr/bin/env python3
"""Questions about the pixels of frame-buffer dumps (xwd), for repaint.sh.
  repaint-check.py painted DUMP X Y W H
      the window at X Y W H shows a painted face: mostly light pixels and some
      dark ones (text), not a black or single-coloured box
  repaint-check.py same BEFORE AFTER X Y W H MX MY MW MH
      the rectangle X Y W H is the same in both dumps, apart from the rectangle
      MX MY MW MH (a window over it) and a few pixels (a blinking caret)
Exit code 0: yes; 1: no (with what differs).
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xwdshot import read_xwd  # noqa: E402


def pixel(rows, x, y):
    r = rows[y]
    return r[3 * x], r[3 * x + 1], r[3 * x + 2]


def painted(path, x, y, w, h):
    width, height, rows = read_xwd(path)
    light = dark = black = total = 0
    for yy in range(max(0, y), min(height, y + h)):
        for xx in range(max(0, x), min(width, x + w)):
            c = pixel(rows, xx, yy)
            total += 1
            light += min(c) > 200
            dark += max(c) < 110
            black += max(c) < 16
    print("painted: %d pixels, %d light, %d dark, %d black" % (total, light, dark, black))
    return total > 0 and light > total // 2 and dark > 50 and black < total // 4


def same(before, after, x, y, w, h, mx, my, mw, mh):
    width, height, a = read_xwd(before)
    _, _, b = read_xwd(after)
    differ = 0
    box = None
    for yy in range(max(0, y), min(height, y + h)):
        for xx in range(max(0, x), min(width, x + w)):
            if mx <= xx < mx + mw and my <= yy < my + mh:
                continue
            if pixel(a, xx, yy) != pixel(b, xx, yy):
                differ += 1
                box = (xx, yy, xx, yy) if box is None else (min(box[0], xx), min(box[1], yy), max(box[2], xx), max(box[3], yy))
    print("same: %d pixels differ%s" % (differ, "" if box is None else " within %d,%d-%d,%d" % box))
    return differ <= 120


def main():
    what = sys.argv[1]
    if what == "painted":
        ok = painted(sys.argv[2], *map(int, sys.argv[3:7]))
    elif what == "same":
        ok = same(sys.argv[2], sys.argv[3], *map(int, sys.argv[4:12]))
    else:
        raise SystemExit(__doc__)
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
