#!/usr/bin/env bash
# Whole processes: `orvane convert FILE OUT.bmp` against a libpng program that writes the same BMP
# (bench/libpng_convert.cpp), one process per file, over the corpus in ../shared/bench-corpus or
# the folder given. Both are built in a Release preset's folder, build/PRESET, as bench/run.sh
# builds them (ORVANE_PROCESS_BUILD, "release" by default: the default inflater). Every output of the two is
# compared byte for byte first; a file whose outputs differ, or that either program refuses, is
# reported and left out, and the script then ends with status 1. Wall times come from hyperfine
# (its median per file and program), peak resident memory from /usr/bin/time (%M, the median of
# three runs). The outputs go to a folder on /dev/shm where there is one, so that neither program
# waits for a disk.
# Usage: bench/processes.sh [FOLDER] [--runs N] [--warmup N]
set -euo pipefail
source "$(dirname "$0")/../scripts/lib.sh"
source "$(dirname "$0")/build.sh"

folder="$ORVANE_ROOT/../shared/bench-corpus"
runs=10
warmup=2
while [ "$#" -gt 0 ]; do
    case "$1" in
    --runs) runs="$2"; shift 2 ;;
    --warmup) warmup="$2"; shift 2 ;;
    -*) echo "unknown option $1" >&2; exit 64 ;;
    *) folder="$1"; shift ;;
    esac
done

ensure_build_packages
ensure_packages hyperfine time python3
bench_build "${ORVANE_PROCESS_BUILD:-release}" orvane_tool orvane_libpng_convert
ours=("$BENCH_DIR/tools/orvane" convert)
peer=("$BENCH_DIR/bench/orvane_libpng_convert")

scratch="$(mktemp -d -p "$([ -d /dev/shm ] && echo /dev/shm || echo "${TMPDIR:-/tmp}")")"
trap 'rm -rf "$scratch"' EXIT

status=0
files=()
for path in "$folder"/*.png; do
    [ -f "$path" ] || continue
    name="$(basename "$path")"
    if [[ "$name" == *,* ]]; then
        echo "  left out $name: a comma in its name" >&2
        continue
    fi
    if ! "${ours[@]}" "$path" "$scratch/ours.bmp" 2>"$scratch/err" ||
        ! "${peer[@]}" "$path" "$scratch/peer.bmp" 2>>"$scratch/err"; then
        echo "  left out $name: $(head -1 "$scratch/err")"
        status=1
        continue
    fi
    if ! cmp -s "$scratch/ours.bmp" "$scratch/peer.bmp"; then
        echo "  left out $name: the two BMP files differ"
        status=1
        continue
    fi
    files+=("$name")
done
if [ "${#files[@]}" -eq 0 ]; then
    echo "no file of $folder converts alike with both programs" >&2
    exit 1
fi

echo "== whole processes, build: $BENCH_NAME"
echo "   ours: ${ours[*]} FILE OUT.bmp"
echo "   peer: ${peer[*]} FILE OUT.bmp"
echo "   ${#files[@]} files of $folder, each output the same bytes from both; outputs on $scratch"

list="$(IFS=,; echo "${files[*]}")"
# hyperfine's warnings about outliers (a shared machine gives some) are kept out of the report.
if ! (cd "$folder" && hyperfine -N --style none --warmup "$warmup" --runs "$runs" \
    --export-json "$scratch/times.json" -L file "$list" \
    "${ours[*]} {file} $scratch/ours.bmp" "${peer[*]} {file} $scratch/peer.bmp" >/dev/null \
    2>"$scratch/hyperfine.log"); then
    cat "$scratch/hyperfine.log" >&2
    exit 1
fi

# Peak resident set in KiB, the median of three runs.
peak_rss() {
    local samples=()
    for _ in 1 2 3; do
        samples+=("$(/usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1)")
    done
    printf '%s\n' "${samples[@]}" | sort -n | sed -n 2p
}
: >"$scratch/rss.tsv"
for name in "${files[@]}"; do
    printf '%s\t%s\t%s\n' "$name" \
        "$(cd "$folder" && peak_rss "${ours[@]}" "$name" "$scratch/ours.bmp")" \
        "$(cd "$folder" && peak_rss "${peer[@]}" "$name" "$scratch/peer.bmp")" >>"$scratch/rss.tsv"
done

python3 - "$scratch/times.json" "$scratch/rss.tsv" "${ours[*]}" "$runs" "$warmup" <<'EOF'
import json, sys
times_path, rss_path, ours, runs, warmup = sys.argv[1:]
wall = {}
for r in json.load(open(times_path))["results"]:
    who = "ours" if r["command"].startswith(ours + " ") else "peer"
    wall[(r["parameters"]["file"], who)] = r["median"]
rss = {}
for line in open(rss_path):
    name, o, p = line.rstrip("\n").split("\t")
    rss[name] = (int(o) / 1024, int(p) / 1024)
names = sorted(rss)
print(f"\n{'file':<22} {'ours':>8} {'libpng':>8} {'speed':>7} | {'ours':>8} {'libpng':>8} {'RSS':>6}")
print(f"{'':<22} {'ms':>8} {'ms':>8} {'':>7} | {'MiB':>8} {'MiB':>8} {'ratio':>6}")
total_o = total_p = 0.0
for n in names:
    o, p = wall[(n, "ours")], wall[(n, "peer")]
    total_o += o
    total_p += p
    ro, rp = rss[n]
    print(f"{n:<22} {o*1e3:8.1f} {p*1e3:8.1f} {p/o:6.2f}x | {ro:8.1f} {rp:8.1f} {ro/rp:5.2f}x")
worst = max(names, key=lambda n: rss[n][0] / rss[n][1])
print(f"{'all %d files' % len(names):<22} {total_o*1e3:8.1f} {total_p*1e3:8.1f} "
      f"{total_p/total_o:6.2f}x | highest RSS ratio {rss[worst][0]/rss[worst][1]:.2f}x ({worst})")
print(f"(hyperfine medians of {runs} runs after {warmup} warm-up, one process per file; speed: "
      f"libpng's wall time over ours, the whole set from the sums; RSS: peak resident set, "
      f"median of 3 runs, ours over libpng's)")
EOF
exit "$status"
