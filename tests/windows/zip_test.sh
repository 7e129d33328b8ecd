#!/usr/bin/env bash
# The Windows download as a user meets it: unpacked into a fresh 64-bit Wine prefix, registered
# with its register.cmd, used from VBScript through the 64-bit and the 32-bit cscript, then
# unregistered with unregister.cmd, after which the registry must be as it was before.
# Usage: zip_test.sh ZIP PNG WIDTHxHEIGHT WORKDIR
set -u
# Every wine call ends within this many seconds: only a hung call reaches it, however slow or busy
# the machine.
hang=900
zip=$(realpath "$1") png=$(realpath "$2") size=$3 work=$(realpath -m "$4")
rm -rf "$work"
mkdir -p "$work"
export WINEPREFIX="$work/wineprefix" WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml=" WINEDEBUG=-all
wine64=$(command -v wine64 || echo /usr/lib/wine/wine64)
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
winpath() { printf 'Z:%s' "${1//\//\\}"; }
trap 'timeout "$hang" wineserver -k >/dev/null 2>&1' EXIT

# What the zip holds, in its one top folder.
unzip -q "$zip" -d "$work/unpacked" || { echo "FAIL: unzip"; exit 1; }
top=$(cd "$work/unpacked" && ls)
dir="$work/unpacked/$top"
listing=$(cd "$dir" && find . -type f | sed 's|^\./||' | sort | tr '\n' ' ')
want="CHANGELOG.md LICENSE.txt README-windows.txt orvane.tlb register.cmd unregister.cmd x64/orvane.dll x64/zlib1.dll x86/orvane.dll x86/zlib1.dll "
[ "$listing" = "$want" ] || fail "the zip holds: $listing"
grep -q $'\r$' "$dir/register.cmd" || fail "register.cmd has no Windows line ends"

timeout "$hang" wineboot -i >"$work/wineboot.log" 2>&1 || { echo "FAIL: wineboot"; cat "$work/wineboot.log"; exit 1; }

# The classes' trees of both registry views and of the user's own classes.
dump_registry() {
    local view
    for view in 64 32; do
        timeout "$hang" "$wine64" reg export 'HKLM\Software\Classes' "$(winpath "$work/classes$view.reg")" \
            /reg:$view /y >/dev/null 2>&1 || echo "reg export /reg:$view failed"
        tr -d '\r\0' <"$work/classes$view.reg"
    done
    timeout "$hang" "$wine64" reg export 'HKCU\Software\Classes' "$(winpath "$work/user.reg")" /y \
        >/dev/null 2>&1 && tr -d '\r\0' <"$work/user.reg"
}
# The script hosts register their own type library when first run; that is done before the
# registry is looked at.
echo 'WScript.Echo "ready"' >"$work/ready.vbs"
for host in 'C:\windows\system32\cscript.exe' 'C:\windows\syswow64\cscript.exe'; do
    timeout "$hang" "$wine64" "$host" //nologo "$(winpath "$work/ready.vbs")" >/dev/null 2>&1 </dev/null
done
dump_registry >"$work/before.txt"

run_cmd() {
    local name=$1
    (cd "$dir" && timeout "$hang" "$wine64" cmd /c "$name") >"$work/$name.out" 2>&1 </dev/null
    local status=$?
    tr -d '\r' <"$work/$name.out"
    return $status
}
run_cmd register.cmd || fail "register.cmd ended with an error"
grep -q '^Registered the 32-bit server .*x86\\orvane.dll' "$work/register.cmd.out" ||
    fail "register.cmd does not say it registered the 32-bit server"
grep -q '^Registered the 64-bit server .*x64\\orvane.dll' "$work/register.cmd.out" ||
    fail "register.cmd does not say it registered the 64-bit server"

# Each registry view names its own architecture's DLL.
reg_query() { timeout "$hang" "$wine64" reg query "$@" 2>/dev/null | tr -d '\r'; }
class=$(reg_query 'HKCR\Orvane.cPNG\CLSID' /ve | grep -o '{[0-9A-Fa-f-]*}')
server_in() { reg_query "HKCR\\CLSID\\$class\\InprocServer32" /ve /reg:"$1"; }
[ -n "$class" ] || fail "no CLSID under the ProgID"
server_in 32 | grep -qF 'x86\orvane.dll' || fail "the 32-bit view names x86\orvane.dll"
server_in 64 | grep -qF 'x64\orvane.dll' || fail "the 64-bit view names x64\orvane.dll"

# The object by its ProgID, its file loaded, from each architecture's script host; the process's
# own architecture says which server it got.
cat >"$work/use.vbs" <<'VBS'
Dim png
Set png = CreateObject("Orvane.cPNG")
WScript.Echo "arch " & CreateObject("WScript.Shell").Environment("Process")("PROCESSOR_ARCHITECTURE")
WScript.Echo "loaded " & png.LoadFile(WScript.Arguments(0)) & " " & png.Width & "x" & png.Height
VBS
use() {
    local arch=$1 host=$2
    timeout "$hang" "$wine64" "$host" //nologo "$(winpath "$work/use.vbs")" "$(winpath "$png")" \
        >"$work/use-$arch.out" 2>&1 </dev/null
    tr -d '\r' <"$work/use-$arch.out" | sed "s/^/$arch: /"
    tr -d '\r' <"$work/use-$arch.out" | grep -qx "arch $arch" || fail "the script ran as $arch"
    tr -d '\r' <"$work/use-$arch.out" | grep -qx "loaded 0 $size" ||
        fail "the $arch script host did not load the file through the server"
}
use AMD64 'C:\windows\system32\cscript.exe'
use x86 'C:\windows\syswow64\cscript.exe'

# One architecture's server unregistered leaves the other's working, type library included.
regsvr32_x86() {
    timeout "$hang" "$wine64" 'C:\windows\syswow64\regsvr32.exe' /s "$@" >"$work/regsvr32.out" 2>&1
}
regsvr32_x86 /u "$(winpath "$dir/x86/orvane.dll")" || fail "regsvr32 /u of the 32-bit server"
use AMD64 'C:\windows\system32\cscript.exe'
server_in 32 | grep -q orvane.dll && fail "the 32-bit view still has the class"
regsvr32_x86 "$(winpath "$dir/x86/orvane.dll")" || fail "regsvr32 of the 32-bit server again"

run_cmd unregister.cmd || fail "unregister.cmd ended with an error"
grep -q '^Unregistered the 32-bit server' "$work/unregister.cmd.out" ||
    fail "unregister.cmd does not say it unregistered the 32-bit server"
grep -q '^Unregistered the 64-bit server' "$work/unregister.cmd.out" ||
    fail "unregister.cmd does not say it unregistered the 64-bit server"
dump_registry >"$work/after.txt"
diff "$work/before.txt" "$work/after.txt" >"$work/registry.diff" ||
    { fail "the registry differs from before register.cmd"; head -n 40 "$work/registry.diff"; }
grep -q 'Orvane' "$work/before.txt" && fail "the fresh prefix already knows Orvane"
[ -s "$work/before.txt" ] || fail "no registry dump"

echo "zip: $failures failed checks"
[ "$failures" -eq 0 ]
