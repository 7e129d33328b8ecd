#!/usr/bin/env bash
# The main job on the bundled sample: installs what is missing, builds, loads the sample (an RGBA
# image), draws it over a checkerboard and saves the result as a BMP file whose name it prints.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

ensure_build_packages
configure_and_build release >/dev/null

tool="$ORVANE_ROOT/build/release/tools/orvane"
sample="$ORVANE_ROOT/samples/orvane.png"
out="$ORVANE_ROOT/build/demo/orvane-over-checkerboard.bmp"
mkdir -p "$(dirname "$out")"

"$tool" info "$sample"
"$tool" draw "$sample" "$out" --background checker
echo "drew $sample over a checkerboard: $out"
