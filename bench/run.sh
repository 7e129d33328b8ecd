#!/usr/bin/env bash
# Builds the benchmark in Release and runs it: the corpus in ../shared/bench-corpus, then every
# folder given. Options after the folders go to the benchmark (--rounds N, --warmup N, --no-draw,
# --no-corpus). ORVANE_INFLATER=libdeflate builds the component with the libdeflate inflater.
# Usage: bench/run.sh [FOLDER...] [OPTIONS...]
set -euo pipefail
source "$(dirname "$0")/../scripts/lib.sh"

ensure_build_packages
ensure_packages libspng-dev
inflater="${ORVANE_INFLATER:-zlib}"
if [ "$inflater" = "libdeflate" ]; then ensure_packages libdeflate-dev; fi

dir="$ORVANE_ROOT/build/bench-$inflater"
cmake -S "$ORVANE_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANE_BUILD_TESTS=OFF \
    -DORVANE_BUILD_BENCH=ON -DORVANE_INFLATER="$inflater" >/dev/null
cmake --build "$dir" -j "$(( ORVANE_JOBS < 8 ? ORVANE_JOBS : 8 ))" --target orvane_bench >/dev/null
exec "$dir/bench/orvane_bench" "$@"
