#!/usr/bin/env bash
# The committed PNGs are renderings of quillmere.svg, the one icon source:
# an edit of the SVG that was not followed by resources/icons/render.sh
# fails here.
source "$(dirname "$0")/lib.sh"
need rsvg-convert /usr/bin/python3
icons=$QM_SOURCE_DIR/resources/icons
pairs=()
for size in 16 32 48 64 128; do pairs+=("$size:${size}x${size}.png"); done
pairs+=("256:128x128@2x.png")
for pair in "${pairs[@]}"; do
  size=${pair%%:*}
  name=${pair#*:}
  rsvg-convert --width "$size" --height "$size" "$icons/quillmere.svg" --output "$scratch/$name"
  echo "$size $icons/$name $scratch/$name"
done >"$scratch/list"

# Compared pixel by pixel, with a small allowance for a different renderer
# version's anti-aliasing.
/usr/bin/python3 - "$scratch/list" <<'PY'
import sys
import gi
gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf

failed = False
for line in open(sys.argv[1]):
    size, committed, rendered = line.split()
    size = int(size)
    a = GdkPixbuf.Pixbuf.new_from_file(committed)
    b = GdkPixbuf.Pixbuf.new_from_file(rendered)
    if (a.get_width(), a.get_height(), a.get_has_alpha()) != (size, size, True):
        print(f"{committed}: {a.get_width()}x{a.get_height()}, alpha {a.get_has_alpha()}; "
              f"expected {size}x{size} with alpha")
        failed = True
        continue
    pa, pb = a.get_pixels(), b.get_pixels()
    worst = max(abs(x - y) for x, y in zip(pa, pb))
    if len(pa) != len(pb) or worst > 24:
        print(f"{committed} differs from a fresh rendering of the SVG (largest channel "
              f"difference {worst}); run resources/icons/render.sh")
        failed = True
sys.exit(1 if failed else 0)
PY
echo "committed icons match the SVG"
