#!/usr/bin/env bash
# Renders each program's hand-drawn SVG icon into the 48 and 256 pixel PNGs
# that are installed beside it. Run once after changing an SVG, and commit
# the PNGs: the build does not render them. Needs rsvg-convert (librsvg2-bin).
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

for svg in "$ROOT/ostrel/app/desktop/ostrel.svg" "$ROOT/vanmoro/forms/desktop/vanmoro.svg"; do
    for size in 48 256; do
        png="${svg%.svg}-$size.png"
        rsvg-convert --width "$size" --height "$size" --format png --output "$png" "$svg"
        echo "${png#"$ROOT"/}"
    done
done
