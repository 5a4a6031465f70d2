#!/usr/bin/env python3
"""Times printing a large document to PDF with `docbench print` against the office
suite's headless conversion of the same file to PDF, in the same run.

Usage: print_vs_soffice.py DOCBENCH [PAGES] [RUNS]

DOCBENCH is the built docbench (a release build gives the figures that count);
PAGES (1000 unless given) is the size of the document that the shared generator
makes; RUNS (3) runs of each, alternating. Prints one JSON line with the median
wall times and their ratio (ours / theirs); exits 1 when a run fails, 77 when
soffice is not installed."""
import json, os, shutil, statistics, subprocess, sys, tempfile, time

HERE = os.path.dirname(os.path.abspath(__file__))
GENERATOR = os.path.join(HERE, '..', '..', 'shared', 'tools', 'gen_big_rtf.py')


def timed(args, **kwargs):
    start = time.monotonic()
    done = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, **kwargs)
    return time.monotonic() - start, done


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    docbench = os.path.abspath(sys.argv[1])
    pages = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
    runs = max(1, int(sys.argv[3])) if len(sys.argv) > 3 else 3
    if not shutil.which('soffice'):
        print('soffice is not installed', file=sys.stderr)
        return 77
    work = tempfile.mkdtemp(prefix='qv-printbench-')
    try:
        source = os.path.join(work, 'big.rtf')
        generator = os.environ.get('QV_GEN_BIG_RTF', GENERATOR)
        subprocess.run([sys.executable, generator, str(pages), source], check=True)
        profile = 'file://' + os.path.join(work, 'profile')
        ours, theirs, sheets = [], [], None
        for _ in range(runs):
            seconds, done = timed([docbench, 'print', source, os.path.join(work, 'ours.pdf')])
            result = json.loads(done.stdout.decode().strip().splitlines()[-1])
            if done.returncode != 0 or not result.get('ok'):
                print('docbench print failed: %s' % result.get('error'), file=sys.stderr)
                return 1
            ours.append(seconds * 1000)
            sheets = result.get('sheets')
            seconds, done = timed(['soffice', '-env:UserInstallation=' + profile, '--headless', '--norestore',
                                   '--nolockcheck', '--convert-to', 'pdf', '--outdir', os.path.join(work, 'theirs'),
                                   source], stdin=subprocess.DEVNULL)
            if done.returncode != 0 or not os.path.exists(os.path.join(work, 'theirs', 'big.pdf')):
                print('soffice failed', file=sys.stderr)
                return 1
            theirs.append(seconds * 1000)
        ours_ms, theirs_ms = statistics.median(ours), statistics.median(theirs)
        print(json.dumps({'pages': pages, 'sheets': sheets, 'print_ms': round(ours_ms, 1),
                          'soffice_ms': round(theirs_ms, 1), 'ratio': round(ours_ms / theirs_ms, 3)}))
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    sys.exit(main())
