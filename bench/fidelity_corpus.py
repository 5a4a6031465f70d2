#!/usr/bin/env python3
"""Where our words land against another program's pages, file by file.

  bench/fidelity_corpus.py [--docbench PATH] [--fidelity PATH] [--cache DIR] [--jobs N] [--timeout S] FOLDER...

Each file of the folders is converted to PDF with LibreOffice (soffice --headless
--convert-to pdf, every page kept, started without a shell and with a private profile per worker,
as `docbench compare` does); the PDFs are kept in the cache folder (default
/tmp/quenvale-fidelity-pdf) and made again only when the file is newer. Then
`docbench words FILE` and the word comparison (fidelity.py) run for each file,
and one row a file is printed, then the means:

  file  pages(ours/peer)  word_match  same_page  line_breaks  words(ours/peer)

A file that does not open or convert is reported in its row and left out of the
means. LibreOffice now and then exits without writing a PDF when several run at
once on a loaded machine, so a conversion that writes none is tried twice more
before the file is reported. Two runs that share the cache never share a
profile: each worker locks one profile folder for the run. A file on which neither side shows a word (pictures only) agrees: its
figures count as 1.0, where the word comparison alone would give 0. --json prints
one JSON object a line instead.
"""
import argparse
import concurrent.futures
import fcntl
import hashlib
import json
import os
import queue
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
DEFAULT_DOCBENCH = HERE.parent / "build" / "release" / "bench" / "docbench"
DEFAULT_FIDELITY = Path("/work/shared/tools/fidelity.py")
DEFAULT_SET_ASIDE = HERE / "fidelity-set-aside.tsv"

# By default the other program leaves the blank pages it inserts itself (an odd-page
# section that follows an odd page) out of its PDF, which shifts every later page by
# one against its own page view and numbering, and against ours. Ask for every page.
PDF_FILTER = 'pdf:writer_pdf_Export:{"IsSkipEmptyPages":{"type":"boolean","value":"false"}}'


def cached_pdf(source, cache):
    # The cache key is the file's absolute path and the export options, so files
    # of one name in two folders do not share a PDF, and a PDF made with other
    # options is not taken for one made with these.
    key = hashlib.sha1((str(source.resolve()) + PDF_FILTER).encode()).hexdigest()[:12]
    return cache / f"{source.stem}-{key}.pdf"


def lock_profiles(cache, count):
    # Two soffice processes on one profile hand their work to each other and one
    # of them may write nothing; a run that shares the cache with another takes
    # the first profiles no other run holds. The locks last as long as the run.
    profiles, i = [], 0
    while len(profiles) < count:
        handle = open(cache / f"profile-{i}.lock", "w")
        try:
            fcntl.flock(handle, fcntl.LOCK_EX | fcntl.LOCK_NB)
            profiles.append((cache / f"profile-{i}", handle))
        except OSError:
            handle.close()
        i += 1
    return profiles


def convert_once(source, target, cache, profile):
    profile.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory(dir=cache) as out:
        args = ["soffice", f"-env:UserInstallation=file://{profile}", "--headless", "--norestore",
                "--nolockcheck", "--convert-to", PDF_FILTER, "--outdir", out, str(source.resolve())]
        try:
            run = subprocess.run(args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.PIPE, timeout=300, check=False)
        except subprocess.TimeoutExpired:
            return "soffice timed out"
        made = Path(out) / (source.stem + ".pdf")
        if not made.exists() or made.stat().st_size == 0:
            said = " ".join(line for line in run.stderr.decode(errors="replace").splitlines()
                            if "javaldx" not in line).strip()
            return f"soffice wrote no PDF (exit {run.returncode}{': ' + said[-120:] if said else ''})"
        shutil.move(str(made), target)
    return None


def convert(source, cache, profile, tries=3):
    target = cached_pdf(source, cache)
    if target.exists() and target.stat().st_mtime >= source.stat().st_mtime and target.stat().st_size > 0:
        return target, None
    for _ in range(tries):
        error = convert_once(source, target, cache, profile)
        if error is None:
            return target, None
        if "timed out" in error:
            break
    return None, error


def measure(source, pdf, docbench, fidelity, timeout=600):
    # A step that runs out of time is reported in the file's row; the run goes on.
    try:
        return measure_steps(source, pdf, docbench, fidelity, timeout)
    except subprocess.TimeoutExpired as e:
        step = "docbench" if str(docbench) in e.cmd else "the word comparison"
        return {"error": f"{step} timed out after {timeout} s"}


def measure_steps(source, pdf, docbench, fidelity, timeout):
    with tempfile.NamedTemporaryFile("w+", suffix=".tsv") as tsv:
        run = subprocess.run([str(docbench), "words", str(source)], stdout=tsv, stderr=subprocess.PIPE,
                             timeout=timeout, env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
        if run.returncode != 0:
            return {"error": (run.stderr.decode(errors="replace").strip() or "docbench failed")[-200:]}
        tsv.flush()
        out = subprocess.run([sys.executable, str(fidelity), tsv.name, str(pdf), "--json"],
                             capture_output=True, text=True, timeout=timeout)
        if out.returncode != 0:
            return {"error": out.stderr.strip()[-200:] or "fidelity.py failed"}
        r = json.loads(out.stdout)
        if r.get("words_ours") == 0 and r.get("words_peer") == 0:
            r["word_match"] = r["same_page"] = r["line_breaks"] = 1.0
        return r


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("folders", nargs="+")
    ap.add_argument("--docbench", default=str(DEFAULT_DOCBENCH))
    ap.add_argument("--fidelity", default=str(DEFAULT_FIDELITY))
    ap.add_argument("--cache", default="/tmp/quenvale-fidelity-pdf")
    ap.add_argument("--jobs", type=int, default=2)
    ap.add_argument("--json", action="store_true")
    ap.add_argument("--timeout", type=int, default=600, help="seconds each file's words and comparison may take")
    ap.add_argument("--set-aside", default=str(DEFAULT_SET_ASIDE),
                    help="a file of the files set aside (name, tab, cause a line; # starts a comment): "
                         "the goal figures are printed again without them")
    a = ap.parse_args()
    cache = Path(a.cache)
    cache.mkdir(parents=True, exist_ok=True)
    files = sorted(p for folder in a.folders for p in Path(folder).iterdir() if p.is_file())

    # LibreOffice first, a few at a time: each worker keeps a profile of its own.
    # Each worker takes a profile of its own from a queue and gives it back after
    # the file, so no two conversions of this run ever share one.
    pdfs = {}
    jobs = max(1, a.jobs)
    profiles = lock_profiles(cache, jobs)
    free = queue.Queue()
    for profile, _ in profiles:
        free.put(profile)

    def convert_with_profile(f):
        profile = free.get()
        try:
            return convert(f, cache, profile)
        finally:
            free.put(profile)

    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        futures = {pool.submit(convert_with_profile, f): f for f in files}
        for fut in concurrent.futures.as_completed(futures):
            pdfs[futures[fut]] = fut.result()
    for _, handle in profiles:
        handle.close()

    rows = []
    for f in files:
        pdf, error = pdfs[f]
        r = {"file": str(f)}
        if pdf is None:
            r["error"] = error
        else:
            r.update(measure(f, pdf, a.docbench, a.fidelity, a.timeout))
        rows.append(r)
        if a.json:
            print(json.dumps(r), flush=True)
        elif "error" in r:
            print(f"{f.name:40s}  error: {r['error']}", flush=True)
        else:
            print(f"{f.name:40s}  {r['pages_ours']:3d}/{r['pages_peer']:<3d}  {r['word_match']:.3f}  "
                  f"{r['same_page']:.3f}  {r['line_breaks']:.3f}  {r['words_ours']}/{r['words_peer']}", flush=True)
    good = [r for r in rows if "error" not in r]
    aside = read_set_aside(a.set_aside)
    kept = [r for r in good if Path(r["file"]).name not in aside]
    for label, chosen in (("", good), (" not set aside", kept)):
        if not chosen or (label and len(kept) == len(good)):
            continue
        g = goal_figures(chosen)
        if a.json:
            print(json.dumps({"mean" + label.replace(" ", "_"): g, "files": len(chosen),
                              "failed": len(rows) - len(good)}))
        else:
            print(f"{'mean of ' + str(len(chosen)) + ' files' + label:40s}           {g['word_match']:.3f}  "
                  f"{g['same_page']:.3f}  {g['line_breaks']:.3f}  ({len(rows) - len(good)} failed); "
                  f"word_match >= 0.99 in {g['files_matched']:.0%}, same page count in {g['same_pages']:.0%}")
    return 0 if len(good) == len(rows) else 1


def read_set_aside(path):
    """Names of the files set aside: their difference is a rule of the layout or
    the readers, or a fault of the other program, shown in bench/FIDELITY.md."""
    names = set()
    try:
        with open(path, encoding="utf-8") as f:
            for line in f:
                line = line.split("#", 1)[0].strip()
                if line:
                    names.add(line.split("\t", 1)[0].strip())
    except FileNotFoundError:
        pass
    return names


def goal_figures(rows):
    """The means and the two shares the goals are set on."""
    n = len(rows)
    g = {k: sum(r[k] for r in rows) / n for k in ("word_match", "same_page", "line_breaks")}
    g["files_matched"] = sum(1 for r in rows if r["word_match"] >= 0.99) / n
    g["same_pages"] = sum(1 for r in rows if r["pages_ours"] == r["pages_peer"]) / n
    return g


if __name__ == "__main__":
    sys.exit(main())
