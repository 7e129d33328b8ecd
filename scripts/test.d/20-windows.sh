#!/usr/bin/env bash
# The Windows automation server: orvane.dll cross-built with mingw-w64 (i686) and tested under
# Wine in a prefix of the build's own, against the values and images that the native build
# writes for the same files and scenes.
set -euo pipefail
source "$(dirname "$0")/../lib.sh"

# What the cross build and Wine need, installed only when missing (wine32 is an i386 package).
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    echo "== adding the i386 architecture"
    as_root dpkg --add-architecture i386
    as_root apt-get update -qq
fi
# The IDL compiler is mingw-w64-tools' i686-w64-mingw32-widl; the .idl files it imports come
# with libwine-dev, and the stdole2.tlb the type library imports with wine32.
ensure_packages wine wine32:i386 wine64 g++-mingw-w64-i686-win32 mingw-w64-tools libwine-dev \
    libz-mingw-w64-dev

# The native side: what the Windows tests compare with, written where the windows preset points
# them (build/windows-expected).
native="$ORVANE_ROOT/build/release"
expected="$ORVANE_ROOT/build/windows-expected"
configure_preset release
build_preset release --target orvane_windows_expectations
rm -rf "$expected"
"$native/tests/windows/orvane_windows_expectations" "$ORVANE_ROOT/tests/data/pngsuite" "$expected"

# The Windows side: the DLL, the client, and the tests under Wine.
windows="$ORVANE_ROOT/build/windows"
configure_and_build windows

# Whatever happens, no wineserver of this prefix outlives the step.
trap 'bash "$ORVANE_ROOT/tests/windows/wine.sh" stop "$windows/tests/windows/wineprefix"' EXIT
run_ctest windows
