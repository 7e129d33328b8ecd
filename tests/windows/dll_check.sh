#!/usr/bin/env bash
# What orvane.dll shows the loader: exactly the four COM exports, undecorated; imports of system
# DLLs only (zlib1.dll and gdi32 are bound at run time); "OLESelfRegister" and the project
# version in its version resource; no debug sections. Usage: dll_check.sh OBJDUMP DLL VERSION
set -u
objdump=$1 dll=$2 version=$3
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

dump=$("$objdump" -p "$dll") || { echo "FAIL: objdump"; exit 1; }
exports=$(echo "$dump" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
    sed -n 's/^\s*\[ *[0-9]*\] //p' | sort | tr '\n' ' ')
[ "$exports" = "DllCanUnloadNow DllGetClassObject DllRegisterServer DllUnregisterServer " ] ||
    fail "exports: $exports"

imports=$(echo "$dump" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort | tr '\n' ' ')
for dll_name in $imports; do
    case "$dll_name" in
    kernel32.dll | msvcrt.dll | ole32.dll | oleaut32.dll | advapi32.dll) ;;
    *) fail "imports $dll_name" ;;
    esac
done
echo "imports: $imports"

# The version resource's strings are UTF-16.
LC_ALL=C grep -qaP 'O\x00L\x00E\x00S\x00e\x00l\x00f\x00R\x00e\x00g\x00i\x00s\x00t\x00e\x00r\x00' "$dll" ||
    fail "no OLESelfRegister in the version resource"
# UTF-16 again: the version strings read VERSION.0.
utf16() { perl -e 'print join("", map { quotemeta($_) . "\\x00" } split //, shift)' "$1"; }
LC_ALL=C grep -qaP "$(utf16 "$version.0")" "$dll" || fail "no version $version.0 in the version resource"
"$objdump" -h "$dll" | grep -q ' \.debug_' && fail "debug sections left in the DLL"
echo "dll: $failures failed checks"
[ "$failures" -eq 0 ]
