#!/usr/bin/env python3
"""Times printing a large document to PDF with `docbench print` against the office
suite's headless conversion of the same file to PDF, in the same run.

Usage: print_vs_soffice.py [--old OLD_DOCBENCH] DOCBENCH [PAGES] [RUNS] [FILE]

DOCBENCH is the built docbench (a release build gives the figures that count);
PAGES (1000 unless given) is the size of the document that the shared generator
makes; RUNS (3) runs of each, alternating. FILE, when given (a DOC, DOCX or ODT
of the benchmark document, say), is printed instead of the generated RTF.
Prints one JSON line with the median wall times and their ratio (ours / theirs),
and the same for processor time (user + system), the steadier figure on a
shared machine; exits 1 when a run fails, 77 when soffice is not installed.
With --old, an earlier build's docbench prints the same file in turn with the
other two, and its figures are given beside them (old_print_ms, old_ratio ...):
before and after in one run, under the same load."""
import json, os, resource, shutil, statistics, subprocess, sys, tempfile, time

HERE = os.path.dirname(os.path.abspath(__file__))
GENERATOR = os.path.join(HERE, '..', '..', 'shared', 'tools', 'gen_big_rtf.py')


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def timed(args, **kwargs):
    """Wall and processor seconds of one child run, and its result."""
    start, start_cpu = time.monotonic(), children_cpu()
    done = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, **kwargs)
    return time.monotonic() - start, children_cpu() - start_cpu, done


def print_run(docbench, source, out):
    """Wall and processor milliseconds of one `docbench print`, and its sheets; None when it failed."""
    seconds, cpu, done = timed([docbench, 'print', source, out])
    lines = done.stdout.decode().strip().splitlines()
    result = json.loads(lines[-1]) if lines else {}
    if done.returncode != 0 or not result.get('ok'):
        print('docbench print failed: %s' % result.get('error'), file=sys.stderr)
        return None
    return seconds * 1000, cpu * 1000, result.get('sheets')


def main():
    args = sys.argv[1:]
    old = None
    if len(args) >= 2 and args[0] == '--old':
        old = os.path.abspath(args[1])
        args = args[2:]
    if not args:
        print(__doc__, file=sys.stderr)
        return 2
    docbench = os.path.abspath(args[0])
    pages = int(args[1]) if len(args) > 1 else 1000
    runs = max(1, int(args[2])) if len(args) > 2 else 3
    if not shutil.which('soffice'):
        print('soffice is not installed', file=sys.stderr)
        return 77
    work = tempfile.mkdtemp(prefix='qv-printbench-')
    try:
        if len(args) > 3:
            source = os.path.abspath(args[3])
        else:
            source = os.path.join(work, 'big.rtf')
            generator = os.environ.get('QV_GEN_BIG_RTF', GENERATOR)
            subprocess.run([sys.executable, generator, str(pages), source], check=True)
        pdf_name = os.path.splitext(os.path.basename(source))[0] + '.pdf'
        profile = 'file://' + os.path.join(work, 'profile')
        ours, theirs, ours_cpu, theirs_cpu, olds, olds_cpu, sheets = [], [], [], [], [], [], None
        for _ in range(runs):
            run = print_run(docbench, source, os.path.join(work, 'ours.pdf'))
            if run is None:
                return 1
            ours.append(run[0])
            ours_cpu.append(run[1])
            sheets = run[2]
            if old:
                run = print_run(old, source, os.path.join(work, 'old.pdf'))
                if run is None:
                    return 1
                olds.append(run[0])
                olds_cpu.append(run[1])
            seconds, cpu, done = timed(['soffice', '-env:UserInstallation=' + profile, '--headless', '--norestore',
                                   '--nolockcheck', '--convert-to', 'pdf', '--outdir', os.path.join(work, 'theirs'),
                                   source], stdin=subprocess.DEVNULL)
            if done.returncode != 0 or not os.path.exists(os.path.join(work, 'theirs', pdf_name)):
                print('soffice failed', file=sys.stderr)
                return 1
            theirs.append(seconds * 1000)
            theirs_cpu.append(cpu * 1000)
        ours_ms, theirs_ms = statistics.median(ours), statistics.median(theirs)
        ours_cpu_ms, theirs_cpu_ms = statistics.median(ours_cpu), statistics.median(theirs_cpu)
        figures = {'file': source if len(args) > 3 else None, 'pages': pages, 'sheets': sheets,
                   'print_ms': round(ours_ms, 1), 'soffice_ms': round(theirs_ms, 1),
                   'ratio': round(ours_ms / theirs_ms, 3), 'print_cpu_ms': round(ours_cpu_ms, 1),
                   'soffice_cpu_ms': round(theirs_cpu_ms, 1),
                   'ratio_cpu': round(ours_cpu_ms / theirs_cpu_ms, 3) if theirs_cpu_ms > 0 else None}
        if old:
            old_ms, old_cpu_ms = statistics.median(olds), statistics.median(olds_cpu)
            figures.update({'old_print_ms': round(old_ms, 1), 'old_ratio': round(old_ms / theirs_ms, 3),
                            'old_print_cpu_ms': round(old_cpu_ms, 1),
                            'old_ratio_cpu': round(old_cpu_ms / theirs_cpu_ms, 3) if theirs_cpu_ms > 0 else None})
        print(json.dumps(figures))
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    sys.exit(main())
