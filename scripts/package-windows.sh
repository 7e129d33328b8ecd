#!/usr/bin/env bash
# The Windows download: orvane-VERSION-windows.zip, made from a 32-bit and a 64-bit build of the
# automation server (Release builds with cmake/mingw-i686.cmake and cmake/mingw-x86_64.cmake).
# Usage: scripts/package-windows.sh --x86 BUILD_DIR --x64 BUILD_DIR [--out DIR]
set -euo pipefail
source "$(dirname "$0")/lib.sh"

x86="" x64="" out="$ORVANE_ROOT/build/dist"
while [ "$#" -gt 0 ]; do
    case "$1" in
    --x86) x86=$2; shift 2 ;;
    --x64) x64=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    *) echo "usage: $0 --x86 BUILD_DIR --x64 BUILD_DIR [--out DIR]" >&2; exit 2 ;;
    esac
done
[ -n "$x86" ] && [ -n "$x64" ] || { echo "usage: $0 --x86 BUILD_DIR --x64 BUILD_DIR [--out DIR]" >&2; exit 2; }

version_of() { sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$1/CMakeCache.txt"; }
version="$(version_of "$x86")"
[ -n "$version" ] && [ "$version" = "$(version_of "$x64")" ] ||
    { echo "the two builds are not of one version: '$version' and '$(version_of "$x64")'" >&2; exit 1; }

# Each folder's DLLs must be of its architecture, and carry no debug sections.
for build in "$x86:i686-w64-mingw32:pei-i386" "$x64:x86_64-w64-mingw32:pei-x86-64"; do
    IFS=: read -r dir triplet format <<<"$build"
    for dll in orvane.dll zlib1.dll; do
        [ "$("$triplet-objdump" -f "$dir/com/$dll" | sed -n 's/.*file format //p')" = "$format" ] ||
            { echo "$dir/com/$dll is not $format" >&2; exit 1; }
        if "$triplet-objdump" -h "$dir/com/$dll" | grep -q ' \.debug_'; then
            echo "$dir/com/$dll carries debug sections" >&2
            exit 1
        fi
    done
done

name="orvane-$version-windows"
stage="$out/$name"
rm -rf "$stage" "$out/$name.zip"
mkdir -p "$stage/x86" "$stage/x64"
cp "$x86/com/orvane.dll" "$x86/com/zlib1.dll" "$stage/x86/"
cp "$x64/com/orvane.dll" "$x64/com/zlib1.dll" "$stage/x64/"
cp "$x86/com/generated/orvane.tlb" "$stage/orvane.tlb"
# Text files with Windows line ends.
crlf() { sed 's/\r$//; s/$/\r/' "$1" >"$2"; }
crlf "$ORVANE_ROOT/packaging/windows/register.cmd" "$stage/register.cmd"
crlf "$ORVANE_ROOT/packaging/windows/unregister.cmd" "$stage/unregister.cmd"
sed "s/@VERSION@/$version/g" "$ORVANE_ROOT/packaging/windows/README-windows.txt" >"$stage/README.tmp"
crlf "$stage/README.tmp" "$stage/README-windows.txt"
rm "$stage/README.tmp"
crlf "$ORVANE_ROOT/LICENSE" "$stage/LICENSE.txt"
crlf "$ORVANE_ROOT/CHANGELOG.md" "$stage/CHANGELOG.md"

(cd "$out" && zip -q -X -r "$name.zip" "$name")
echo "$out/$name.zip"
(cd "$out" && unzip -l "$name.zip")
