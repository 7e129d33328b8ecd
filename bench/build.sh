# Shared by the benchmark scripts: the Release builds of the benchmark, one folder per build.
# Sourced after scripts/lib.sh, never run on its own.

# bench_build BUILD TARGET...: configures build/bench-BUILD and builds the targets. BUILD is an
# inflater (isal, zlib, libdeflate), with "-st" for the single-threaded form (ORVANE_THREADS=OFF).
# Sets BENCH_DIR (the build's folder), BENCH_INFLATER and BENCH_THREADS (ON or OFF).
bench_build() {
    local build="$1"
    shift
    BENCH_INFLATER="${build%-st}"
    BENCH_THREADS=ON
    if [ "$BENCH_INFLATER" != "$build" ]; then BENCH_THREADS=OFF; fi
    BENCH_DIR="$ORVANE_ROOT/build/bench-$build"
    cmake -S "$ORVANE_ROOT" -B "$BENCH_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DORVANE_BUILD_TESTS=OFF -DORVANE_BUILD_BENCH=ON -DORVANE_INFLATER="$BENCH_INFLATER" \
        -DORVANE_THREADS="$BENCH_THREADS" >/dev/null
    cmake --build "$BENCH_DIR" -j "$(( ORVANE_JOBS < 8 ? ORVANE_JOBS : 8 ))" --target "$@" \
        >/dev/null
}
