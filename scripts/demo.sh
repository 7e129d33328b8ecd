#!/usr/bin/env bash
# The main job on the bundled sample: installs what is missing, builds, loads and draws it.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

ensure_build_packages
configure_and_build "$ORVANE_ROOT/build/release" -DCMAKE_BUILD_TYPE=Release >/dev/null

tool="$ORVANE_ROOT/build/release/tools/orvane"
sample="$ORVANE_ROOT/samples/orvane.png"
"$tool" info "$sample"
