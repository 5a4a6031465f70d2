#!/usr/bin/env python3
"""Draws the printing and envelope pictures of the program into resources/png/.

The two-sided printing illustrations are a base picture ("DPLXMAIN1": the
printer with its input tray and a magnified sheet; "DPLXMAIN2": its output tray)
and overlays ("DPLX1" to "DPLX7") that the program draws over a base, with the
colour of each overlay's bottom-right pixel transparent:

  DPLX1  text printed on the upper side of the sheet
  DPLX2  text printed on its lower side
  DPLX3  a green arrow: blank side up
  DPLX4  a green arrow: blank side down
  DPLX5  a stack of paper put into the input tray
  DPLX6  text on the top sheet of the output stack (drawn at 1, 1)
  DPLX7  the output stack (drawn at 1, 1; its top sheet left transparent)

Overlays 1-5 are placed in the base's bottom-right corner, so each draws only in
a part of the corner that the others leave free. "BINDING1" and "BINDING2" show
book and tablet binding. "ENVFEED" holds 12 envelope feed pictures side by side:
methods 0-5 face up, then 0-5 face down.

Everything is 24-bit colour and drawn here from rectangles, lines and polygons,
so the pictures are the program's own. Run it from the repository's top folder:
    python3 tools/draw_print_pictures.py
"""

import os
import struct
import zlib

KEY = (255, 0, 255)
WHITE = (255, 255, 255)
BLACK = (0, 0, 0)
DARK = (64, 64, 64)
GREY = (128, 128, 128)
BODY = (214, 214, 214)
PANEL = (176, 176, 176)
TRAY = (196, 196, 196)
GREEN = (32, 150, 48)
TEXT = (40, 40, 40)
BACKTEXT = (96, 96, 160)
PAPER = (250, 250, 250)
ENVELOPE = (255, 252, 232)
ENVBACK = (214, 196, 150)
STAMP = (200, 48, 48)


class Picture:
    def __init__(self, width, height, background):
        self.width = width
        self.height = height
        self.pixels = [[background] * width for _ in range(height)]

    def pixel(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y][x] = colour

    def fill(self, x0, y0, x1, y1, colour):
        """Fills the rectangle with corners (x0, y0) and (x1, y1), both included."""
        for y in range(min(y0, y1), max(y0, y1) + 1):
            for x in range(min(x0, x1), max(x0, x1) + 1):
                self.pixel(x, y, colour)

    def frame(self, x0, y0, x1, y1, colour):
        self.line(x0, y0, x1, y0, colour)
        self.line(x0, y1, x1, y1, colour)
        self.line(x0, y0, x0, y1, colour)
        self.line(x1, y0, x1, y1, colour)

    def box(self, x0, y0, x1, y1, inside, edge):
        self.fill(x0, y0, x1, y1, inside)
        self.frame(x0, y0, x1, y1, edge)

    def line(self, x0, y0, x1, y1, colour):
        dx, dy = abs(x1 - x0), -abs(y1 - y0)
        sx = 1 if x0 < x1 else -1
        sy = 1 if y0 < y1 else -1
        err = dx + dy
        while True:
            self.pixel(x0, y0, colour)
            if x0 == x1 and y0 == y1:
                return
            e2 = 2 * err
            if e2 >= dy:
                err += dy
                x0 += sx
            if e2 <= dx:
                err += dx
                y0 += sy

    def polygon(self, points, inside, edge=None):
        """Fills a polygon by its pixel centres, then draws its outline."""
        ys = [p[1] for p in points]
        for y in range(min(ys), max(ys) + 1):
            crossings = []
            for i, (xa, ya) in enumerate(points):
                xb, yb = points[(i + 1) % len(points)]
                if ya == yb:
                    continue
                if min(ya, yb) <= y + 0.5 < max(ya, yb):
                    crossings.append(xa + (y + 0.5 - ya) * (xb - xa) / (yb - ya))
            crossings.sort()
            for a, b in zip(crossings[0::2], crossings[1::2]):
                for x in range(int(round(a)), int(round(b))):
                    self.pixel(x, y, inside)
        if edge is not None:
            for i, (xa, ya) in enumerate(points):
                xb, yb = points[(i + 1) % len(points)]
                self.line(xa, ya, xb, yb, edge)

    def paste(self, other, x, y):
        for row in range(other.height):
            for column in range(other.width):
                self.pixel(x + column, y + row, other.pixels[row][column])

    def save(self, path):
        raw = b"".join(b"\x00" + bytes(c for p in row for c in p) for row in self.pixels)

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)
        with open(path, "wb") as out:
            out.write(b"\x89PNG\r\n\x1a\n")
            out.write(chunk(b"IHDR", header))
            out.write(chunk(b"IDAT", zlib.compress(raw, 9)))
            out.write(chunk(b"IEND", b""))


BASE_W, BASE_H = 100, 76
# The magnified sheet of DPLXMAIN1, in the coordinates of the 30 x 26 corner
# that overlays 1 to 4 cover (base x 70-99, y 50-75).
CORNER_X, CORNER_Y = 70, 50
SHEET_TOP = [(2, 5), (16, 5), (20, 12), (6, 12)]
SHEET_BOTTOM = [(6, 15), (20, 15), (16, 22), (2, 22)]


def printer(pic, dx=0, dy=0):
    """A printer seen from the front: body, control panel, output slot and tray."""
    pic.box(6 + dx, 22 + dy, 62 + dx, 52 + dy, BODY, DARK)
    pic.box(6 + dx, 22 + dy, 62 + dx, 28 + dy, PANEL, DARK)
    pic.fill(54 + dx, 24 + dy, 57 + dx, 26 + dy, GREEN)
    pic.box(14 + dx, 38 + dy, 54 + dx, 41 + dy, DARK, DARK)
    pic.polygon([(12 + dx, 44 + dy), (56 + dx, 44 + dy), (62 + dx, 56 + dy), (6 + dx, 56 + dy)], TRAY, DARK)


def input_tray(pic):
    pic.polygon([(18, 22), (30, 4), (58, 4), (50, 22)], TRAY, DARK)


def dplx_main1():
    pic = Picture(BASE_W, BASE_H, WHITE)
    printer(pic)
    input_tray(pic)
    # The magnifier: a framed corner with the sheet, its upper and lower side.
    pic.frame(CORNER_X - 2, CORNER_Y - 2, BASE_W - 1, BASE_H - 1, GREY)
    pic.line(60, 36, CORNER_X - 2, CORNER_Y - 2, GREY)
    shift = lambda pts: [(x + CORNER_X, y + CORNER_Y) for x, y in pts]
    pic.polygon(shift(SHEET_TOP), PAPER, BLACK)
    pic.line(CORNER_X + 6, CORNER_Y + 13, CORNER_X + 20, CORNER_Y + 13, GREY)
    pic.polygon(shift(SHEET_BOTTOM), PAPER, GREY)
    return pic


def dplx_main2():
    pic = Picture(BASE_W, BASE_H, WHITE)
    # The printer to the right, sheets leaving it to the left onto the output tray.
    pic.box(44, 20, 96, 60, BODY, DARK)
    pic.box(44, 20, 96, 26, PANEL, DARK)
    pic.fill(88, 22, 91, 24, GREEN)
    pic.box(44, 30, 47, 44, DARK, DARK)
    pic.polygon([(2, 44), (44, 44), (44, 49), (6, 49)], TRAY, DARK)
    return pic


def overlay(width, height):
    return Picture(width, height, KEY)


def dplx1():
    """Text on the upper side of the sheet."""
    pic = overlay(30, 26)
    for y, x0, x1 in ((7, 6, 15), (9, 7, 16), (11, 9, 14)):
        pic.line(x0, y, x1, y, TEXT)
    return pic


def dplx2():
    """Text on the lower side of the sheet, seen from below."""
    pic = overlay(30, 26)
    for y, x0, x1 in ((17, 6, 16), (19, 5, 14), (21, 4, 11)):
        pic.line(x0, y, x1, y, BACKTEXT)
    return pic


def arrow(up):
    pic = overlay(8, 26)
    if up:
        pic.polygon([(0, 9), (7, 9), (4, 2), (3, 2)], GREEN, GREEN)
        pic.fill(3, 9, 4, 23, GREEN)
    else:
        pic.polygon([(0, 16), (7, 16), (4, 23), (3, 23)], GREEN, GREEN)
        pic.fill(3, 2, 4, 16, GREEN)
    return pic


def dplx5():
    """A stack of sheets on the input tray, with an arrow into it."""
    pic = overlay(94, 76)   # placed at (6, 0) of the base
    ox = -6
    for lift in (0, 2, 4, 6):
        pic.polygon([(21 + ox, 20 - lift), (32 + ox, 6 - lift), (55 + ox, 6 - lift), (47 + ox, 20 - lift)], PAPER, GREY)
    pic.polygon([(21 + ox, 14), (32 + ox, 0), (55 + ox, 0), (47 + ox, 14)], PAPER, DARK)
    # The arrow toward the tray, right of the stack.
    pic.fill(62 + ox, 6, 76 + ox, 7, GREEN)
    pic.polygon([(56 + ox, 6), (62 + ox, 2), (62 + ox, 11)], GREEN, GREEN)
    return pic


OUT_FACE = [(5, 26), (31, 26), (37, 34), (11, 34)]   # the top sheet of the output stack, at (1, 1)


def dplx6():
    """Text on the top sheet of the output stack."""
    pic = overlay(40, 40)
    for y, x0, x1 in ((28, 11, 26), (30, 13, 30), (32, 15, 26)):
        pic.line(x0, y, x1, y, TEXT)
    return pic


def dplx7():
    """The output stack; its top sheet is left transparent for DPLX6's text."""
    pic = overlay(40, 40)
    for lift in (6, 4, 2):
        pic.polygon([(x, y + lift) for x, y in OUT_FACE], PAPER, GREY)
    # The top sheet's inside stays transparent: the base is white there.
    pic.polygon(OUT_FACE, KEY, BLACK)
    # An arrow out of the printer toward the stack.
    pic.fill(22, 14, 39, 15, GREEN)
    pic.polygon([(16, 15), (22, 10), (22, 19)], GREEN, GREEN)
    return pic


def text_lines(pic, x0, x1, y0, y1, step=3, colour=TEXT):
    for y in range(y0, y1 + 1, step):
        pic.line(x0, y, x1, y, colour)


def binding1():
    """A book: two pages side by side, bound along the long edge between them."""
    pic = Picture(BASE_W, BASE_H, WHITE)
    pic.box(16, 8, 49, 68, PAPER, DARK)
    pic.box(50, 8, 83, 68, PAPER, DARK)
    pic.fill(49, 6, 50, 70, BLACK)
    text_lines(pic, 20, 45, 14, 62)
    text_lines(pic, 54, 79, 14, 62)
    return pic


def binding2():
    """A tablet: pages bound along the short edge at the top, turned over upward."""
    pic = Picture(BASE_W, BASE_H, WHITE)
    pic.box(22, 2, 78, 36, PAPER, DARK)     # the page turned over, upside down
    pic.box(22, 39, 78, 73, PAPER, DARK)    # the page under it
    for x in range(26, 76, 6):
        pic.box(x, 35, x + 2, 40, GREY, BLACK)
    text_lines(pic, 30, 70, 8, 30, colour=BACKTEXT)
    text_lines(pic, 26, 74, 45, 68)
    return pic


FEED_W, FEED_H = 50, 34


def feed_picture(method, face_up):
    """An envelope on the printer's feed: portrait (long side along the feed) at the
    left, centre or right for methods 0-2; landscape at the bottom, middle or top
    for methods 3-5. Face up shows the address and stamp, face down the flap."""
    pic = Picture(FEED_W, FEED_H, KEY)
    pic.box(6, 9, 43, 32, (228, 228, 228), DARK)    # the feed
    pic.box(6, 6, 43, 9, GREY, DARK)                # the printer's slot
    if method <= 2:
        w, h = 12, 20
        x = (7, 19, 31)[method]
        y = 4
    else:
        w, h = 26, 8
        x = 9
        y = (23, 16, 9)[method - 3]
    pic.box(x, y, x + w - 1, y + h - 1, ENVELOPE if face_up else ENVBACK, DARK)
    if face_up:
        if method <= 2:
            pic.fill(x + 2, y + 2, x + 4, y + 4, STAMP)
            for row in range(y + 9, y + h - 4, 3):
                pic.line(x + 4, row, x + w - 3, row, TEXT)
        else:
            pic.fill(x + w - 5, y + 1, x + w - 3, y + 3, STAMP)
            pic.line(x + 9, y + 4, x + 17, y + 4, TEXT)
            pic.line(x + 9, y + 6, x + 15, y + 6, TEXT)
    else:
        if method <= 2:
            pic.line(x, y + h - 1, x + w // 2, y + h - 8, DARK)
            pic.line(x + w - 1, y + h - 1, x + w // 2, y + h - 8, DARK)
        else:
            pic.line(x, y, x + w // 2, y + h - 3, DARK)
            pic.line(x + w - 1, y, x + w // 2, y + h - 3, DARK)
    return pic


def envfeed():
    strip = Picture(FEED_W * 12, FEED_H, KEY)
    for index in range(12):
        strip.paste(feed_picture(index % 6, index < 6), index * FEED_W, 0)
    return strip


def main():
    folder = os.path.join("resources", "png")
    pictures = {
        "DPLXMAIN1": dplx_main1(),
        "DPLXMAIN2": dplx_main2(),
        "DPLX1": dplx1(),
        "DPLX2": dplx2(),
        "DPLX3": arrow(True),
        "DPLX4": arrow(False),
        "DPLX5": dplx5(),
        "DPLX6": dplx6(),
        "DPLX7": dplx7(),
        "BINDING1": binding1(),
        "BINDING2": binding2(),
        "ENVFEED": envfeed(),
    }
    for name, pic in pictures.items():
        pic.save(os.path.join(folder, name + ".png"))


if __name__ == "__main__":
    main()
