#!/usr/bin/env bash
# Installing: the static and the shared library installed into temporary prefixes, the example
# consumer built against each (with find_package, and with pkg-config) and run on the bundled
# sample; the Debian packages built with dpkg-buildpackage, checked by lintian, installed with apt
# from a local repository, tried and removed.
set -euo pipefail
source "$(dirname "$0")/../lib.sh"

ensure_packages binutils debhelper dpkg-dev file gzip lintian man-db pkg-config

sample="$ORVANE_ROOT/samples/orvane.png"
work="$(mktemp -d)"
deb_installed=0
# The packages that dpkg-buildpackage makes from debian/control.
deb_packages="liborvane1 liborvane-dev orvane"
cleanup() {
    if [ "$deb_installed" = 1 ]; then
        # shellcheck disable=SC2086
        as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 \
            purge -y -qq $deb_packages >/dev/null 2>&1 || true
        forget_local_repository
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

# The public headers, relative to include/orvane, as the build lists them from
# cmake/PublicHeaders.cmake; nothing else may be installed there.
public_headers=""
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
# public_names HEADER...: the classes of the headers, and the functions they declare outside a
# private or protected section, one name a line.
public_names() {
    awk '
    /^[[:space:]]*(private|protected):/ { hidden = 1; next }
    /^[[:space:]]*public:/ { hidden = 0; next }
    /^};/ { hidden = 0 }
    /^[[:space:]]*\/\// { next }
    {
        line = $0
        if (match(line, /^[[:space:]]*(class|struct)[[:space:]]+(ORVANE_API[[:space:]]+)?[A-Za-z_][A-Za-z0-9_]*/)) {
            n = split(substr(line, RSTART, RLENGTH), word, /[[:space:]]+/)
            print word[n]
        }
        if (hidden) next
        while (match(line, /~?[A-Za-z_][A-Za-z0-9_]*[[:space:]]*\(/)) {
            name = substr(line, RSTART, RLENGTH)
            sub(/[[:space:]]*\($/, "", name)
            sub(/^~/, "", name)
            print name
            line = substr(line, RSTART + RLENGTH)
        }
    }' "$@" | sort -u
}
# exported_names LIBRARY: for each symbol the library defines (any kind: functions, data, weak
# copies of templates, type information), "NAME<tab>SYMBOL", NAME being the function's own name
# or the class of the type information; "OUTSIDE<tab>SYMBOL" outside namespace orvane.
exported_names() {
    nm -DC --defined-only "$1" | cut -d' ' -f3- | awk '
    {
        symbol = $0
        sub(/^(typeinfo name for|typeinfo for|vtable for) /, "", symbol)
        if (symbol !~ /^orvane::/) { print "OUTSIDE\t" $0; next }
        sub(/\(.*$/, "", symbol)
        gsub(/\[abi:[^]]*\]/, "", symbol)
        n = split(symbol, part, "::")
        name = part[n]
        sub(/^~/, "", name)
        print name "\t" $0
    }'
}
# The library exports the public surface and nothing else: every dynamic symbol it defines is a
# class or a function that an installed header declares where users may call it (never a
# private member, an internal function or the standard library's templates).
shared_library_exports_public_surface() {
    local lib stray
    lib="$(find "$1" -name 'liborvane.so.*.*.*' | head -n 1)"
    stray="$(exported_names "$lib" | awk -F'\t' 'NR == FNR { public[$0] = 1; next }
        !($1 in public) { print "  " $2 }' <(public_names $(find "$1/include/orvane" -name '*.h')) -)"
    if [ -n "$stray" ]; then
        echo "exported, but no public name of the installed headers:"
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
public_headers="$(sort "$static_build/public-headers.txt")"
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
check "the shared library exports the public API and nothing else" \
    shared_library_exports_public_surface "$shared_prefix"
# The shared library's users link it alone: its package and orvane.pc ask for no other package,
# so both work where pkg-config sees no file but orvane.pc (ISA-L's libisal.pc included).
without_other_pc_files() {
    mkdir -p "$work/no-pc"
    (export PKG_CONFIG_LIBDIR="$work/no-pc" && "$@")
}
check "example builds with find_package (shared), no other .pc file" \
    without_other_pc_files build_example "$shared_prefix" "$work/sh-cmake"
check "example links the shared library" example_uses_shared_library "$work/sh-cmake"
check "example runs on the sample (find_package, shared)" run_example "$work/sh-cmake"
check "example builds with pkg-config (shared), no other .pc file" \
    without_other_pc_files build_example "$shared_prefix" "$work/sh-pc" -DORVANE_EXAMPLE_PKGCONFIG=ON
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

echo "== Debian packages"
# dpkg-buildpackage writes the packages beside the tree it builds, so it builds a copy.
version="$(dpkg-parsechangelog -l "$ORVANE_ROOT/debian/changelog" -S Version)"
debdir="$work/deb"
debsrc="$debdir/orvane-$version"
mkdir -p "$debsrc"
tar -C "$ORVANE_ROOT" --exclude=./build --exclude=./.git -cf - . | tar -C "$debsrc" -xf -
# The build dependencies of debian/control, installed when missing.
if ! (cd "$debsrc" && dpkg-checkbuilddeps) 2>/dev/null; then
    echo "== installing the build dependencies"
    as_root env DEBIAN_FRONTEND=noninteractive apt-get build-dep -y -qq "$debsrc" >/dev/null
fi
check "dpkg-buildpackage -us -uc -b builds the packages" \
    bash -c "cd '$debsrc' && dpkg-buildpackage -us -uc -b -j$ORVANE_JOBS >'$debdir/build.log' 2>&1 ||
        { tail -n 40 '$debdir/build.log'; exit 1; }"
arch="$(dpkg --print-architecture)"
deb_of() { echo "$debdir/${1}_${version}_${arch}.deb"; }
packages_built() {
    local pkg
    for pkg in $deb_packages liborvane1-dbgsym orvane-dbgsym; do
        test -f "$(deb_of "$pkg")" || { echo "no $pkg package"; return 1; }
    done
}
check "the three packages and their debug symbols are built" packages_built
for pkg in $deb_packages liborvane1-dbgsym orvane-dbgsym; do
    if [ -f "$(deb_of "$pkg")" ]; then
        printf '   %-20s %8s bytes  Depends: %s\n' "$pkg" "$(stat -c %s "$(deb_of "$pkg")")" \
            "$(dpkg-deb -f "$(deb_of "$pkg")" Depends)"
    fi
done
changes="$debdir/orvane_${version}_${arch}.changes"
check "lintian reports no error and no warning" \
    lintian --fail-on error,warning --tag-display-limit 0 "$changes"

# The shared library's package: the SONAME's file, its shlibs and the loader cache's trigger.
library_package_is_complete() {
    local deb
    deb="$(deb_of liborvane1)"
    dpkg-deb -c "$deb" | grep -q 'liborvane\.so\.1 -> ' || { echo "no liborvane.so.1"; return 1; }
    dpkg-deb -I "$deb" shlibs | grep -q '^liborvane 1 liborvane1 ' || { echo "no shlibs"; return 1; }
    dpkg-deb -I "$deb" triggers | grep -q 'ldconfig' || { echo "no ldconfig trigger"; return 1; }
}
check "liborvane1 has its SONAME link, shlibs and ldconfig trigger" library_package_is_complete
depends_on() { dpkg-deb -f "$(deb_of "$1")" Depends | tr ',' '\n' | sed 's/^ *//'; }
tool_depends_on_runtime_only() {
    depends_on orvane | grep -q '^liborvane1 ' || { echo "orvane does not depend on liborvane1"; return 1; }
    ! depends_on orvane | grep -- '-dev'
}
check "orvane depends on liborvane1 and no -dev package" tool_depends_on_runtime_only
# On amd64 the library loads ISA-L by name on its first inflation: the package names libisal2,
# and the library does not link it.
library_loads_isal_by_name() {
    [ "$arch" = amd64 ] || return 0
    depends_on liborvane1 | grep -q '^libisal2 (>= 2.30.0)' ||
        { echo "liborvane1 does not depend on libisal2"; return 1; }
    local tree="$work/liborvane1-tree" so
    rm -rf "$tree"
    dpkg-deb -x "$(deb_of liborvane1)" "$tree" || return 1
    so="$(find "$tree" -name 'liborvane.so.1.*' -type f | head -n 1)"
    [ -n "$so" ] || { echo "no liborvane.so.1.* in liborvane1"; return 1; }
    if readelf -d "$so" | grep -q 'NEEDED.*libisal'; then
        echo "liborvane.so.1 links libisal"; return 1
    fi
}
check "liborvane1 depends on libisal2, which the library loads by name (amd64)" \
    library_loads_isal_by_name
check "liborvane-dev depends on liborvane1 of its version and zlib1g-dev, on no inflater" bash -c "
    dpkg-deb -f '$(deb_of liborvane-dev)' Depends | grep -q 'liborvane1 (= $version)' &&
    dpkg-deb -f '$(deb_of liborvane-dev)' Depends | grep -q 'zlib1g-dev' &&
    ! dpkg-deb -f '$(deb_of liborvane-dev)' Depends | grep -E 'libisal|libdeflate'"

# apt installs from a repository of the built packages, so that it resolves their dependencies as
# it would from Debian's; the machine's other sources and lists are left as they are.
apt_options=()
local_repository() {
    (cd "$debdir" && dpkg-scanpackages --multiversion . >Packages 2>/dev/null) || return 1
    mkdir -p "$work/apt/parts"
    echo "deb [trusted=yes] file:$debdir ./" >"$work/apt/sources.list"
    # apt's unprivileged fetcher cannot read the private temporary folder.
    apt_options=(-o "Dir::Etc::SourceList=$work/apt/sources.list"
        -o "Dir::Etc::SourceParts=$work/apt/parts" -o "APT::Get::List-Cleanup=0"
        -o "APT::Sandbox::User=root" -o "DPkg::Lock::Timeout=300")
    as_root apt-get "${apt_options[@]}" update -qq
}
forget_local_repository() {
    as_root find /var/lib/apt/lists -maxdepth 1 -name "*$(basename "$work")_deb_*" -delete || true
}
apt_get() { as_root env DEBIAN_FRONTEND=noninteractive apt-get "${apt_options[@]}" "$@"; }
# What installing orvane alone brings in: liborvane1, and no development package.
tool_pulls_in_runtime_only() {
    local new
    new="$(apt_get -s install --no-install-recommends orvane | awk '$1 == "Inst" { print $2 }')"
    echo "apt would install: $(echo "$new" | tr "\n" " ")"
    echo "$new" | grep -qx liborvane1 && echo "$new" | grep -qx orvane && ! echo "$new" | grep -- '-dev$'
}
only_runtime_installed() {
    dpkg-query -W -f='${Status}' liborvane1 | grep -q "install ok installed" &&
        ! dpkg-query -W -f='${Status}' liborvane-dev 2>/dev/null | grep -q "install ok installed"
}
tool_uses_packaged_library() {
    env -u LD_LIBRARY_PATH ldd /usr/bin/orvane | grep -q "liborvane\.so\.1 => /.*lib/.*/liborvane\.so\.1 "
}
nothing_left() {
    local pkg
    for pkg in $deb_packages; do
        ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "installed" ||
            { echo "$pkg is still installed"; return 1; }
    done
    ! ls /usr/bin/orvane /usr/include/orvane /usr/lib/*/liborvane* /usr/lib/*/cmake/orvane \
        /usr/share/man/man1/orvane.1.gz 2>/dev/null | grep .
}

apt_checks() {
    check "a local apt repository of the packages" local_repository
    check "installing orvane pulls in liborvane1 and no -dev package" tool_pulls_in_runtime_only
    check "apt installs orvane" apt_get install -y -qq --no-install-recommends orvane
    check "liborvane1 is installed with it, liborvane-dev is not" only_runtime_installed
    check "orvane --help works" bash -c '/usr/bin/orvane --help | grep info >/dev/null'
    check "man orvane works" bash -c 'MANPAGER=cat man orvane | grep "EXIT STATUS" >/dev/null'
    check "the installed tool loads the sample" env -u LD_LIBRARY_PATH /usr/bin/orvane info "$sample"
    check "the installed tool uses the packaged library" tool_uses_packaged_library
    check "apt installs liborvane-dev" apt_get install -y -qq --no-install-recommends liborvane-dev
    check "the example builds against liborvane-dev" build_example /usr "$work/ex-deb"
    check "the example links the packaged shared library" example_uses_shared_library "$work/ex-deb"
    check "example runs on the sample (package)" run_example "$work/ex-deb"
    check "the example builds with pkg-config against liborvane-dev" build_example /usr \
        "$work/ex-deb-pc" -DORVANE_EXAMPLE_PKGCONFIG=ON
    check "example runs on the sample (package, pkg-config)" run_example "$work/ex-deb-pc"
    # shellcheck disable=SC2086
    check "apt removes the packages" apt_get purge -y -qq $deb_packages
    check "nothing of the packages is left" nothing_left
}

# Installing changes the machine: done on CI (root), or when asked with ORVANE_APT_INSTALL=1.
if [ "${CI:-}" = "true" ] || [ "${ORVANE_APT_INSTALL:-}" = "1" ]; then
    for pkg in $deb_packages; do
        if dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep "install ok installed" >/dev/null; then
            if [ "${CI:-}" != "true" ]; then
                echo "$pkg is already installed on this machine; not installing the packages over it"
                failed=$((failed + 1))
                finish
                exit 1
            fi
            echo "   removing the $pkg package an earlier run left installed"
            as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 \
                purge -y -qq "$pkg" >/dev/null
        fi
    done
    # From here on, the exit purges whatever of the packages is still installed.
    deb_installed=1
    apt_checks
else
    echo "   (not installing the packages: set ORVANE_APT_INSTALL=1 to try them outside CI)"
    check() {
        echo "   skip  $1"
        skipped=$((skipped + 1))
    }
    apt_checks
fi

finish
