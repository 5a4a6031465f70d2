#!/usr/bin/env python3
"""Draws the two drag cursors of the program into resources/png/.

"DRAGTEXT" is the pointer with a dotted box under it: what is dragged will be
taken where it is dropped (a command over a bar, a document button over the
Document Bar). "DRAGRMV" adds a red cross to the box: released there, the dragged
command or document goes. Both are 32 x 32 with the hot spot at the pointer's
tip (0, 0); the colour of the bottom-right pixel is transparent.

Run it from the repository's top folder:
    python3 tools/draw_cursors.py
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from draw_print_pictures import BLACK, KEY, WHITE, Picture  # noqa: E402

RED = (208, 0, 0)
POINTER = [(0, 0), (0, 15), (4, 11), (7, 17), (9, 16), (6, 10), (11, 10)]


def base():
    pic = Picture(32, 32, KEY)
    pic.polygon(POINTER, WHITE, BLACK)
    # The dotted box of the dragged item, below and right of the tip.
    for x in range(8, 21):
        if x % 2 == 0:
            pic.pixel(x, 19, BLACK)
            pic.pixel(x, 27, BLACK)
    for y in range(19, 28):
        if y % 2 == 1:
            pic.pixel(8, y, BLACK)
            pic.pixel(20, y, BLACK)
    return pic


def drag_text():
    return base()


def drag_remove():
    pic = base()
    for d in range(0, 8):
        for w in (0, 1):
            pic.pixel(22 + d + w, 20 + d, RED)
            pic.pixel(29 - d + w, 20 + d, RED)
    return pic


def main():
    folder = os.path.join("resources", "png")
    for name, draw in (("DRAGTEXT", drag_text), ("DRAGRMV", drag_remove)):
        draw().save(os.path.join(folder, name + ".png"))


if __name__ == "__main__":
    main()
