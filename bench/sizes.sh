#!/usr/bin/env bash
# The benchmark of sizes and shapes: writes its images once with libpng into build/bench-sizes
# (bench/sizes_set.cpp; a rerun writes only what is missing), then times them with each build
# (bench/sizes_main.cpp) and merges the builds' figures into one table and two plots
# (bench/sizes_report.py): build/bench-sizes/report.md, scaling.svg, parallel.svg and threads.svg.
# ORVANE_BUILDS chooses the builds (presets, bench/build.sh): all four by default. --quick: the
# small set (to 16 megapixels, 200 icons, no 8000 x 8000 set) and fewer rounds. --cores LIST (a
# taskset list, 8-13 say): the timing runs on those cores only, and each run of N threads or
# loads on the first N of them; without it, on the cores this script may run on. Other options go
# to orvane_bench_sizes (--rounds N, --warmup N, --no-threads, --no-parallel, --no-peers,
# --thread-megapixels N, --parallel-megapixels N).
# Usage: bench/sizes.sh [--quick] [--cores LIST] [OPTIONS...]
set -euo pipefail
source "$(dirname "$0")/../scripts/lib.sh"
source "$(dirname "$0")/build.sh"

quick=()
set_name=full
pin=()
while [ $# -gt 0 ]; do
    case "$1" in
    --quick)
        quick=(--quick)
        set_name=quick
        shift
        ;;
    --cores)
        [ $# -ge 2 ] || { echo "sizes.sh: --cores needs a list of cores (8-13, say)" >&2; exit 64; }
        pin=(taskset -c "$2")
        shift 2
        ;;
    *) break ;;
    esac
done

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
if [ "$set_name" = quick ]; then
    extra=(--rounds 2 --thread-megapixels 100 --parallel-megapixels 16)
fi
for build in "${builds[@]}"; do
    bench_build "$build" orvane_bench_sizes
    echo "== build: $build"
    "${pin[@]}" "$BENCH_DIR/bench/orvane_bench_sizes" "$images" --build "$build" --tsv "$tsv" \
        "${extra[@]}" "$@"
done
python3 "$ORVANE_ROOT/bench/sizes_report.py" "$tsv" "$out"
