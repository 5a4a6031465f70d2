#!/bin/sh
# Exporting e-books: converts every RTF and DOCX of the shared corpus that opens
# to EPUB (docbench convert X Y.epub) and runs epubcheck on each book; then
# times the export of the 1,000-page document and reports its largest chapter.
#
#   bench/ebookcheck.sh [OUT]      (DOCBENCH=path overrides the program)
# OUT (default: a temporary folder) keeps the books and "epubcheck.txt".
set -e
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(dirname "$HERE")
CORPUS=$ROOT/../shared/corpus
DOCBENCH=${DOCBENCH:-$ROOT/build/release/bench/docbench}
if [ ! -x "$DOCBENCH" ]; then
    echo "docbench not found at $DOCBENCH (build a tree or set DOCBENCH)" >&2
    exit 2
fi
# Debian installs epubcheck as an executable jar: it runs through java.
JAR=""
for j in /usr/share/java/epubcheck.jar /usr/bin/epubcheck; do [ -f "$j" ] && JAR=$j && break; done
[ -n "$JAR" ] && command -v java >/dev/null || { echo "epubcheck is not installed" >&2; exit 2; }
if [ -n "$1" ]; then OUT=$1; mkdir -p "$OUT"; else OUT=$(mktemp -d); trap 'rm -rf "$OUT"' EXIT; fi
REPORT=$OUT/epubcheck.txt
: > "$REPORT"
books=0; opened=0; clean=0
for f in "$CORPUS"/rtf/* "$CORPUS"/docx/*; do
    [ -f "$f" ] || continue
    books=$((books + 1))
    name=$(basename "$f")
    book="$OUT/$name.epub"
    if ! QT_QPA_PLATFORM=offscreen timeout 120 "$DOCBENCH" convert "$f" "$book" >/dev/null 2>&1; then
        echo "== $name: not converted" >> "$REPORT"
        continue
    fi
    opened=$((opened + 1))
    if java -jar "$JAR" -q -e "$book" > "$OUT/check.txt" 2>&1; then
        clean=$((clean + 1))
    else
        echo "== $name" >> "$REPORT"
        grep -E "^(ERROR|FATAL)" "$OUT/check.txt" >> "$REPORT" || cat "$OUT/check.txt" >> "$REPORT"
    fi
done
echo "corpus files: $books; exported: $opened; epubcheck without errors: $clean"
echo "errors by code:"
grep -oE "^(ERROR|FATAL)\([A-Z]+-[0-9]+\)" "$REPORT" | sort | uniq -c | sort -rn || true
python3 "$ROOT/../shared/tools/gen_big_rtf.py" 1000 "$OUT/big.rtf"
QT_QPA_PLATFORM=offscreen "$DOCBENCH" convert "$OUT/big.rtf" "$OUT/big.epub"
python3 - "$OUT/big.epub" <<'PY'
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
sizes = [i.file_size for i in z.infolist() if i.filename.endswith(".html")]
print(f"big.epub: {len(sizes)} chapter files, largest {max(sizes)} bytes")
PY
