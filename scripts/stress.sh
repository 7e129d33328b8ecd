#!/usr/bin/env bash
# Repeats the native test binaries of every native build of CI pinned to one core and to two cores,
# so that a test whose result hangs on thread scheduling or machine speed shows up; optionally the
# whole CI run from a fresh machine pinned to two cores. Not part of scripts/test.sh.
#
# Usage: scripts/stress.sh [options]
#   -n N               runs of each binary on each core set (default 20)
#   --builds "P ..."   the presets to run (default: release sanitize libdeflate zlib single-thread
#                      tsan)
#   --one-core-only    only the runs on one core
#   --serial           one build after the other on the same cores, even where the machine has
#                      cores to spare (by default each build runs on cores of its own, side by side)
#   --first-core C     the first core to pin to (default 0)
#   --no-build         run what build/PRESET holds, without configuring or building
#   --fresh-machine T  also run T (a fresh-machine tool: T REPO COMMAND runs COMMAND in a fresh
#                      clone of REPO's HEAD in a new Debian chroot, as root) pinned to two cores:
#                      the demo and CI=true .ci/run, with its wall time; --builds "" runs it alone
#
# Each run is a fresh process with the sanitizer options of the build's test preset. The log of
# every failed run is kept in build/stress/PRESET/; the summary gives per build and per binary the
# runs that passed out of those made, and the exit status is 0 only when every run passed.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

runs=20
builds=(release sanitize libdeflate zlib single-thread tsan)
two_cores=1
parallel=1
first_core=0
build=1
fresh=""
while [ "$#" -gt 0 ]; do
    case "$1" in
    -n) runs="$2"; shift 2 ;;
    --builds) read -r -a builds <<<"$2"; shift 2 ;;
    --one-core-only) two_cores=0; shift ;;
    --serial) parallel=0; shift ;;
    --first-core) first_core="$2"; shift 2 ;;
    --no-build) build=0; shift ;;
    --fresh-machine) fresh="$2"; shift 2 ;;
    -h | --help) awk 'NR > 1 && !/^#/ { exit } NR > 1' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "stress.sh: unknown option $1" >&2; exit 64 ;;
    esac
done

out="$ORVANE_ROOT/build/stress"
mkdir -p "$out"
cores="$(nproc)"

# The sanitizer options of each test preset (CMakePresets.json), which a binary run outside ctest
# does not get.
preset_env() {
    case "$1" in
    sanitize)
        echo "ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=1"
        echo "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1"
        ;;
    tsan) echo "TSAN_OPTIONS=halt_on_error=1" ;;
    esac
}

# The native test binaries of a build: every executable that ctest runs under the label native.
native_binaries() {
    local dir="$ORVANE_ROOT/build/$1/tests"
    local name
    for name in orvane_tests orvane_alloc_tests; do
        if [ -x "$dir/$name" ]; then echo "$dir/$name"; fi
    done
}

# stress_build PRESET CORE: builds PRESET (unless --no-build), then runs each binary `runs` times
# on CORE alone and `runs` times on CORE and CORE + 1; writes its summary to build/stress/PRESET.
stress_build() {
    local preset="$1" core="$2"
    local dir="$out/$preset"
    rm -rf "$dir"
    mkdir -p "$dir"
    if [ "$build" -eq 1 ] && ! configure_and_build "$preset" >"$dir/build.log" 2>&1; then
        echo "$preset build FAILED (see $dir/build.log)" >"$dir/summary"
        return 1
    fi
    local vars=()
    mapfile -t vars < <(preset_env "$preset")
    local sets=("$core")
    if [ "$two_cores" -eq 1 ]; then sets+=("$core,$((core + 1))"); fi
    local status=0 binary cpus name i passed failed start
    : >"$dir/summary"
    mapfile -t binaries < <(native_binaries "$preset")
    if [ "${#binaries[@]}" -eq 0 ]; then
        echo "$preset: no test binary in build/$preset/tests" >"$dir/summary"
        return 1
    fi
    for binary in "${binaries[@]}"; do
        name="$(basename "$binary")"
        for cpus in "${sets[@]}"; do
            passed=0
            failed=0
            start=$SECONDS
            for ((i = 1; i <= runs; i++)); do
                local log="$dir/$name-cores$cpus-run$i.log"
                # The working folder of ctest's runs: the build's test folder.
                if (cd "$(dirname "$binary")" &&
                    env "${vars[@]}" taskset -c "$cpus" "$binary" --gtest_brief=1) >"$log" 2>&1; then
                    passed=$((passed + 1))
                    rm -f "$log"
                else
                    failed=$((failed + 1))
                    status=1
                fi
            done
            printf '   %-14s %-20s cores %-5s %3d/%d passed  (%ds)\n' "$preset" "$name" "$cpus" \
                "$passed" "$runs" $((SECONDS - start)) >>"$dir/summary"
        done
    done
    return "$status"
}

if [ "$two_cores" -eq 1 ] && [ $((first_core + 2)) -gt "$cores" ]; then
    echo "== one core only on this machine: no runs on two cores"
    two_cores=0
fi
# Each build on cores of its own where the machine has them: two per build (one when only runs
# on one core are asked), from --first-core on.
width=$((two_cores + 1))
if [ "$parallel" -eq 1 ] && [ $((first_core + width * ${#builds[@]})) -gt "$cores" ]; then
    echo "== $cores cores: not enough for ${#builds[@]} builds side by side; one after the other"
    parallel=0
fi

echo "== $runs runs of each native test binary on one core$([ "$two_cores" -eq 1 ] && echo " and on two")"
status=0
if [ "${#builds[@]}" -eq 0 ]; then
    : # the fresh machine's run alone (--builds "")
elif [ "$parallel" -eq 1 ]; then
    declare -A pids
    # Builds run side by side with a share of the jobs each.
    export ORVANE_JOBS=$(((ORVANE_JOBS + ${#builds[@]} - 1) / ${#builds[@]}))
    for k in "${!builds[@]}"; do
        stress_build "${builds[$k]}" $((first_core + k * width)) &
        pids[${builds[$k]}]=$!
    done
    for preset in "${builds[@]}"; do
        wait "${pids[$preset]}" || status=1
    done
else
    for preset in "${builds[@]}"; do
        stress_build "$preset" "$first_core" || status=1
    done
fi

fresh_status=0
if [ -n "$fresh" ]; then
    echo "== $fresh $ORVANE_ROOT, pinned to cores $first_core,$((first_core + 1))"
    start=$SECONDS
    as_root taskset -c "$first_core,$((first_core + 1))" "$fresh" "$ORVANE_ROOT" \
        "bash scripts/demo.sh && CI=true bash .ci/run" >"$out/fresh-machine.log" 2>&1 ||
        fresh_status=$?
    elapsed=$((SECONDS - start))
    tail -n 25 "$out/fresh-machine.log"
    printf '== fresh machine: exit %d in %dm %02ds (log: %s)\n' "$fresh_status" $((elapsed / 60)) \
        $((elapsed % 60)) "$out/fresh-machine.log"
    if [ "$fresh_status" -ne 0 ]; then status=1; fi
fi

echo "== summary (passed runs of those made; the log of every failed run is in $out/PRESET/)"
for preset in "${builds[@]}"; do
    cat "$out/$preset/summary" 2>/dev/null || echo "   $preset: no summary"
done
if [ -n "$fresh" ]; then echo "   fresh machine  exit $fresh_status in ${elapsed}s"; fi
exit "$status"
