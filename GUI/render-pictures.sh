#!/usr/bin/env bash
# Renders the program's pictures from their SVG sources in svg/ into the PNG
# files beside this script, at the size each source declares. The PNGs are
# committed, so the build needs no SVG renderer; run this after editing a source.
set -euo pipefail
cd "$(dirname "$0")"
command -v rsvg-convert >/dev/null || { echo "rsvg-convert is needed (Debian: librsvg2-bin)" >&2; exit 1; }
for source in svg/*.svg; do
    name=$(basename "$source" .svg)
    rsvg-convert --format=png --output="$name.png" "$source"
done
