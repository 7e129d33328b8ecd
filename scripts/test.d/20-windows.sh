#!/usr/bin/env bash
# The Windows automation server: orvane.dll cross-built with mingw-w64 for 32-bit (i686) and
# 64-bit (x86_64) Windows and tested under Wine, each in a prefix of its build's own, against the
# values and images that one native build writes for the same files and scenes; then the Windows
# download, unpacked and used in a fresh prefix.
set -euo pipefail
source "$(dirname "$0")/../lib.sh"

# What the cross builds and Wine need, installed only when missing (wine32 is an i386 package).
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    echo "== adding the i386 architecture"
    as_root dpkg --add-architecture i386
    as_root apt-get update -qq
fi
# The IDL compilers are mingw-w64-tools' i686- and x86_64-w64-mingw32-widl; the .idl files they
# import come with libwine-dev, the stdole2.tlb the type libraries import with wine32 and wine64.
ensure_windows_packages

# The native side, once for both architectures: what the Windows tests compare with, written
# where the Windows presets point them (build/windows-expected).
native="$ORVANE_ROOT/build/release"
expected="$ORVANE_ROOT/build/windows-expected"
configure_preset release
build_preset release --target orvane_windows_expectations
rm -rf "$expected"
"$native/tests/windows/orvane_windows_expectations" "$ORVANE_ROOT/tests/data/pngsuite" "$expected"

# The Windows side of each architecture (presets windows and windows-x64): the DLL, the client,
# and the tests under Wine.
x86="$ORVANE_ROOT/build/windows"
x64="$ORVANE_ROOT/build/windows-x64"
# Whatever happens, no wineserver of these prefixes outlives the step.
stop_prefixes() {
    bash "$ORVANE_ROOT/tests/windows/wine.sh" stop "$x86/tests/windows/wineprefix"
    ORVANE_WINE_ARCH=win64 bash "$ORVANE_ROOT/tests/windows/wine.sh" stop \
        "$x64/tests/windows/wineprefix"
}
trap stop_prefixes EXIT

status=0
for preset in windows windows-x64; do
    echo "== $preset"
    configure_and_build "$preset"
    run_ctest "$preset" || status=1
done

# The download, made from the two builds above, and tried as a user would.
echo "== windows-zip"
zip_status=0
bash "$ORVANE_ROOT/scripts/package-windows.sh" --x86 "$x86" --x64 "$x64" \
    --out "$ORVANE_ROOT/build/dist" || zip_status=$?
if [ "$zip_status" -eq 0 ]; then
    bash "$ORVANE_ROOT/tests/windows/zip_test.sh" "$ORVANE_ROOT/build/dist"/orvane-*-windows.zip \
        "$ORVANE_ROOT/samples/orvane.png" 96x64 "$ORVANE_ROOT/build/zip-test" || zip_status=$?
fi
if [ "$zip_status" -eq 0 ]; then
    record_result windows-zip 1 0
else
    record_result windows-zip 0 1
    status=1
fi
exit "$status"
