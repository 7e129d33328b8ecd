# Shared by the benchmark scripts: the benchmark is built in the Release presets of
# CMakePresets.json, each in build/PRESET as the tests' builds are. Sourced after scripts/lib.sh,
# never run on its own.

# The builds timed by default: the default inflater (ISA-L where it is installed), the same on
# one thread, and the zlib and libdeflate inflaters.
BENCH_BUILDS_DEFAULT="release single-thread zlib libdeflate"

# bench_build PRESET TARGET...: configures the preset (one of BENCH_BUILDS_DEFAULT) and builds the
# targets. Sets BENCH_DIR (the build's folder) and BENCH_NAME (the preset).
bench_build() {
    local preset="$1"
    shift
    case "$preset" in
    release | single-thread | zlib | libdeflate) ;;
    *)
        echo "bench: unknown build $preset (one of: $BENCH_BUILDS_DEFAULT)" >&2
        return 64
        ;;
    esac
    BENCH_NAME="$preset"
    BENCH_DIR="$ORVANE_ROOT/build/$preset"
    # The cache's ORVANE_WERROR is left as the last configure set it, so that a benchmark run
    # after the tests rebuilds nothing.
    (cd "$ORVANE_ROOT" && cmake --preset "$preset" -DORVANE_BUILD_BENCH=ON) >/dev/null
    build_preset "$preset" --target "$@" >/dev/null
}
