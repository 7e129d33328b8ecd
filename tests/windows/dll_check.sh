#!/usr/bin/env bash
# What orvane.dll shows the loader: exactly the four COM exports, undecorated; imports of system
# DLLs only (zlib1.dll and gdi32 are bound at run time); "OLESelfRegister" in its version
# resource. Usage: dll_check.sh OBJDUMP DLL
set -u
objdump=$1 dll=$2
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
echo "dll: $failures failed checks"
[ "$failures" -eq 0 ]
