#!/bin/sh
# Regenerates the passage data files and compares them with the committed ones.
# usage: tests/data_regen.sh [SOURCE_DIR]
# Exit 0 when they match byte for byte, 1 when not, 77 (skipped) without the tools.
set -u

src=${1:-$(dirname "$0")/..}
files="ZU1.DAT ZU11.DAT ZU20.DAT ZU31.DAT"

for tool in bible python3; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "data_regen: '$tool' not found, skipping (Debian: bible-kjv, python3)"
        exit 77
    fi
done

tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT

if ! python3 "$src/tools/gen_passages.py" --out "$tmp"; then
    echo "data_regen: the generator failed"
    exit 1
fi

status=0
for f in $files; do
    if cmp -s "$src/data/$f" "$tmp/$f"; then
        echo "data_regen: $f matches"
        continue
    fi
    status=1
    if [ ! -f "$src/data/$f" ]; then
        echo "data_regen: data/$f is missing"
        continue
    fi
    echo "data_regen: data/$f differs from the regenerated file"
    cmp "$src/data/$f" "$tmp/$f"
    # Show where, with the CRs made visible so line-end changes are not hidden.
    diff -u --label "committed/$f" --label "regenerated/$f" \
        "$src/data/$f" "$tmp/$f" | sed 's/\r$/^M/' | head -n 40
done

[ "$status" -eq 0 ] || echo "data_regen: run tools/gen_passages.py --out data to update, then review the diff"
exit "$status"
