#!/usr/bin/env python3
# Makes the Write fixtures of tests/data/write (and the fuzz seeds, which are the same
# files): a document with two fonts, character and paragraph runs, tab stops, a header
# paragraph, a bitmap and a metafile picture; and the same without its font table.
# A third file has runs that go back to plain text within a paragraph, and paragraph
# runs on two pages whose records sit at the same offset of their pages (a normal
# paragraph on the first, a picture paragraph on the second).
#   python3 MakeWriteFixtures.py sample.wri nofonts.wri runs.wri
import struct, sys
def page(b): 
    assert len(b) <= 128; return b + b'\0'*(128-len(b))
def prop_page(fc_first, runs):
    # runs: list of (fcLim, record bytes or None)
    body = bytearray(128); struct.pack_into('<I', body, 0, fc_first)
    rec_at = 127  # records are placed from the end of the page backwards, equal ones shared
    placed = {}
    for i,(lim,rec) in enumerate(runs):
        if rec is None: bf = 0xFFFF
        elif rec in placed: bf = placed[rec]
        else:
            rec_at -= len(rec)+1
            body[rec_at] = len(rec); body[rec_at+1:rec_at+1+len(rec)] = rec
            bf = placed[rec] = rec_at - 4
        struct.pack_into('<IH', body, 4+6*i, lim, bf)
    assert rec_at >= 4 + 6*len(runs), "records overlap the entries"
    body[127] = len(runs)
    return bytes(body)
def wmf():
    return struct.pack('<HHHIHIH', 1, 9, 0x300, 12, 0, 3, 0) + struct.pack('<IH', 3, 0)
def picture(mode, data):
    h = bytearray(40)
    struct.pack_into('<HHH', h, 0, mode, 1000, 500)
    struct.pack_into('<HH', h, 10, 1440, 720)
    struct.pack_into('<I', h, 32, len(data))
    struct.pack_into('<HH', h, 36, 1000, 500)
    return bytes(h) + data
def par(align=0, left=0, first=0, right=0, spacing=240, special=0, tabs=()):
    r = bytearray(78); r[0]=0x3D; r[1]=align; r[2]=0x1E
    struct.pack_into('<hhhh', r, 4, right, left, first, spacing); r[16]=special
    for i,(pos,dec) in enumerate(tabs): struct.pack_into('<HB', r, 22+4*i, pos, dec)
    n = 78
    while n > 0 and r[n-1] == 0: n -= 1
    return bytes(r[:n])
def chp(bold=0, italic=0, font=0, size=24, underline=0, pos=0):
    return bytes([0, bold | (italic<<1) | ((font&0x3f)<<2), size, underline, (font>>6)&7, pos & 0xff])
def build(with_fonts=True):
    pieces = [b'Hello bold\r\n', b'1.5\t2\r\n', b'HEADER\r\n', picture(0xE3, b'\0'*16) + b'\r\n',
              picture(8, wmf()) + b'\r\n', b'x', b'sup\x0csub\r\n']
    text = b''.join(pieces)
    ends = []; at = 128
    for p in pieces: at += len(p); ends.append(at)
    fcmac = 128 + len(text)
    text_pages = (len(text) + 127)//128
    cpage = 1 + text_pages
    char_runs = [(128+6, None), (128+10, chp(bold=1, font=1, size=28)),
                 (ends[4]+1, None), (ends[4]+4, chp(pos=12, italic=1, underline=1)), (ends[6]-5, None),
                 (ends[6]-2, chp(pos=0xF4)), (fcmac, None)]
    par_runs = [(ends[0], par(align=1, left=720, first=-360, tabs=[(1440,1),(2880,0)])),
                (ends[1], par(spacing=480)), (ends[2], par(special=2)), (ends[3], par(special=0x10)),
                (ends[4], par(special=0x10)), (fcmac, None)]
    ppage = cpage + 1
    fpage = ppage + 1
    pages = fpage + 1
    font = struct.pack('<H', 2)
    for fam, name in ((0x20, b'Arial'), (0x30, b'Courier New')):
        font += struct.pack('<H', 1+len(name)+1) + bytes([fam]) + name + b'\0'
    font += b'\0\0'
    hdr = bytearray(128)
    struct.pack_into('<H', hdr, 0, 0xBE31); struct.pack_into('<H', hdr, 4, 0xAB00)
    struct.pack_into('<I', hdr, 14, fcmac); struct.pack_into('<H', hdr, 18, ppage)
    for o in (20,22,24,26): struct.pack_into('<H', hdr, o, fpage)
    struct.pack_into('<H', hdr, 28, fpage if with_fonts else pages)
    struct.pack_into('<H', hdr, 96, pages)
    body = bytes(hdr) + text + b'\0'*(text_pages*128 - len(text))
    body += prop_page(128, char_runs) + prop_page(128, par_runs) + page(font)
    assert len(body) == pages*128
    return body
def build_runs():
    pieces = [b'ab cd\r\n', picture(8, wmf()) + b'\r\n', b'after\r\n']
    text = b''.join(pieces)
    ends = []; at = 128
    for p in pieces: at += len(p); ends.append(at)
    fcmac = 128 + len(text)
    text_pages = (len(text) + 127)//128
    cpage = 1 + text_pages
    char_runs = [(128+2, chp(bold=1, size=16, pos=12)), (fcmac, None)]
    ppage = cpage + 1
    # Records of equal length, so each is placed at the same offset of its page.
    first, second = par(special=0x08), par(special=0x10)
    assert len(first) == len(second)
    fpage = ppage + 2
    pages = fpage + 1
    font = struct.pack('<H', 1) + struct.pack('<H', 7) + bytes([0x20]) + b'Arial\0' + b'\0\0'
    hdr = bytearray(128)
    struct.pack_into('<H', hdr, 0, 0xBE31); struct.pack_into('<H', hdr, 4, 0xAB00)
    struct.pack_into('<I', hdr, 14, fcmac); struct.pack_into('<H', hdr, 18, ppage)
    for o in (20,22,24,26,28): struct.pack_into('<H', hdr, o, fpage)
    struct.pack_into('<H', hdr, 96, pages)
    body = bytes(hdr) + text + b'\0'*(text_pages*128 - len(text))
    body += prop_page(128, char_runs)
    body += prop_page(128, [(ends[0], first)]) + prop_page(ends[0], [(ends[1], second), (fcmac, None)])
    body += page(font)
    assert len(body) == pages*128
    return body
open(sys.argv[1], 'wb').write(build(True))
open(sys.argv[2], 'wb').write(build(False))
if len(sys.argv) > 3: open(sys.argv[3], 'wb').write(build_runs())
