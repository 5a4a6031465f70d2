#!/usr/bin/env python3
"""Compares the text the program reads from ODT or DOCX files with LibreOffice's.

For every ODT (and OTT) file X (every DOCX, DOCM, DOTX and DOTM file when run as
bench/docxtext.py):
  - ours:        docbench text X            (the main text, one paragraph a line)
  - LibreOffice: soffice --headless --convert-to txt:Text X   (one call for all
                 files, a private profile)
Whitespace is normalised (runs of blanks, tabs and line ends become one space),
and so are the characters the two print differently for the same thing (dashes,
quotes, no-break spaces, list bullets and numbers that LibreOffice writes into its
text, note citations). Prints per file how much of LibreOffice's text ours shares
(difflib ratio over the words) and the first place they part, then the files below the
threshold. Files that do not open on one side are listed with the reason. Exit
code 0 when every file that opens on both sides is at or above the threshold, 1
otherwise, 2 for a wrong command line.

  bench/odttext.py [--docbench PATH] [--threshold 0.95] [--keep DIR] [--jobs N] FILE_OR_FOLDER...

With --keep the folder keeps LibreOffice's texts, and a second run converts only
the files it has no text of yet.

Without arguments: odt/ of the shared corpus (docx/ for bench/docxtext.py).
"""
import argparse
import concurrent.futures
import difflib
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
TIMEOUT = 600

FOLD = {
    "\u2013": "-", "\u2014": "-", "\u2018": "'", "\u2019": "'", "\u201c": '"', "\u201d": '"',
    "\u00a0": " ", "\u00ad": "", "\ufeff": "", "\u2022": " ", "\uf0b7": " ",
}


def normalise(text, peer):
    for a, b in FOLD.items():
        text = text.replace(a, b)
    # Line breaks, tabs and the other control codes read as blanks.
    text = re.sub(r"[\x00-\x1f]", " ", text)
    if peer:
        # LibreOffice writes list labels at the start of list lines; ours are
        # numbered when laid out, not stored in the text.
        text = re.sub(r"(?m)^\s*(?:[0-9ivxlcIVXLCa-zA-Z]{1,4}[.)]|[-*\u25cf\u25e6\u25aa\u2013\u27a2\u2713\u2717]|[\ue000-\uf8ff])\s+", " ", text)
    return " ".join(text.split())


def run(args, env=None):
    try:
        return subprocess.run(args, capture_output=True, timeout=TIMEOUT, env=env)
    except (subprocess.TimeoutExpired, OSError):
        return None


def ours(docbench, path):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    p = run([docbench, "text", path], env=env)
    if p is None or p.returncode != 0:
        return None, (p.stderr.decode("utf-8", "replace").strip() if p else "timeout")
    return p.stdout.decode("utf-8", "replace"), ""


def peer_texts(files, work):
    # One soffice call converts them all (a private profile keeps other users' out).
    copies = []
    for i, f in enumerate(files):
        base = "%03d%s" % (i, os.path.splitext(f)[1])
        shutil.copyfile(f, os.path.join(work, base))
        copies.append(base)
    profile = "file://" + os.path.join(work, "profile")
    todo = [os.path.join(work, c) for c in copies if not os.path.exists(os.path.join(work, "out", os.path.splitext(c)[0] + ".txt"))]
    if todo:
        run(["soffice", "-env:UserInstallation=" + profile, "--headless", "--convert-to", "txt:Text", "--outdir",
             os.path.join(work, "out")] + todo)
    texts = {}
    for f, c in zip(files, copies):
        out = os.path.join(work, "out", os.path.splitext(c)[0] + ".txt")
        if os.path.exists(out):
            with open(out, "rb") as fh:
                texts[f] = fh.read().decode("utf-8-sig", "replace")
    return texts


def main(extensions=(".odt", ".ott"), folder="odt", prefix="odttext-"):
    ap = argparse.ArgumentParser()
    ap.add_argument("--docbench", default=os.path.join(ROOT, "build", "release", "bench", "docbench"))
    ap.add_argument("--threshold", type=float, default=0.95)
    ap.add_argument("--keep")
    ap.add_argument("--jobs", type=int, default=2)
    ap.add_argument("paths", nargs="*")
    a = ap.parse_args()
    paths = a.paths or [os.path.join(ROOT, "..", "shared", "corpus", folder)]
    files = []
    for p in paths:
        if os.path.isdir(p):
            files += sorted(os.path.join(p, n) for n in os.listdir(p) if n.lower().endswith(extensions))
        elif os.path.isfile(p):
            files.append(p)
    if not files or not os.path.exists(a.docbench):
        print("no files, or no docbench at " + a.docbench, file=sys.stderr)
        return 2
    work = a.keep or tempfile.mkdtemp(prefix=prefix)
    os.makedirs(os.path.join(work, "out"), exist_ok=True)
    peer = peer_texts(files, work)
    low, failed = [], []
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, a.jobs)) as pool:
        mine_of = dict(zip(files, pool.map(lambda f: ours(a.docbench, f), files)))
    for f in files:
        name = os.path.basename(f)
        mine, why = mine_of[f]
        if mine is None:
            failed.append((name, "ours: " + why))
            continue
        if f not in peer:
            failed.append((name, "LibreOffice did not convert it"))
            continue
        # Word by word: a character matcher takes hours on the long files.
        x, y = normalise(mine, False).split(), normalise(peer[f], True).split()
        m = difflib.SequenceMatcher(None, x, y, autojunk=max(len(x), len(y)) > 3000)
        ratio = m.ratio() if (x or y) else 1.0
        first = ""
        for tag, i1, i2, j1, j2 in m.get_opcodes():
            if tag != "equal":
                first = "ours %r | peer %r" % (" ".join(x[max(0, i1 - 4):i2 + 4])[:80], " ".join(y[max(0, j1 - 4):j2 + 4])[:80])
                break
        print("%-60s %.3f  %s" % (name[:60], ratio, first if ratio < 1 else ""), flush=True)
        if ratio < a.threshold:
            low.append(name)
    for name, why in failed:
        print("%-60s not compared: %s" % (name[:60], why))
    print("%d files, %d below %.2f, %d not compared" % (len(files), len(low), a.threshold, len(failed)))
    if not a.keep:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if low else 0


if __name__ == "__main__":
    sys.exit(main())
