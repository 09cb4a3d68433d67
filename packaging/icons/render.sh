#!/usr/bin/env bash
# Renders the application icon's PNG sizes from its SVG (rsvg-convert, Debian's
# librsvg2-bin). Run after changing the SVG and commit the PNGs with it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
for size in 16 24 32 48 64 128 256 512; do
  mkdir -p "$here/$size"
  rsvg-convert -w "$size" -h "$size" "$here/app.corvella.desktop.svg" -o "$here/$size/app.corvella.desktop.png"
done
