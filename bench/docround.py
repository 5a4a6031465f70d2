#!/usr/bin/env python3
"""Saving as DOC over folders of documents, checked by three readers.

For every file X that opens:
  - X is converted to Y.doc (docbench convert X Y.doc);
  - our reader (docbench text Y.doc) must give the same text as X gives;
  - antiword (antiword -m UTF-8.txt -w 0 Y.doc) must give the same main text;
  - LibreOffice (soffice --convert-to txt, many files per call, a private
    profile) must give the same text.
Our reader's text is compared with whitespace normalised (runs of white space
become one blank); antiword's and LibreOffice's must hold every word (with a
letter) of the source, as they show list numbers, note marks and tables in
their own ways. Prints one line per difference and a closing count; exit code 0
when none differs, 1 otherwise.

  bench/docround.py [--docbench PATH] [--no-office] FOLDER...

Without folders: rtf/, doc/ and docx/ of the shared corpus.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
TIMEOUT = 120


def run(cmd, env=None):
    try:
        p = subprocess.run(cmd, capture_output=True, timeout=TIMEOUT, env=env)
    except subprocess.TimeoutExpired:
        return None, b"timed out"
    except OSError as e:
        return 1, str(e).encode()
    return p.returncode, p.stdout if p.returncode == 0 else p.stdout + p.stderr


def normal(text):
    text = text.decode("utf-8", "replace") if isinstance(text, bytes) else text
    # Marks other readers show in their own way: objects, fields, list numbers.
    text = re.sub(r"[\x00-\x08\x0b\x0c\x0e-\x1f\ufffc\u00a0\u2002\u2003\u2005\u200b\ufeff]", " ", text)
    return " ".join(text.split())


def words(text):
    # Words with a letter: list numbers, note marks and table rules are shown by
    # each reader in its own way.
    return {w for w in re.findall(r"\w+", normal(text)) if re.search(r"[^\W\d_]", w)}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--docbench", default=os.path.join(ROOT, "build", "test", "bench", "docbench"))
    ap.add_argument("--no-office", action="store_true")
    ap.add_argument("folders", nargs="*")
    a = ap.parse_args()
    corpus = os.path.join(os.path.dirname(ROOT), "shared", "corpus")
    if not os.path.isdir(corpus):
        corpus = "/work/shared/corpus"
    folders = a.folders or [os.path.join(corpus, f) for f in ("rtf", "doc", "docx")]
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    out = tempfile.mkdtemp(prefix="docround.")
    differ = 0
    total = 0
    written = []
    for folder in folders:
        for name in sorted(os.listdir(folder)):
            src = os.path.join(folder, name)
            if not os.path.isfile(src):
                continue
            code, source_text = run([a.docbench, "text", src], env)
            if code != 0:
                continue   # files that do not open are not saved
            total += 1
            stem = os.path.splitext(name)[0] + "." + os.path.basename(folder)
            doc = os.path.join(out, stem + ".doc")
            code, msg = run([a.docbench, "convert", src, doc], env)
            if code != 0:
                print(f"{src}: convert failed: {msg[:200]!r}")
                differ += 1
                continue
            written.append((src, doc, source_text))
            code, back = run([a.docbench, "text", doc], env)
            if code != 0 or normal(back) != normal(source_text):
                print(f"{src}: our reader gives other text")
                differ += 1
            code, anti = run(["antiword", "-m", "UTF-8.txt", "-w", "0", doc])
            if code != 0:
                print(f"{src}: antiword fails: {anti[:200]!r}")
                differ += 1
            elif words(anti) != words(source_text) and normal(anti) != normal(source_text):
                missing = words(source_text) - words(anti)
                if missing:
                    print(f"{src}: antiword misses {sorted(missing)[:8]}")
                    differ += 1
    if not a.no_office and shutil.which("soffice") and written:
        profile = tempfile.mkdtemp(prefix="docround-lo.")
        txt = os.path.join(out, "txt")
        os.makedirs(txt, exist_ok=True)
        # Small batches under a time limit: a file that hangs LibreOffice costs its
        # batch (reported below as not opened), not the rest of the run.
        for i in range(0, len(written), 10):
            batch = [d for _, d, _ in written[i:i + 10]]
            try:
                subprocess.run(["soffice", f"-env:UserInstallation=file://{profile}", "--headless",
                                "--convert-to", "txt:Text (encoded):UTF8", "--outdir", txt, *batch],
                               capture_output=True, timeout=600)
            except subprocess.TimeoutExpired:
                print(f"LibreOffice did not finish the batch from {os.path.basename(batch[0])}")
        converted = 0
        for src, doc, source_text in written:
            t = os.path.join(txt, os.path.splitext(os.path.basename(doc))[0] + ".txt")
            if not os.path.exists(t):
                print(f"{src}: LibreOffice did not open the DOC")
                differ += 1
                continue
            converted += 1
            with open(t, "rb") as f:
                office = f.read()
            missing = words(source_text) - words(office)
            if missing:
                print(f"{src}: LibreOffice misses {sorted(missing)[:8]}")
                differ += 1
        shutil.rmtree(profile, ignore_errors=True)
        # Said apart, so that a run whose LibreOffice half stopped early shows it.
        print(f"LibreOffice converted {converted} of {len(written)} DOC files")
    print(f"{total} files saved as DOC, {differ} differences (files in {out})")
    return 0 if differ == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
