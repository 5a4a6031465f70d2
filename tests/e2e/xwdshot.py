#!/usr/bin/env python3
"""Reads an X window dump (xwd, 24 or 32 bits a pixel, ZPixmap) and writes it as
PNG, or answers questions about its pixels; no imaging library needed.
  xwdshot.py png IN.xwd OUT.png
  xwdshot.py word IN.xwd      centre of the second word of the first text line
                              on the page, and the count of tinted pixels over it
"""
import struct
import sys
import zlib


def read_xwd(path):
    data = open(path, "rb").read()
    header = struct.unpack(">25I", data[:100])
    header_size, width, height = header[0], header[4], header[5]
    bits_per_pixel, bytes_per_line, byte_order = header[11], header[12], header[7]
    ncolors = header[19]
    offset = header_size + ncolors * 12
    if bits_per_pixel not in (24, 32):
        raise SystemExit("unsupported xwd: %d bits a pixel" % bits_per_pixel)
    step = bits_per_pixel // 8
    rows = []
    for y in range(height):
        line = data[offset + y * bytes_per_line: offset + y * bytes_per_line + width * step]
        row = bytearray(width * 3)
        for x in range(width):
            p = line[x * step: x * step + step]
            if byte_order == 0:   # least significant byte first: B G R (x)
                row[3 * x], row[3 * x + 1], row[3 * x + 2] = p[2], p[1], p[0]
            else:
                row[3 * x], row[3 * x + 1], row[3 * x + 2] = p[step - 3], p[step - 2], p[step - 1]
        rows.append(bytes(row))
    return width, height, rows


def write_png(path, width, height, rows):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
    raw = b"".join(b"\0" + r for r in rows)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b"")
    open(path, "wb").write(png)


def word(width, height, rows):
    def rgb(x, y):
        r = rows[y]
        return r[3 * x], r[3 * x + 1], r[3 * x + 2]
    dark = lambda c: max(c) < 110
    white = lambda c: min(c) > 245
    # The command bar band ends in a grey edge line across the window: the page's
    # text starts below the lowest such line in the upper half.
    start = 80
    for y in range(80, height // 2):
        run = best = 0
        for x in range(width):
            c = rgb(x, y)
            if 100 <= min(c) and max(c) <= 200 and max(c) - min(c) < 20:
                run += 1
                best = max(best, run)
            else:
                run = 0
        if best >= 400:
            start = y + 1
    # The page: the longest run of white across the first white row below the
    # band (side panels beside it hold text and pictures of their own).
    left, right = 0, width - 30
    for y in range(start, height):
        row = [white(rgb(x, y)) for x in range(width)]
        if sum(row) < 300:
            continue
        best, run_start = (0, 0, 0), None
        for x, w in enumerate(row + [False]):
            if w and run_start is None:
                run_start = x
            elif not w and run_start is not None:
                if x - run_start > best[0]:
                    best = (x - run_start, run_start, x)
                run_start = None
        left, right = best[1], min(best[2], width - 30)
        break
    line = None
    for y in range(start, height):
        row = [rgb(x, y) for x in range(width)]
        if sum(1 for c in row if white(c)) < 300:
            continue
        # Text on the page, not the vertical scroll bar's arrows at the right edge.
        xs = [x for x, c in enumerate(row) if dark(c) and left <= x < right]
        if len(xs) >= 6:
            bottom = y
            while bottom + 1 < height and any(dark(rgb(x, bottom + 1)) for x in range(min(xs), max(xs) + 1)):
                bottom += 1
            line = (y, bottom + 3)
            break
    if not line:
        return "NOTEXT 0 SELECTED 0"
    cols = [x for x in range(left, right) if any(dark(rgb(x, y)) for y in range(line[0], line[1]))]
    words, start, last = [], cols[0], cols[0]
    for x in cols[1:]:
        if x - last > 4:
            words.append((start, last))
            start = x
        last = x
    words.append((start, last))
    w = words[1] if len(words) > 1 else words[0]
    tinted = sum(1 for x in range(w[0], w[1] + 1) for y in range(line[0], line[1])
                 if max(rgb(x, y)) - min(rgb(x, y)) > 40)
    return "%d %d SELECTED %d" % ((w[0] + w[1]) // 2, (line[0] + line[1]) // 2, tinted)


if __name__ == "__main__":
    what, source = sys.argv[1], sys.argv[2]
    w, h, rows = read_xwd(source)
    if what == "png":
        write_png(sys.argv[3], w, h, rows)
    else:
        print(word(w, h, rows))
