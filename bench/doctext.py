#!/usr/bin/env python3
"""Compares the text the program reads from DOC files with two other readers'.

For every DOC file X (Word 6/95 and Word 97-2003) that opens:
  - ours:        docbench convert X X.txt
  - antiword:    antiword -m UTF-8.txt -w 0 X
  - LibreOffice: soffice --headless --convert-to txt X
Whitespace is normalised (runs of blanks, tabs and line ends become one space),
and so are the characters readers print differently for the same thing (dashes,
quotes, no-break spaces, list bullets). Prints per file how much of each other
reader's text ours shares (difflib ratio) and the first place they part, then a
closing count of the files below the threshold. Exit code 0 when every file is at
or above the threshold against at least one reader, 1 otherwise, 2 for a wrong
command line.

  bench/doctext.py [--docbench PATH] [--threshold 0.97] [--keep DIR] FILE_OR_FOLDER...

Without arguments: doc/ of the shared corpus beside the checkout.
"""
import argparse
import difflib
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
TIMEOUT = 180

# Characters the readers write in different forms for the same thing.
FOLD = {
    "\u2013": "-", "\u2014": "-", "\u2011": "-", "\u00ad": "",
    "\u2018": "'", "\u2019": "'", "\u201c": '"', "\u201d": '"',
    "\u00a0": " ", "\u2022": "", "\u00b7": "", "\uf0b7": "", "\u25cf": "",
    "\u000c": " ", "\ufeff": "",
}


def normalise(text):
    for a, b in FOLD.items():
        text = text.replace(a, b)
    # antiword marks pictures and pages with bracketed notes of its own.
    text = re.sub(r"\[pic\]|\[Picture.*?\]", " ", text)
    return " ".join(text.split())


def run(args, cwd=None, env=None):
    try:
        p = subprocess.run(args, capture_output=True, timeout=TIMEOUT, cwd=cwd, env=env)
    except subprocess.TimeoutExpired:
        return None
    except OSError:
        return None
    return p


def ours(docbench, path, work):
    out = os.path.join(work, "ours.txt")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    p = run([docbench, "convert", path, out], env=env)
    if p is None or p.returncode != 0 or not os.path.exists(out):
        return None
    with open(out, "rb") as f:
        data = f.read()
    for enc in ("utf-8-sig", "utf-16"):
        try:
            return data.decode(enc)
        except UnicodeDecodeError:
            pass
    return data.decode("cp1252", "replace")


def antiword(path):
    p = run(["antiword", "-m", "UTF-8.txt", "-w", "0", path])
    if p is None or p.returncode != 0:
        return None
    return p.stdout.decode("utf-8", "replace")


def libreoffice_all(paths, work):
    """Converts every file in one LibreOffice run (its start-up is most of the cost)."""
    profile = os.path.join(work, "profile")
    try:
        subprocess.run(["soffice", "-env:UserInstallation=file://" + profile, "--headless",
                        "--convert-to", "txt:Text (encoded):UTF8", "--outdir", work] + paths,
                       capture_output=True, timeout=TIMEOUT * max(1, len(paths)))
    except (subprocess.TimeoutExpired, OSError):
        pass


def libreoffice(path, work):
    out = os.path.join(work, os.path.splitext(os.path.basename(path))[0] + ".txt")
    if not os.path.exists(out):
        return None
    with open(out, "rb") as f:
        return f.read().decode("utf-8-sig", "replace")


def first_difference(a, b):
    m = difflib.SequenceMatcher(None, a, b, autojunk=False)
    for tag, i1, i2, j1, j2 in m.get_opcodes():
        if tag != "equal":
            return "at %d: ours %r, theirs %r" % (i1, a[i1:i1 + 40], b[j1:j1 + 40])
    return ""


def ratio(a, b):
    if not a and not b:
        return 1.0
    # Long texts are compared by words so that the matcher stays fast.
    if len(a) > 20000 or len(b) > 20000:
        return difflib.SequenceMatcher(None, a.split(), b.split(), autojunk=False).ratio()
    return difflib.SequenceMatcher(None, a, b, autojunk=False).ratio()


def is_word_binary(path):
    with open(path, "rb") as f:
        return f.read(8) == b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--docbench", default=None)
    ap.add_argument("--threshold", type=float, default=0.97)
    ap.add_argument("--keep", default=None, help="folder to keep the three texts of each file in")
    ap.add_argument("paths", nargs="*")
    a = ap.parse_args()
    docbench = os.path.abspath(a.docbench) if a.docbench else None
    if not docbench:
        for cand in ("build/release/bench/docbench", "build/test/bench/docbench", "build/test/docbench"):
            if os.path.exists(os.path.join(ROOT, cand)):
                docbench = os.path.join(ROOT, cand)
                break
    if not docbench:
        print("docbench not found; pass --docbench", file=sys.stderr)
        return 2
    paths = a.paths or [os.path.join(ROOT, "..", "shared", "corpus", "doc")]
    files = []
    for p in paths:
        if os.path.isdir(p):
            files += sorted(os.path.join(p, n) for n in os.listdir(p) if n.lower().endswith(".doc"))
        else:
            files.append(p)
    below = 0
    lo_work = tempfile.mkdtemp(prefix="doctext-lo-")
    # Same-named files of different folders would share an output name.
    libreoffice_all([p for p in files if is_word_binary(p)], lo_work)
    for path in files:
        name = os.path.basename(path)
        if not is_word_binary(path):
            print("%-50s not a compound file (opened as plain text)" % name)
            continue
        work = tempfile.mkdtemp(prefix="doctext-")
        try:
            mine = ours(docbench, path, work)
            if mine is None:
                print("%-50s does not open" % name)
                continue
            texts = {"antiword": antiword(path), "LibreOffice": libreoffice(path, lo_work)}
            if a.keep:
                os.makedirs(a.keep, exist_ok=True)
                stem = os.path.join(a.keep, os.path.splitext(name)[0])
                for who, t in [("ours", mine)] + list(texts.items()):
                    if t is not None:
                        with open("%s.%s.txt" % (stem, who), "w", encoding="utf-8") as f:
                            f.write(t)
            n_mine = normalise(mine)
            parts, best = [], 0.0
            for who, t in texts.items():
                if t is None:
                    parts.append("%s: -" % who)
                    continue
                r = ratio(n_mine, normalise(t))
                best = max(best, r)
                parts.append("%s: %.3f" % (who, r))
            line = "%-50s %s" % (name, "  ".join(parts))
            if best < a.threshold:
                below += 1
                lo = texts.get("LibreOffice") or texts.get("antiword") or ""
                line += "  BELOW; " + first_difference(n_mine, normalise(lo))
            print(line, flush=True)
        finally:
            shutil.rmtree(work, ignore_errors=True)
    shutil.rmtree(lo_work, ignore_errors=True)
    print("%d file(s) below %.2f against both readers" % (below, a.threshold))
    return 1 if below else 0


if __name__ == "__main__":
    sys.exit(main())
