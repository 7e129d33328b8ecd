#!/usr/bin/env bash
# The benchmark of sizes and shapes: writes its images once with libpng into build/bench-sizes
# (bench/sizes_set.cpp; a rerun writes only what is missing), then times them with each build
# (bench/sizes_main.cpp) and merges the builds' figures into one table and two plots
# (bench/sizes_report.py): build/bench-sizes/report.md, scaling.svg and threads.svg.
# ORVANE_BUILDS chooses the builds (presets, bench/build.sh): all four by default. --quick: the
# small set (to 16 megapixels, 200 icons, no 8000 x 8000 set) and fewer rounds; other options go
# to orvane_bench_sizes (--rounds N, --warmup N, --no-threads, --no-peers, --thread-megapixels N).
# Usage: bench/sizes.sh [--quick] [OPTIONS...]
set -euo pipefail
source "$(dirname "$0")/../scripts/lib.sh"
source "$(dirname "$0")/build.sh"

quick=()
set_name=full
if [ "${1:-}" = "--quick" ]; then
    quick=(--quick)
    set_name=quick
    shift
fi

ensure_build_packages
ensure_packages libdeflate-dev libisal-dev python3

out="$ORVANE_ROOT/build/bench-sizes"
images="$out/images-$set_name"
mkdir -p "$out"
builds=(${ORVANE_BUILDS:-$BENCH_BUILDS_DEFAULT})

bench_build "${builds[0]}" orvane_bench_sizes_set
"$BENCH_DIR/bench/orvane_bench_sizes_set" "$images" "${quick[@]}" --jobs "$ORVANE_JOBS"

tsv="$out/results-$set_name.tsv"
: >"$tsv"
extra=()
if [ "$set_name" = quick ]; then extra=(--rounds 2 --thread-megapixels 100); fi
for build in "${builds[@]}"; do
    bench_build "$build" orvane_bench_sizes
    echo "== build: $build"
    "$BENCH_DIR/bench/orvane_bench_sizes" "$images" --build "$build" --tsv "$tsv" "${extra[@]}" "$@"
done
python3 "$ORVANE_ROOT/bench/sizes_report.py" "$tsv" "$out"
