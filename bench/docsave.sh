#!/bin/bash
# Saving a long document as DOC or DOCX: makes a 1,000-page RTF with the shared
# generator and times our conversion of it (docbench convert big.rtf big.doc)
# against LibreOffice's conversion of the same RTF to the same format, in the
# same run. The goal: ours takes at most a fifth of LibreOffice's time.
#
#   bench/docsave.sh [PAGES] [doc|docx]      (DOCBENCH=path overrides the program)
set -e
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(dirname "$HERE")
PAGES=${1:-1000}
FORMAT=${2:-doc}
case "$FORMAT" in
    doc) FILTER='doc:MS Word 97' ;;
    docx) FILTER='docx:MS Word 2007 XML' ;;
    *) echo "unknown format $FORMAT (doc or docx)" >&2; exit 2 ;;
esac
DOCBENCH=${DOCBENCH:-$ROOT/build/release/bench/docbench}
if [ ! -x "$DOCBENCH" ]; then
    echo "docbench not found at $DOCBENCH (build the release tree or set DOCBENCH)" >&2
    exit 2
fi
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
python3 "$ROOT/../shared/tools/gen_big_rtf.py" "$PAGES" "$WORK/big.rtf"
now() { date +%s.%N; }
# Processor time (user + system, the process and its children) beside wall time:
# on a loaded machine the wall clock also counts the time others ran.
cpu() { /usr/bin/time -f "%U %S" -o "$1" "${@:2}"; }
T0=$(now)
QT_QPA_PLATFORM=offscreen cpu "$WORK/ours.cpu" "$DOCBENCH" convert "$WORK/big.rtf" "$WORK/big.$FORMAT" >/dev/null
T1=$(now)
mkdir "$WORK/lo"
cpu "$WORK/office.cpu" soffice -env:UserInstallation="file://$WORK/profile" --headless \
    --convert-to "$FILTER" --outdir "$WORK/lo" "$WORK/big.rtf" >/dev/null
T2=$(now)
python3 - "$T0" "$T1" "$T2" "$WORK/ours.cpu" "$WORK/office.cpu" <<'PY'
import sys
t0, t1, t2 = map(float, sys.argv[1:4])
cpu = [sum(map(float, open(f).read().split()[-2:])) for f in sys.argv[4:6]]
ours, office = t1 - t0, t2 - t1
print(f"docbench convert: {ours:.2f} s wall, {cpu[0]:.2f} s cpu; LibreOffice: {office:.2f} s wall, {cpu[1]:.2f} s cpu; "
      f"ratio {ours / office:.3f} wall, {cpu[0] / cpu[1]:.3f} cpu (goal at most 0.2)")
PY
