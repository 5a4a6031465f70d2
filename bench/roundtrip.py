#!/usr/bin/env python3
"""Open/convert round trip over folders of documents.

For every file X that opens:
  - X is converted to Y.rtf (docbench convert X Y.rtf);
  - opening Y must give the same text as opening X (docbench text);
  - converting Y again must give the same bytes as Y (the writer's fixed point).
Prints one line per file that differs and a closing count; exit code 0 when
none differs, 1 otherwise, 2 for a wrong command line.

  bench/roundtrip.py [--docbench PATH] FOLDER...

Without folders: rtf/, txt/ and wri/ of the shared corpus beside the checkout.
"""
import argparse
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
TIMEOUT = 120


def run(docbench, *args):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    try:
        p = subprocess.run([docbench, *args], capture_output=True, timeout=TIMEOUT, env=env)
    except subprocess.TimeoutExpired:
        return None, b"timed out"
    except OSError as e:
        return 1, str(e).encode()
    return p.returncode, p.stdout if p.returncode == 0 else p.stdout + p.stderr


def first_difference(a, b):
    la, lb = a.split(b"\n"), b.split(b"\n")
    for i, (x, y) in enumerate(zip(la, lb)):
        if x != y:
            return "line %d: %r != %r" % (i + 1, x[:60], y[:60])
    return "%d lines != %d lines" % (len(la), len(lb))


def check(docbench, path, work):
    """None when the file round-trips (or does not open at all), else the reason."""
    code, original = run(docbench, "text", path)
    if code is None:
        return "opening timed out"
    if code != 0:
        return None   # not a document that opens: nothing to compare
    y = os.path.join(work, "y.rtf")
    z = os.path.join(work, "z.rtf")
    for f in (y, z):
        if os.path.exists(f):
            os.remove(f)
    code, out = run(docbench, "convert", path, y)
    if code != 0:
        return "convert failed: %s" % out.decode(errors="replace").strip()[:200]
    code, again = run(docbench, "text", y)
    if code != 0:
        return "the RTF does not open: %s" % again.decode(errors="replace").strip()[:200]
    if again != original:
        return "text differs after convert: " + first_difference(original, again)
    code, out = run(docbench, "convert", y, z)
    if code != 0:
        return "second convert failed: %s" % out.decode(errors="replace").strip()[:200]
    with open(y, "rb") as f1, open(z, "rb") as f2:
        if f1.read() != f2.read():
            return "second convert gives other bytes"
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--docbench", default=os.path.join(ROOT, "build", "release", "bench", "docbench"))
    parser.add_argument("folders", nargs="*")
    args = parser.parse_args()
    if not os.access(args.docbench, os.X_OK):
        print("no docbench at %s (build it, or pass --docbench)" % args.docbench, file=sys.stderr)
        return 2
    folders = args.folders
    if not folders:
        corpus = os.path.join(ROOT, "..", "shared", "corpus")
        if not os.path.isdir(corpus):
            corpus = "/work/shared/corpus"
        folders = [os.path.join(corpus, name) for name in ("rtf", "txt", "wri")]
    files = []
    for folder in folders:
        if os.path.isfile(folder):
            files.append(folder)
            continue
        for name in sorted(os.listdir(folder)):
            p = os.path.join(folder, name)
            if os.path.isfile(p):
                files.append(p)
    differ = 0
    with tempfile.TemporaryDirectory(prefix="qv-roundtrip-") as work:
        for path in files:
            reason = check(args.docbench, path, work)
            if reason:
                differ += 1
                print("%s: %s" % (path, reason), flush=True)
    print("%d files, %d differ" % (len(files), differ))
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main())
