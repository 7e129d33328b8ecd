#!/usr/bin/env bash
# Installing: the static and the shared library installed into temporary prefixes, the example
# consumer built against each (with find_package, and with pkg-config) and run on the bundled
# sample; the Debian package built, checked by lintian, installed with apt, tried and removed.
set -euo pipefail
source "$(dirname "$0")/../lib.sh"

ensure_packages binutils dpkg-dev file gzip lintian man-db pkg-config

sample="$ORVANE_ROOT/samples/orvane.png"
work="$(mktemp -d)"
deb_installed=0
cleanup() {
    if [ "$deb_installed" = 1 ]; then
        as_root env DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq orvane >/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

passed=0
failed=0
skipped=0
# check NAME COMMAND...: runs one check, says how it went and counts it.
check() {
    local name="$1"
    shift
    if "$@" >"$work/check.log" 2>&1; then
        echo "   ok    $name"
        passed=$((passed + 1))
    else
        echo "   FAIL  $name"
        sed 's/^/         /' "$work/check.log"
        failed=$((failed + 1))
    fi
}
finish() {
    record_result install "$passed" "$failed" "$skipped"
    echo "install: $passed passed, $failed failed, $skipped skipped"
    [ "$failed" -eq 0 ]
}

# The public headers, relative to include/orvane; nothing else may be installed there.
public_headers="chunks/chunk_store.h
image/cpng.h
image/events.h
image/export.h
image/load_reason.h
image/records.h
image/version.h
platform/gdi.h
platform/soft_device.h"

headers_are_public() {
    local found
    found="$(cd "$1/include/orvane" && find . -type f | sed 's|^\./||' | sort)"
    if [ "$found" != "$public_headers" ]; then
        diff <(echo "$public_headers") <(echo "$found")
        return 1
    fi
}

# Each installed header compiles on its own from the installed tree.
headers_stand_alone() {
    local header
    for header in $public_headers; do
        echo "#include <orvane/$header>" >"$work/one_header.cpp"
        g++ -std=c++20 -Wall -Wextra -Wpedantic -Werror -fsyntax-only -I"$1/include" \
            "$work/one_header.cpp" || { echo "$header does not compile alone"; return 1; }
    done
}

# build_example PREFIX DIR [cmake options...]: builds the example consumer against PREFIX.
build_example() {
    local prefix="$1" dir="$2"
    shift 2
    PKG_CONFIG_PATH="$(ls -d "$prefix"/lib/pkgconfig "$prefix"/lib/*/pkgconfig 2>/dev/null |
        tr '\n' ':')" \
        cmake -S "$ORVANE_ROOT/examples" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_FLAGS="-Wall -Wextra -Wpedantic -Werror" "$@" &&
        cmake --build "$dir"
}

# run_example DIR: runs it on the sample; it must load it, print its events and draw it.
run_example() {
    local out="$1/example.out"
    "$1/orvane_example" "$sample" "$1/drawn.bmp" >"$out"
    cat "$out"
    grep -q '^LoadProgress  0 of 4' "$out"
    grep -q '^ChunkFound    IHDR ' "$out"
    grep -q '^ChunkFound    IEND ' "$out"
    grep -q '^result        pngeSucceeded' "$out"
    # Drawing painted something over the checkerboard.
    grep -qE '^drawn .*: [1-9][0-9]* pixels changed' "$out"
    [ "$(head -c 2 "$1/drawn.bmp")" = "BM" ]
}

# The shared library carries its version and exports only the component's own names.
shared_library_is_versioned() {
    local lib
    lib="$(find "$1" -name 'liborvane.so.*.*.*' | head -n 1)"
    [ -n "$lib" ] || { echo "no versioned liborvane.so"; return 1; }
    readelf -d "$lib" | grep 'SONAME.*\[liborvane\.so\.[0-9]*\]' >/dev/null
}
shared_library_exports_public_surface() {
    local lib stray
    lib="$(find "$1" -name 'liborvane.so.*.*.*' | head -n 1)"
    # Functions and data defined by the library (T, D, B), not the weak copies of templates.
    stray="$(nm -DC --defined-only "$lib" | awk '$2 ~ /^[TDB]$/' | cut -d' ' -f3- |
        grep -v '^orvane::' || true)"
    if [ -n "$stray" ]; then
        echo "exported outside namespace orvane:"
        echo "$stray"
        return 1
    fi
    nm -DC --defined-only "$lib" | grep 'orvane::cPNG::LoadFile' >/dev/null
}
example_uses_shared_library() {
    ldd "$1/orvane_example" | grep 'liborvane\.so\.' >/dev/null
}

echo "== static library, installed into a temporary prefix"
static_build="$ORVANE_ROOT/build/install-static"
static_prefix="$work/static"
configure_and_build install-static
check "cmake --install (static)" cmake --install "$static_build" --prefix "$static_prefix"
check "only the public headers are installed" headers_are_public "$static_prefix"
check "each installed header compiles alone" headers_stand_alone "$static_prefix"
check "the tool is installed" test -x "$static_prefix/bin/orvane"
check "the manual page is installed" test -f "$static_prefix/share/man/man1/orvane.1.gz"
check "the manual page matches --help" bash "$ORVANE_ROOT/scripts/check_manual.sh" \
    "$static_prefix/bin/orvane" "$static_prefix/share/man/man1/orvane.1.gz"
check "the bash completion is installed and loads" bash -c \
    "source '$static_prefix/share/bash-completion/completions/orvane' && complete -p orvane"
check "the installed tool and library say one version" bash -c \
    "'$static_prefix/bin/orvane' --version | grep -E '^orvane ([0-9.]+) \(library \1, '"
check "example builds with find_package (static)" build_example "$static_prefix" "$work/ex-cmake"
check "example runs on the sample (find_package, static)" run_example "$work/ex-cmake"
check "example builds with pkg-config (static)" build_example "$static_prefix" "$work/ex-pc" \
    -DORVANE_EXAMPLE_PKGCONFIG=ON
check "example runs on the sample (pkg-config, static)" run_example "$work/ex-pc"

echo "== shared library, installed into a temporary prefix"
shared_build="$ORVANE_ROOT/build/install-shared"
shared_prefix="$work/shared"
# Configured for a prefix the loader does not search (/opt/orvane), so the tool carries a run path
# relative to itself, which holds wherever the installed tree is put.
configure_and_build install-shared
check "cmake --install (shared)" cmake --install "$shared_build" --prefix "$shared_prefix"
check "the installed tool runs without LD_LIBRARY_PATH" \
    env -u LD_LIBRARY_PATH "$shared_prefix/bin/orvane" info "$sample"
check "the shared library has a SONAME" shared_library_is_versioned "$shared_prefix"
check "the shared library exports only namespace orvane" \
    shared_library_exports_public_surface "$shared_prefix"
check "example builds with find_package (shared)" build_example "$shared_prefix" "$work/sh-cmake"
check "example links the shared library" example_uses_shared_library "$work/sh-cmake"
check "example runs on the sample (find_package, shared)" run_example "$work/sh-cmake"
check "example builds with pkg-config (shared)" build_example "$shared_prefix" "$work/sh-pc" \
    -DORVANE_EXAMPLE_PKGCONFIG=ON
# pkg-config gives no run path: the loader is told where the library is.
run_example_from() {
    LD_LIBRARY_PATH="$(dirname "$(find "$1" -name 'liborvane.so' | head -n 1)")" run_example "$2"
}
check "example runs on the sample (pkg-config, shared)" \
    run_example_from "$shared_prefix" "$work/sh-pc"

echo "== the source tree added to another project"
# add_subdirectory() of this tree with nothing but a compiler, CMake and zlib: no tests, tool or
# benchmark, and the installed include form <orvane/...>.
subproject_builds() {
    local dir="$work/subproject"
    mkdir -p "$dir"
    cp "$ORVANE_ROOT/examples/load_and_draw.cpp" "$dir/"
    cat >"$dir/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(consumer LANGUAGES C CXX)
set(CMAKE_CXX_STANDARD 20)
add_subdirectory("$ORVANE_ROOT" orvane)
add_executable(consumer load_and_draw.cpp)
target_link_libraries(consumer PRIVATE orvane::orvane)
foreach(target orvane_tool orvane_tests orvane_bench)
    if(TARGET \${target})
        message(FATAL_ERROR "\${target} is built in a project that only adds the library")
    endif()
endforeach()
CMAKE
    cmake -S "$dir" -B "$dir/build" -G Ninja -DCMAKE_BUILD_TYPE=Release &&
        cmake --build "$dir/build" -j "$ORVANE_JOBS" && run_example_at "$dir/build/consumer"
}
run_example_at() {
    "$1" "$sample" "$work/subproject/drawn.bmp" | grep -q '^result        pngeSucceeded'
}
check "a project that adds the source tree builds and runs" subproject_builds

echo "== Debian package"
rm -f "$static_build"/orvane_*.deb
check "cpack builds the package" bash -c "cd '$static_build' && cpack -G DEB"
deb="$(ls "$static_build"/orvane_*.deb 2>/dev/null | head -n 1 || true)"
if [ -z "$deb" ]; then
    finish
    exit 1
fi
echo "   $(basename "$deb")"
dpkg-deb --info "$deb" | sed -n 's/^ \(Depends\|Version\|Section\):/   \1:/p'
check "lintian reports no error" lintian --fail-on error --tag-display-limit 0 "$deb"

# What the installed package must do; run on CI (root), or when asked with ORVANE_APT_INSTALL=1.
apt_checks() {
    check "apt installs the package" as_root env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -qq --no-install-recommends "$deb"
    check "orvane --help works" bash -c '/usr/bin/orvane --help | grep info >/dev/null'
    check "man orvane works" bash -c 'MANPAGER=cat man orvane | grep "EXIT STATUS" >/dev/null'
    check "the installed tool loads the sample" /usr/bin/orvane info "$sample"
    check "the example builds against the package" build_example /usr "$work/ex-deb"
    check "example runs on the sample (package)" run_example "$work/ex-deb"
    check "apt removes the package" as_root env DEBIAN_FRONTEND=noninteractive \
        apt-get remove -y -qq orvane
    check "nothing of the package is left" bash -c '! test -e /usr/bin/orvane &&
        ! test -e /usr/include/orvane && ! test -e /usr/share/man/man1/orvane.1.gz'
}

# Installing changes the machine: done on CI (root), or when asked with ORVANE_APT_INSTALL=1.
if [ "${CI:-}" = "true" ] || [ "${ORVANE_APT_INSTALL:-}" = "1" ]; then
    if dpkg-query -W -f='${Status}' orvane 2>/dev/null | grep "install ok installed" >/dev/null; then
        if [ "${CI:-}" != "true" ]; then
            echo "orvane is already installed on this machine; not installing the package over it"
            failed=$((failed + 1))
            finish
            exit 1
        fi
        echo "   removing the orvane package an earlier run left installed"
        as_root env DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq orvane >/dev/null
    fi
    deb_installed=1
    apt_checks
    deb_installed=0
else
    echo "   (not installing the package: set ORVANE_APT_INSTALL=1 to try it outside CI)"
    check() {
        echo "   skip  $1"
        skipped=$((skipped + 1))
    }
    apt_checks
fi

finish
