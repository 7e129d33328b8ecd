#!/usr/bin/env bash
# The fuzz targets, built with clang under AddressSanitizer and UndefinedBehaviorSanitizer, each
# run side by side for a fixed number of inputs (FUZZ_RUNS, 25000 by default) from a fixed seed
# (FUZZ_SEED, 1), so that a slow or busy machine tries as many inputs as a fast one; FUZZ_SECONDS,
# when set, runs each for that long instead. Any crash, leak, hang, memory blow-up or sanitizer
# report fails the step; the failing input is kept under build/fuzz/artifacts/ (replay it with
# build/fuzz/fuzz/orvane_fuzz_NAME_replay FILE).
set -euo pipefail
source "$(dirname "$0")/../lib.sh"

ensure_packages clang libclang-rt-14-dev

runs="${FUZZ_RUNS:-25000}"
seed="${FUZZ_SEED:-1}"
# How long the run goes on: a count of inputs, or a time when asked.
if [ -n "${FUZZ_SECONDS:-}" ]; then
    extent=(-max_total_time="$FUZZ_SECONDS")
    extent_text="in ${FUZZ_SECONDS}s"
else
    extent=(-runs="$runs")
    extent_text="of $runs, seed $seed"
fi
dir="$ORVANE_ROOT/build/fuzz"
suite="$ORVANE_ROOT/tests/data/pngsuite"

configure_and_build fuzz

# Seeds are made afresh from the suite and the tests' fixtures; what the runs add is kept in
# corpus/NAME between runs of the same tree.
rm -rf "$dir/seeds" "$dir/artifacts"
mkdir -p "$dir/artifacts" "$dir/corpus/load" "$dir/corpus/decode" "$dir/corpus/inflate" \
    "$dir/seeds/inflate"
"$dir/fuzz/orvane_fuzz_seeds" "$suite" "$dir/seeds/load" "$dir/seeds/decode"
# The parallel inflater's seeds: encoding, damage, layout and seed words, then the data (a suite
# file's bytes, compressed by the target at several levels and split into several parts).
for level in 0 1 6 9; do
    { printf '\x08\x00\x00\x0%s\x00\x00\x00\x00\x00\x00\x07\x05\x00\x00\x00\x01' "$level"
      cat "$suite/basn2c08.png"; } >"$dir/seeds/inflate/level$level"
done

declare -A dict=([load]="$ORVANE_ROOT/fuzz/chunk_types.dict"
    [decode]="$ORVANE_ROOT/fuzz/chunk_types.dict")
run_target() {
    local name="$1"
    # The timeout of one input only catches a hang: far above any input's time on a busy machine.
    "$dir/fuzz/orvane_fuzz_$name" "${extent[@]}" -seed="$seed" -timeout=300 -rss_limit_mb=2048 \
        ${dict[$name]:+-dict="${dict[$name]}"} -print_final_stats=1 -close_fd_mask=1 \
        -artifact_prefix="$dir/artifacts/$name-" \
        "$dir/corpus/$name" "$dir/seeds/$name" >"$dir/fuzz-$name.log" 2>&1
}

declare -A pids
for name in load decode inflate; do
    run_target "$name" &
    pids[$name]=$!
done

status=0
for name in load decode inflate; do
    if wait "${pids[$name]}"; then
        done_runs="$(grep -E '^stat::number_of_executed_units' "$dir/fuzz-$name.log" | awk '{print $2}')"
        echo "fuzz $name: ${done_runs:-?} executions ($extent_text), no report"
        record_result "fuzz-$name" 1 0
    else
        echo "fuzz $name FAILED; the report:" >&2
        grep -E -A 30 'ERROR|invariant broken|runtime error' "$dir/fuzz-$name.log" | head -n 60 >&2 \
            || tail -n 40 "$dir/fuzz-$name.log" >&2
        ls "$dir/artifacts" >&2
        record_result "fuzz-$name" 0 1
        status=1
    fi
done
exit "$status"
