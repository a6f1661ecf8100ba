#!/usr/bin/env bash
# Renders every PNG of the program's icon from quillmere.svg, the one icon
# source. Run it after editing the SVG and commit the PNGs with it; the
# packaging tests fail when a committed PNG no longer matches the SVG.
# Needs rsvg-convert (Debian package librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 32 48 64 128; do
  rsvg-convert --width "$size" --height "$size" quillmere.svg --output "${size}x${size}.png"
done
# The 256-pixel rendering keeps the name the icon list gives it.
rsvg-convert --width 256 --height 256 quillmere.svg --output 128x128@2x.png
