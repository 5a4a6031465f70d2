#!/bin/bash
# Compares what two builds lay out: `docbench words` of each file by the old and
# the new docbench, byte for byte. Prints one line per file that differs and a
# closing count; exit 1 when any differs.
#   wordscheck.sh OLD_DOCBENCH NEW_DOCBENCH FILE...
# e.g. the corpus's RTF, ODT, text and DOC files:
#   bench/wordscheck.sh /tmp/old/docbench build/release/bench/docbench \
#       $(find ../shared/corpus/{rtf,odt,txt,doc} -type f)
Old=$1 New=$2
shift 2
Work=$(mktemp -d)
trap 'rm -rf "$Work"' EXIT
Same=0 Differ=0
for File in "$@"; do
    timeout 300 "$Old" words "$File" > "$Work/old" 2> /dev/null; OldCode=$?
    timeout 300 "$New" words "$File" > "$Work/new" 2> /dev/null; NewCode=$?
    if [ $OldCode -ne $NewCode ] || ! cmp -s "$Work/old" "$Work/new"; then
        echo "differs: $File (exit $OldCode / $NewCode)"
        Differ=$((Differ + 1))
    else
        Same=$((Same + 1))
    fi
done
echo "$Same same, $Differ differ"
[ $Differ -eq 0 ]
