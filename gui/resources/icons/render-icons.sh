#!/usr/bin/env bash
# Renders SarvoGUI's icon from its master, sarvogui.svg: sarvogui-<N>.png for
# every size below and the multi-size Windows icon sarvogui.ico. The results
# are committed, so builds need neither tool; run this after changing the SVG.
# Needs rsvg-convert (librsvg2-bin) and icotool (icoutils).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
for tool in rsvg-convert icotool; do
  command -v "$tool" >/dev/null || { echo "render-icons.sh: $tool is missing (apt-get install librsvg2-bin icoutils)" >&2; exit 1; }
done

sizes=(16 24 32 48 64 128 256)
for n in "${sizes[@]}"; do
  rsvg-convert --width "$n" --height "$n" --format png \
    --output "$here/sarvogui-$n.png" "$here/sarvogui.svg"
done

# Windows takes the small sizes as bitmaps and 256 x 256 as an embedded PNG.
ico=()
for n in 16 24 32 48 64; do ico+=("$here/sarvogui-$n.png"); done
icotool --create --output="$here/sarvogui.ico" "${ico[@]}" --raw="$here/sarvogui-256.png"
echo "Rendered ${sizes[*]} and sarvogui.ico in $here"
