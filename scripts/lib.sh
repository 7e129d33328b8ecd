# Shared by the set-up scripts: installing missing Debian packages, building, counting tests.
# Sourced, never run on its own.

ORVANE_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
ORVANE_JOBS="${ORVANE_JOBS:-$(nproc 2>/dev/null || echo 2)}"
ORVANE_TOTALS="${ORVANE_TOTALS:-$ORVANE_ROOT/build/test-totals}"
# Warnings are errors on CI (CI=true) and not elsewhere, unless ORVANE_WERROR says otherwise;
# every configure of the presets passes it on.
ORVANE_WERROR="${ORVANE_WERROR:-$(if [ "${CI:-}" = "true" ]; then echo ON; else echo OFF; fi)}"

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

# The packages of every native build with its tests, tool and benchmark (whose inflate floors
# need libdeflate and ISA-L); on x86-64 ISA-L is also the library's default inflater.
ensure_build_packages() {
    # pngcheck: the tests compare check's verdicts with its own.
    ensure_packages cmake ninja-build g++ pkg-config zlib1g-dev libgtest-dev libpng-dev libspng-dev \
        libdeflate-dev libcli11-dev nlohmann-json3-dev pngcheck
    if [ "$(uname -m)" = "x86_64" ]; then ensure_packages libisal-dev; fi
}

# The packages of the Windows builds and of Wine (the i386 architecture must be enabled).
ensure_windows_packages() {
    ensure_packages wine wine32:i386 wine64 g++-mingw-w64-i686-win32 g++-mingw-w64-x86-64-win32 \
        mingw-w64-tools libwine-dev libz-mingw-w64-dev zip unzip
}

# The builds are the presets of CMakePresets.json, each in build/PRESET.
# configure_preset PRESET [cmake options...]
configure_preset() {
    local preset="$1"
    shift
    (cd "$ORVANE_ROOT" && cmake --preset "$preset" -DORVANE_WERROR="$ORVANE_WERROR" "$@") >/dev/null
}

# build_preset PRESET [cmake --build options...]
build_preset() {
    local preset="$1"
    shift
    (cd "$ORVANE_ROOT" && cmake --build --preset "$preset" -j "$ORVANE_JOBS" "$@")
}

# configure_and_build PRESET [cmake options...]
configure_and_build() {
    configure_preset "$@"
    build_preset "$1"
}

# run_ctest PRESET [ctest options...]: runs the test preset and adds its counts (passed, failed,
# skipped, from ctest's JUnit report) to the totals under the preset's name.
run_ctest() {
    local name="$1"
    shift
    local dir="$ORVANE_ROOT/build/$name"
    local log="$dir/ctest-$name.log" report="$dir/ctest-$name.xml"
    local status=0
    rm -f "$report"
    (cd "$ORVANE_ROOT" && ctest --preset "$name" -j "$ORVANE_JOBS" --output-junit "$report" "$@") \
        2>&1 | tee "$log" || status=$?
    if [ ! -s "$report" ] || ! grep -q '<testcase ' "$report"; then
        echo "ctest in $dir ran no test" >&2
        record_result "$name" 0 1
        return 1
    fi
    record_result "$name" "$(grep -c 'status="run"' "$report")" \
        "$(grep -c 'status="fail"' "$report")" "$(grep -c 'status="notrun"' "$report")"
    return "$status"
}

# record_result NAME PASSED FAILED [SKIPPED]: counts of a test step that does not run under ctest.
record_result() {
    echo "$1 $2 $3 ${4:-0}" >>"$ORVANE_TOTALS"
}

# record_skipped_step NAME REASON: a step that ran no test at all, and why; the summary says so.
record_skipped_step() {
    echo "$1 0 0 0 $2" >>"$ORVANE_TOTALS"
}
