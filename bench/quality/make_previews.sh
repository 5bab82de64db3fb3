#!/bin/sh
# Before/after previews of the real scans for RESULTS.md: runs the built
# `afmclean --destripe` on the scans into a scratch folder and keeps each
# NAME.png (source left, result right), recompressed losslessly with optipng.
#   bench/quality/make_previews.sh [BUILD_DIR [SCANS_DIR]]
# Defaults: build/ and ../shared/afm-samples, relative to the repository root.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
scans=${2:-$root/../shared/afm-samples}
out=$root/bench/quality/previews
command -v optipng >/dev/null || { echo "make_previews.sh: optipng is needed (apt-get install optipng)" >&2; exit 2; }
[ -x "$build/afmclean/afmclean" ] || { echo "make_previews.sh: no $build/afmclean/afmclean; build it first" >&2; exit 2; }
[ -d "$scans" ] || { echo "make_previews.sh: no scans in $scans" >&2; exit 2; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$build/afmclean/afmclean" --destripe -q "$scans" -o "$scratch"
mkdir -p "$out"
for png in "$scratch"/scan-*.png; do
    optipng -quiet -o5 -strip all "$png"
    cp "$png" "$out/"
done
ls -l "$out"
