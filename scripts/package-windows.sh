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

# The identifiers register.cmd saves and restores the keys of, from the IDL.
idl="$ORVANE_ROOT/com/orvane.idl"
uuid_of() {
    awk -v decl="$1" '/uuid\(/ { match($0, /uuid\([^)]*\)/); last = substr($0, RSTART + 5, RLENGTH - 6) }
                      $0 ~ "^ *" decl " " { print "{" toupper(last) "}"; exit }' "$idl"
}
class=$(uuid_of coclass) interface=$(uuid_of interface) events=$(uuid_of dispinterface) library=$(uuid_of library)
for id in "$class" "$interface" "$events" "$library"; do
    [[ "$id" =~ ^\{[0-9A-F-]{36}\}$ ]] || { echo "no identifier read from $idl: '$id'" >&2; exit 1; }
done

# The header widl wrote for each build: one text for both architectures.
header_of() { sed '1s|from .*orvane.idl|from orvane.idl|' "$1/com/generated/orvane_idl.h"; }
cmp -s <(header_of "$x86") <(header_of "$x64") ||
    { echo "the two builds' generated headers differ" >&2; exit 1; }

name="orvane-$version-windows"
stage="$out/$name"
rm -rf "$stage" "$out/$name.zip"
mkdir -p "$stage/x86" "$stage/x64" "$stage/include"
# Each architecture's type library is its own build's: the records' layout follows the pointers.
cp "$x86/com/orvane.dll" "$x86/com/zlib1.dll" "$x86/com/generated/orvane.tlb" "$stage/x86/"
cp "$x64/com/orvane.dll" "$x64/com/zlib1.dll" "$x64/com/generated/orvane.tlb" "$stage/x64/"
# Text files with Windows line ends.
crlf() { sed 's/\r$//; s/$/\r/' "$1" >"$2"; }
header_of "$x86" >"$stage/include/orvane.tmp"
crlf "$stage/include/orvane.tmp" "$stage/include/orvane.h"
rm "$stage/include/orvane.tmp"
crlf "$idl" "$stage/orvane.idl"
sed -e "s/@CLASS@/$class/g" -e "s/@INTERFACE@/$interface/g" -e "s/@EVENTS@/$events/g" \
    -e "s/@LIBRARY@/$library/g" "$ORVANE_ROOT/packaging/windows/register.cmd" >"$stage/register.tmp"
crlf "$stage/register.tmp" "$stage/register.cmd"
rm "$stage/register.tmp"
crlf "$ORVANE_ROOT/packaging/windows/unregister.cmd" "$stage/unregister.cmd"
sed "s/@VERSION@/$version/g" "$ORVANE_ROOT/packaging/windows/README-windows.txt" >"$stage/README.tmp"
crlf "$stage/README.tmp" "$stage/README-windows.txt"
rm "$stage/README.tmp"
crlf "$ORVANE_ROOT/LICENSE" "$stage/LICENSE.txt"
crlf "$ORVANE_ROOT/CHANGELOG.md" "$stage/CHANGELOG.md"

(cd "$out" && zip -q -X -r "$name.zip" "$name")
echo "$out/$name.zip"
(cd "$out" && unzip -l "$name.zip")
