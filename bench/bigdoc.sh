#!/bin/sh
# Opening a long DOC, DOCX or ODT file: makes a 1,000-page RTF with the shared
# generator, has LibreOffice save it in the chosen format (a Word 97-2003 file
# unless told otherwise), and times our open and full pagination of that file
# against LibreOffice's conversion of it to PDF, in the same run (docbench compare).
#
#   bench/bigdoc.sh [PAGES] [RUNS] [doc|docx|odt]   (DOCBENCH=path overrides the program)
set -e
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(dirname "$HERE")
PAGES=${1:-1000}
RUNS=${2:-1}
FORMAT=${3:-doc}
case "$FORMAT" in
    doc) FILTER='doc:MS Word 97' ;;
    docx) FILTER='docx:MS Word 2007 XML' ;;
    odt) FILTER='odt:writer8' ;;
    *) echo "unknown format $FORMAT (doc, docx or odt)" >&2; exit 2 ;;
esac
DOCBENCH=${DOCBENCH:-$ROOT/build/release/bench/docbench}
if [ ! -x "$DOCBENCH" ]; then
    echo "docbench not found at $DOCBENCH (build the release tree or set DOCBENCH)" >&2
    exit 2
fi
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
python3 "$ROOT/../shared/tools/gen_big_rtf.py" "$PAGES" "$WORK/big.rtf"
soffice -env:UserInstallation="file://$WORK/profile" --headless \
    --convert-to "$FILTER" --outdir "$WORK" "$WORK/big.rtf" >/dev/null
if [ ! -s "$WORK/big.$FORMAT" ]; then
    echo "LibreOffice made no big.$FORMAT" >&2
    exit 1
fi
QT_QPA_PLATFORM=offscreen "$DOCBENCH" compare "$WORK/big.$FORMAT" "$RUNS"
