#!/bin/sh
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
# /usr/bin/time gives wall and processor time (user + system, the waited-for
# children included: soffice's launcher waits for the office process); on a
# loaded machine the processor figure is the steadier one.
/usr/bin/time -f "%e %U %S" -o "$WORK/ours.time" \
    env QT_QPA_PLATFORM=offscreen "$DOCBENCH" convert "$WORK/big.rtf" "$WORK/big.$FORMAT" >/dev/null
mkdir "$WORK/lo"
/usr/bin/time -f "%e %U %S" -o "$WORK/lo.time" \
    soffice -env:UserInstallation="file://$WORK/profile" --headless \
    --convert-to "$FILTER" --outdir "$WORK/lo" "$WORK/big.rtf" >/dev/null
python3 - "$WORK/ours.time" "$WORK/lo.time" <<'PY'
import os, sys
def figures(path):
    wall, user, sys_ = map(float, open(path).read().split()[-3:])
    return wall, user + sys_
(ow, oc), (lw, lc) = figures(sys.argv[1]), figures(sys.argv[2])
print(f"docbench convert: {ow:.2f} s wall, {oc:.2f} s cpu; LibreOffice: {lw:.2f} s wall, {lc:.2f} s cpu; "
      f"ratio {ow / lw:.3f} wall, {oc / lc:.3f} cpu (goal at most 0.2); load {os.getloadavg()[0]:.1f}")
PY
