#!/usr/bin/env python3
"""Saves documents as DOCX and checks that two readers find the same text in them.

For every file X that opens:
  - X is saved as X.docx (docbench convert X X.docx);
  - our reader's text of X.docx (docbench text) is compared with the text of X;
  - LibreOffice's text of X.docx (soffice --convert-to txt, all files in one run)
    is compared with the text of X.
Whitespace is normalised (runs of blanks, tabs and line ends become one space),
and so are the characters readers write differently for the same thing (dashes,
quotes, no-break spaces, bullets). Prints per file the share of the source text
each reader finds (difflib ratio) and the first place they part, then a closing
count. Exit code 0 when every file that opens is saved and read back at or above
the threshold by both readers, 1 otherwise, 2 for a wrong command line.

  bench/docxsave.py [--docbench PATH] [--threshold 0.99] [--keep DIR] FILE_OR_FOLDER...

With --keep the packages and LibreOffice's texts stay in DIR, and a second run
with the same DIR reuses what is there (an interrupted run goes on where it stopped).

Without arguments: rtf/, doc/, docx/ and odt/ of the shared corpus beside the checkout.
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

FOLD = {
    "\u2013": "-", "\u2014": "-", "\u2011": "-", "\u00ad": "",
    "\u2018": "'", "\u2019": "'", "\u201c": '"', "\u201d": '"',
    "\u00a0": " ", "\u2002": " ", "\u2003": " ", "\u2005": " ",
    "\u2022": "", "\u00b7": "", "\uf0b7": "", "\u25cf": "",
    "\u000c": " ", "\ufeff": "",
}


# LibreOffice's text export writes the labels of list items ("1.", "a)", "iv.",
# bullets) in front of their paragraphs; the model keeps them out of the text.
LIST_LABEL = re.compile(r"^[ \t]*(?:\d+(?:\.\d+)*[.)]?|[A-Za-z][.)]|[ivxlcIVXLC]+[.)]|[\u2022\u25e6\u25aa\u25cf\u2013\u2212\uf0b7\u00b7o\-\*])[ \t]+", re.M)


def normalise(text, labels=False):
    if labels:
        text = LIST_LABEL.sub("", text)
    for a, b in FOLD.items():
        text = text.replace(a, b)
    # Line, page and column breaks and cell ends read as control characters.
    text = "".join(" " if ord(c) < 32 else c for c in text)
    return " ".join(text.split())


def run(args, env=None):
    try:
        return subprocess.run(args, capture_output=True, timeout=TIMEOUT, env=env)
    except (subprocess.TimeoutExpired, OSError):
        return None


def docbench_text(docbench, path):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    p = run([docbench, "text", path], env=env)
    if p is None or p.returncode != 0:
        return None
    return p.stdout.decode("utf-8", "replace")


def ratio(a, b):
    if a == b:
        return 1.0
    # Character matching costs the product of the lengths; past a few thousand
    # characters words are matched instead, or one long file stalls the run.
    if len(a) > 4000 or len(b) > 4000:
        wa, wb = a.split(), b.split()
        if len(wa) > 20000 or len(wb) > 20000:
            # A book-length text: sentences are matched, as words would take hours.
            split = re.compile(r"(?<=[.!?:;]) ")
            wa, wb = split.split(a), split.split(b)
        return difflib.SequenceMatcher(None, wa, wb, autojunk=False).ratio()
    return difflib.SequenceMatcher(None, a, b, autojunk=False).ratio()


def first_difference(a, b):
    i = len(os.path.commonprefix([a, b]))
    return "at %d: source %r, read %r" % (i, a[i:i + 40], b[i:i + 40])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--docbench", default=None)
    ap.add_argument("--threshold", type=float, default=0.99)
    ap.add_argument("--keep", default=None, help="folder to keep the written packages and texts in")
    ap.add_argument("paths", nargs="*")
    a = ap.parse_args()
    docbench = os.path.abspath(a.docbench) if a.docbench else None
    if not docbench:
        for cand in ("build/release/bench/docbench", "build/test/bench/docbench"):
            if os.path.exists(os.path.join(ROOT, cand)):
                docbench = os.path.join(ROOT, cand)
                break
    if not docbench:
        print("docbench not found; pass --docbench", file=sys.stderr)
        return 2
    corpus = os.path.join(ROOT, "..", "shared", "corpus")
    paths = a.paths or [os.path.join(corpus, d) for d in ("rtf", "doc", "docx", "odt")]
    files = []
    for p in paths:
        if os.path.isdir(p):
            files += sorted(os.path.join(p, n) for n in os.listdir(p) if os.path.isfile(os.path.join(p, n)))
        else:
            files.append(p)

    work = a.keep or tempfile.mkdtemp(prefix="docxsave-")
    os.makedirs(work, exist_ok=True)
    written = []   # (source, package, source text)
    failed = 0
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    for index, path in enumerate(files):
        source = docbench_text(docbench, path)
        if source is None:
            continue   # does not open: nothing to save
        # The folder's name first: files of different folders may share a name.
        stem = "%03d-%s-%s" % (index, os.path.basename(os.path.dirname(path)), os.path.basename(path))
        package = os.path.join(work, stem + ".docx")
        if a.keep and os.path.exists(package):
            written.append((path, package, source))   # kept from an earlier run
            continue
        p = run([docbench, "convert", path, package], env=env)
        if p is None or p.returncode != 0 or not os.path.exists(package):
            failed += 1
            print("%-56s NOT SAVED %s" % (os.path.basename(path), (p.stdout if p else b"timed out").decode()[:120].strip()))
            continue
        written.append((path, package, source))

    lo_out = os.path.join(work, "lo")
    os.makedirs(lo_out, exist_ok=True)
    profile = os.path.join(work, "profile")
    # Small batches under a time limit: a package that hangs LibreOffice costs its
    # batch (its files read "LibreOffice: -" below), not the rest of the run.
    for i in range(0, len(written), 10):
        batch = [w[1] for w in written[i:i + 10]
                 if not os.path.exists(os.path.join(lo_out, os.path.splitext(os.path.basename(w[1]))[0] + ".txt"))]
        if not batch:
            continue   # converted by an earlier run kept with --keep
        try:
            subprocess.run(["soffice", "-env:UserInstallation=file://" + profile, "--headless", "--norestore",
                            "--convert-to", "txt:Text (encoded):UTF8", "--outdir", lo_out] + batch,
                           capture_output=True, timeout=600)
        except subprocess.TimeoutExpired:
            print("LibreOffice did not finish the batch from %s" % os.path.basename(batch[0]), flush=True)
        except OSError:
            pass

    below = 0
    for path, package, source in written:
        n_source = normalise(source)
        ours = docbench_text(docbench, package)
        lo_file = os.path.join(lo_out, os.path.splitext(os.path.basename(package))[0] + ".txt")
        theirs = None
        if os.path.exists(lo_file):
            with open(lo_file, "rb") as f:
                theirs = f.read().decode("utf-8-sig", "replace")
        parts, worst, worst_text = [], 1.0, ""
        for who, t in (("ours", ours), ("LibreOffice", theirs)):
            if t is None:
                parts.append("%s: -" % who)
                worst = 0.0
                continue
            n_read = normalise(t)
            r = ratio(n_source, n_read)
            if who == "LibreOffice" and r < 1.0:
                # Its list labels are taken off the lines' starts, but so would be
                # numbers and dashes typed at the start of a line: the better of the
                # two readings counts.
                n_bare = normalise(t, labels=True)
                r_bare = ratio(n_source, n_bare)
                if r_bare > r:
                    r, n_read = r_bare, n_bare
            parts.append("%s: %.3f" % (who, r))
            if r < worst:
                worst, worst_text = r, n_read
        line = "%-56s %s" % (os.path.basename(path), "  ".join(parts))
        if worst < a.threshold:
            below += 1
            line += "  BELOW; " + first_difference(n_source, worst_text)
        print(line, flush=True)
    if not a.keep:
        shutil.rmtree(work, ignore_errors=True)
    print("%d file(s) saved, %d not saved, %d read back below %.2f" % (len(written), failed, below, a.threshold))
    return 1 if below or failed else 0


if __name__ == "__main__":
    sys.exit(main())
