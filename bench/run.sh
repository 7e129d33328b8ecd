#!/usr/bin/env bash
# Builds the benchmark in Release once for each inflater and runs it: the corpus in
# ../shared/bench-corpus, then every folder given. Each run times the whole loads of its build
# beside libpng, libspng and the floors of zlib, libdeflate and ISA-L, in wall and CPU time.
# Options after the folders go to the benchmark (--rounds N, --warmup N, --no-draw, --no-decode,
# --no-stages, --no-corpus). ORVANE_BUILDS chooses the builds, Release presets of
# CMakePresets.json built in build/PRESET (bench/build.sh): "release single-thread zlib
# libdeflate" by default.
# Usage: bench/run.sh [FOLDER...] [OPTIONS...]
set -euo pipefail
source "$(dirname "$0")/../scripts/lib.sh"
source "$(dirname "$0")/build.sh"

ensure_build_packages
ensure_packages libspng-dev libdeflate-dev libisal-dev

for build in ${ORVANE_BUILDS:-$BENCH_BUILDS_DEFAULT}; do
    bench_build "$build" orvane_bench
    echo "== build: $BENCH_NAME"
    "$BENCH_DIR/bench/orvane_bench" "$@"
done
