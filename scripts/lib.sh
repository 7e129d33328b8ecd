# Shared by the set-up scripts: installing missing Debian packages, building, counting tests.
# Sourced, never run on its own.

ORVANE_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
ORVANE_JOBS="${ORVANE_JOBS:-$(nproc 2>/dev/null || echo 2)}"
ORVANE_TOTALS="${ORVANE_TOTALS:-$ORVANE_ROOT/build/test-totals}"

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs the Debian packages that are not installed yet; apt-get update runs only if needed.
ensure_packages() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$pkg")
        fi
    done
    if [ "${#missing[@]}" -gt 0 ]; then
        echo "== installing: ${missing[*]}"
        as_root apt-get update -qq
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
            "${missing[@]}" >/dev/null
    fi
}

# The packages that every native build needs.
ensure_build_packages() {
    ensure_packages cmake ninja-build g++ pkg-config zlib1g-dev libgtest-dev libpng-dev libspng-dev \
        libcli11-dev nlohmann-json3-dev
}

# configure_and_build DIR [cmake options...]
configure_and_build() {
    local dir="$1"
    shift
    cmake -S "$ORVANE_ROOT" -B "$dir" -G Ninja "$@" >/dev/null
    cmake --build "$dir" -j "$ORVANE_JOBS"
}

# run_ctest DIR NAME [ctest options...]: runs the tests and adds their counts to the totals.
run_ctest() {
    local dir="$1" name="$2"
    shift 2
    local log="$dir/ctest-$name.log"
    local status=0
    (cd "$dir" && ctest --output-on-failure -j "$ORVANE_JOBS" "$@") 2>&1 | tee "$log" || status=$?
    local line
    line="$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1 || true)"
    if [ -n "$line" ]; then
        local failed total
        failed="$(echo "$line" | sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/')"
        total="$(echo "$line" | sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/')"
        echo "$name $((total - failed)) $failed" >>"$ORVANE_TOTALS"
    elif [ "$status" -eq 0 ]; then
        echo "ctest in $dir ran no test" >&2
        status=1
    fi
    return "$status"
}

# record_result NAME PASSED FAILED: counts of a test step that does not run under ctest.
record_result() {
    echo "$1 $2 $3" >>"$ORVANE_TOTALS"
}
