#!/usr/bin/env python3
"""Makes the huge and hostile files the open figures are measured on.

    hostile_files.py text OUT.txt [MB]        plain prose, MB megabytes (200 unless given)
    hostile_files.py table OUT.rtf|OUT.docx [ROWS]  one table of ROWS rows (100000 unless given)
    hostile_files.py bomb OUT.docx|OUT.odt    a 1 MB package whose one member inflates to 1 GB

Then `build/release/bench/docbench open FILE` gives the time and peak memory.
The output is the same for the same arguments (a fixed seed).
"""
import random
import sys
import zipfile

WORDS = ("the of and to in is was for that with as on by at from this which be are it an or "
         "have not had were their one all been has more its also new other after first two "
         "would into time only over some could these than may most between when many "
         "people water river house garden window letter morning evening village market "
         "mountain station history government language problem question answer reason "
         "beautiful quietly suddenly carefully important difficult different possible "
         "remember consider continue discover describe understand represent").split()


def sentence(rng):
    words = [rng.choice(WORDS) for _ in range(rng.randint(5, 24))]
    words[0] = words[0].capitalize()
    text = " ".join(words)
    if rng.random() < 0.2:
        cut = rng.randint(1, len(words) - 1)
        text = " ".join(words[:cut]) + ", " + " ".join(words[cut:])
    return text + rng.choice(".....?!")


def make_text(path, megabytes):
    rng = random.Random(94)
    target = megabytes * 1024 * 1024
    written = 0
    with open(path, "w", encoding="ascii", newline="\r\n") as out:
        while written < target:
            # Mostly ordinary paragraphs, some one-liners (headings, list items), a few long ones.
            kind = rng.random()
            count = 1 if kind < 0.15 else rng.randint(2, 8) if kind < 0.9 else rng.randint(15, 40)
            par = " ".join(sentence(rng) for _ in range(count))
            out.write(par + "\n")
            written += len(par) + 2


def cell_texts(rng, row):
    return [str(row + 1), rng.choice(WORDS).capitalize() + " " + rng.choice(WORDS), "%d.%02d" % (rng.randint(0, 9999), rng.randint(0, 99))]


def make_rtf_table(path, rows):
    rng = random.Random(94)
    with open(path, "w", encoding="ascii") as out:
        out.write("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times New Roman;}}\\pard\\plain Table\\par\n")
        row_head = "\\trowd\\trgaph108\\cellx1500\\cellx6000\\cellx8500"
        for row in range(rows):
            cells = "".join("\\pard\\intbl %s\\cell " % text for text in cell_texts(rng, row))
            out.write(row_head + cells + "\\row\n")
        out.write("\\pard\\par}\n")


DOCX_TYPES = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
              '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
              '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
              '<Default Extension="xml" ContentType="application/xml"/>'
              '<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-'
              'officedocument.wordprocessingml.document.main+xml"/></Types>')
DOCX_RELS = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
             '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
             '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/'
             'relationships/officeDocument" Target="word/document.xml"/></Relationships>')
DOCX_HEAD = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
             '<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>')
DOCX_TAIL = '<w:sectPr><w:pgSz w:w="11906" w:h="16838"/></w:sectPr></w:body></w:document>'


def make_docx_table(path, rows):
    rng = random.Random(94)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", DOCX_TYPES)
        z.writestr("_rels/.rels", DOCX_RELS)
        with z.open("word/document.xml", "w", force_zip64=True) as member:
            member.write((DOCX_HEAD + '<w:p><w:r><w:t>Table</w:t></w:r></w:p><w:tbl><w:tblGrid>'
                          '<w:gridCol w:w="1500"/><w:gridCol w:w="4500"/><w:gridCol w:w="2500"/></w:tblGrid>').encode())
            widths = (1500, 4500, 2500)
            chunk = []
            for row in range(rows):
                cells = "".join('<w:tc><w:tcPr><w:tcW w:w="%d" w:type="dxa"/></w:tcPr><w:p><w:r><w:t>%s</w:t></w:r></w:p></w:tc>'
                                % (width, text) for width, text in zip(widths, cell_texts(rng, row)))
                chunk.append("<w:tr>" + cells + "</w:tr>")
                if len(chunk) == 1000:
                    member.write("".join(chunk).encode())
                    chunk = []
            member.write(("".join(chunk) + "</w:tbl><w:p/>" + DOCX_TAIL).encode())


ODT_MANIFEST = ('<?xml version="1.0" encoding="UTF-8"?>\n'
                '<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0">'
                '<manifest:file-entry manifest:full-path="/" manifest:media-type="application/vnd.oasis.opendocument.text"/>'
                '<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>'
                '</manifest:manifest>')
ODT_HEAD = ('<?xml version="1.0" encoding="UTF-8"?>\n<office:document-content '
            'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
            'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"><office:body><office:text><text:p>Bomb')


def make_bomb(path):
    odt = path.lower().endswith(".odt")
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        if odt:
            z.writestr(zipfile.ZipInfo("mimetype"), "application/vnd.oasis.opendocument.text")
            z.writestr("META-INF/manifest.xml", ODT_MANIFEST)
            name, head, tail = "content.xml", ODT_HEAD, "</text:p></office:text></office:body></office:document-content>"
        else:
            z.writestr("[Content_Types].xml", DOCX_TYPES)
            z.writestr("_rels/.rels", DOCX_RELS)
            name, head, tail = "word/document.xml", DOCX_HEAD + "<w:p><w:r><w:t>Bomb", "</w:t></w:r></w:p>" + DOCX_TAIL
        spaces = b" " * (1 << 20)
        with z.open(name, "w", force_zip64=True) as member:
            member.write(head.encode())
            for _ in range(1024):
                member.write(spaces)
            member.write(tail.encode())


def main(argv):
    if len(argv) < 3 or argv[1] not in ("text", "table", "bomb"):
        sys.stderr.write(__doc__)
        return 2
    verb, path = argv[1], argv[2]
    if verb == "text":
        make_text(path, int(argv[3]) if len(argv) > 3 else 200)
    elif verb == "table":
        rows = int(argv[3]) if len(argv) > 3 else 100000
        make_docx_table(path, rows) if path.lower().endswith(".docx") else make_rtf_table(path, rows)
    else:
        make_bomb(path)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
