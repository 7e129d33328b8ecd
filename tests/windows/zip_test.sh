#!/usr/bin/env bash
# The Windows download as a user meets it: unpacked into a fresh 64-bit Wine prefix, into a folder
# whose name holds & ^ % ! ( ) and spaces; registered with its register.cmd, used from VBScript
# through the 64-bit and the 32-bit cscript, then unregistered with unregister.cmd, after which
# the registry must be as it was before. Between these: registrations that must fail (a broken
# DLL of either architecture through register.cmd and unregister.cmd, a DLL without its zlib1.dll)
# and leave both registry views and the user's classes exactly as they were; the README's
# examples run or compiled as written; each type library read by a program of its architecture.
# Usage: zip_test.sh ZIP PNG WIDTHxHEIGHT WORKDIR
set -u
# Every wine call ends within this many seconds: only a hung call reaches it, however slow or busy
# the machine.
hang=900
zip=$(realpath "$1") png=$(realpath "$2") size=$3 work=$(realpath -m "$4")
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
mkdir -p "$work"
# zlib1=n,b: the zlib1.dll beside orvane.dll is the shipped file, not Wine's own of that name.
export WINEPREFIX="$work/wineprefix" WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml=;zlib1=n,b"
export WINEDEBUG=-all
wine64=$(command -v wine64 || echo /usr/lib/wine/wine64)
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
winpath() { printf 'Z:%s' "${1//\//\\}"; }
# One server for the prefix's whole life, ended (and waited for) when the test ends: a server that
# ends on its own a few seconds after the last program can race the start of the next one, which
# then fails or finds no server, on a busy machine. It holds none of the test's output.
trap 'timeout "$hang" wineserver -k >/dev/null 2>&1; timeout "$hang" wineserver -w' EXIT

# What the zip holds, in its one top folder.
unzip -q "$zip" -d "$work/unpacked" || { echo "FAIL: unzip"; exit 1; }
top=$(cd "$work/unpacked" && ls)
unpacked="$work/unpacked/$top"
listing=$(cd "$unpacked" && find . -type f | sed 's|^\./||' | sort | tr '\n' ' ')
want="CHANGELOG.md LICENSE.txt README-windows.txt include/orvane.h orvane.idl register.cmd unregister.cmd x64/orvane.dll x64/orvane.tlb x64/zlib1.dll x86/orvane.dll x86/orvane.tlb x86/zlib1.dll "
[ "$listing" = "$want" ] || fail "the zip holds: $listing"
grep -q $'\r$' "$unpacked/register.cmd" || fail "register.cmd has no Windows line ends"
# Each type library is of its architecture: the platform in the low bits of its header's flags.
syskind() { od -An -tu1 -j20 -N1 "$1" | awk '{ print $1 % 16 }'; }
[ "$(syskind "$unpacked/x86/orvane.tlb")" = 1 ] || fail "x86/orvane.tlb is not a 32-bit type library"
[ "$(syskind "$unpacked/x64/orvane.tlb")" = 3 ] || fail "x64/orvane.tlb is not a 64-bit type library"

timeout "$hang" wineserver -p </dev/null >/dev/null 2>&1
timeout "$hang" wineboot -i >"$work/wineboot.log" 2>&1 || { echo "FAIL: wineboot"; cat "$work/wineboot.log"; exit 1; }

# The folders the download is used from, on C: as a user's would be; their names hold every
# character the command prompt treats specially. Each broken copy has one damaged DLL.
drive="$WINEPREFIX/drive_c"
dir="$drive/R&D (tools) 100% ^caret! x"
broken64="$drive/Old (copy) & 50% ^two! x64"
broken32="$drive/Old (copy) & 50% ^two! x86"
for copy in "$dir" "$broken64" "$broken32"; do cp -r "$unpacked" "$copy"; done
cpath() { local rel=${1#"$drive"/}; printf 'C:\\%s' "${rel//\//\\}"; }
head -c 4096 "$unpacked/x64/orvane.dll" >"$broken64/x64/orvane.dll"
head -c 4096 "$unpacked/x86/orvane.dll" >"$broken32/x86/orvane.dll"

# The classes' trees of both registry views and of the user's own classes. A tree that does not
# exist (a fresh prefix has no user's classes) shows as such; an export that fails shows as a
# failure, never as an earlier export's file.
export_tree() {
    rm -f "$work/export.reg"
    echo "== $*"
    if ! timeout "$hang" "$wine64" reg query "$@" >/dev/null 2>&1; then
        echo "(no such key)"
        return
    fi
    if timeout "$hang" "$wine64" reg export "$1" "$(winpath "$work/export.reg")" "${@:2}" /y \
        >/dev/null 2>&1 && [ -f "$work/export.reg" ]; then
        tr -d '\r\0' <"$work/export.reg"
    else
        echo "(reg export failed)"
    fi
}
dump_registry() {
    export_tree 'HKLM\Software\Classes' /reg:64
    export_tree 'HKLM\Software\Classes' /reg:32
    export_tree 'HKCU\Software\Classes'
}
# The script hosts register their own type library when first run; that is done before the
# registry is looked at.
echo 'WScript.Echo "ready"' >"$work/ready.vbs"
for host in 'C:\windows\system32\cscript.exe' 'C:\windows\syswow64\cscript.exe'; do
    timeout "$hang" "$wine64" "$host" //nologo "$(winpath "$work/ready.vbs")" >/dev/null 2>&1 </dev/null
done
dump_registry >"$work/before.txt"
[ "$(grep -c '^\[HKEY_LOCAL_MACHINE\\Software\\Classes\]$' "$work/before.txt")" -eq 2 ] ||
    fail "the registry dump holds both views' classes"

# run_cmd FOLDER SCRIPT [LOG]: one of the folder's scripts, run in the folder by the 64-bit
# command prompt; its output goes to LOG (SCRIPT.out by default).
run_cmd() {
    local folder=$1 name=$2 out=$work/${3:-$2}.out
    (cd "$folder" && timeout "$hang" "$wine64" cmd /c "$name") >"$out" 2>&1 </dev/null
    local status=$?
    tr -d '\r' <"$out"
    return $status
}
# unchanged NAME REFERENCE: the registry now is the reference dump.
unchanged() {
    dump_registry >"$work/$1.txt"
    diff "$work/$2.txt" "$work/$1.txt" >"$work/$1.diff" ||
        { fail "$1 changed the registry"; head -n 20 "$work/$1.diff"; }
}

# A broken 64-bit DLL over no registration: register.cmd fails and leaves nothing behind, the
# 32-bit server that it registered first included.
run_cmd "$broken64" register.cmd register-broken64 && fail "register.cmd with a broken x64 DLL succeeded"
grep -q '^Registering the 64-bit server x64\\orvane.dll failed' "$work/register-broken64.out" ||
    fail "register.cmd does not say the 64-bit server failed"
unchanged register-broken64 before

run_cmd "$dir" register.cmd || fail "register.cmd ended with an error"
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
# The loader's trace says which zlib1.dll the load used: the one shipped beside the DLL.
use() {
    local arch=$1 host=$2 folder=x64
    [ "$arch" = x86 ] && folder=x86
    WINEDEBUG=+loaddll timeout "$hang" "$wine64" "$host" //nologo "$(winpath "$work/use.vbs")" \
        "$(winpath "$png")" >"$work/use-$arch.out" 2>"$work/use-$arch.loaddll" </dev/null
    tr -d '\r' <"$work/use-$arch.out" | sed "s/^/$arch: /"
    tr -d '\r' <"$work/use-$arch.out" | grep -qx "arch $arch" || fail "the script ran as $arch"
    tr -d '\r' <"$work/use-$arch.out" | grep -qx "loaded 0 $size" ||
        fail "the $arch script host did not load the file through the server"
    local shipped
    shipped=$(cpath "$dir/$folder/zlib1.dll" | sed 's/\\/\\\\/g')
    grep -aF "Loaded L\"$shipped\" at " "$work/use-$arch.loaddll" | grep -q ': native' ||
        fail "the $arch load did not use the shipped $folder\\zlib1.dll"
}
use AMD64 'C:\windows\system32\cscript.exe'
use x86 'C:\windows\syswow64\cscript.exe'
dump_registry >"$work/registered.txt"

# Over that registration, every failed attempt leaves both views and the user's classes as they
# were, and the class still works from both architectures.
run_cmd "$broken64" register.cmd register-over64 && fail "register.cmd over a registration with a broken x64 DLL succeeded"
unchanged register-over64 registered
run_cmd "$broken32" register.cmd register-over32 && fail "register.cmd over a registration with a broken x86 DLL succeeded"
grep -q '^Registering the 32-bit server x86\\orvane.dll failed' "$work/register-over32.out" ||
    fail "register.cmd does not say the 32-bit server failed"
unchanged register-over32 registered
run_cmd "$broken64" unregister.cmd unregister-broken64 && fail "unregister.cmd with a broken x64 DLL succeeded"
unchanged unregister-broken64 registered

# A copy of either DLL without its zlib1.dll is refused, with a message naming the file.
mkdir -p "$drive/no zlib (copy)/x86" "$drive/no zlib (copy)/x64"
for arch in x86 x64; do
    cp "$unpacked/$arch/orvane.dll" "$drive/no zlib (copy)/$arch/"
    tool='C:\windows\system32\regsvr32.exe'
    [ "$arch" = x86 ] && tool='C:\windows\syswow64\regsvr32.exe'
    timeout "$hang" "$wine64" "$tool" /s "$(cpath "$drive/no zlib (copy)/$arch/orvane.dll")" >"$work/nozlib-$arch.out" 2>&1 &&
        fail "the $arch DLL without zlib1.dll was registered"
    tr -d '\r' <"$work/nozlib-$arch.out" | grep -qF "$(cpath "$drive/no zlib (copy)/$arch/zlib1.dll")" ||
        { fail "the $arch refusal does not name the missing zlib1.dll"; cat "$work/nozlib-$arch.out"; }
    unchanged "nozlib-$arch" registered
done
use AMD64 'C:\windows\system32\cscript.exe'
use x86 'C:\windows\syswow64\cscript.exe'

# The README's examples without events, as written, through each architecture's script host.
example() {
    tr -d '\r' <"$unpacked/README-windows.txt" | TITLE=$1 awk '$0 == ENVIRON["TITLE"] { on = 1; next }
        on && /^    / { code = 1; sub(/^    /, ""); print; next }
        on && /^$/ { if (code) print; next }
        on && code { exit }'
}
example "VBScript without events" >"$work/picture.vbs"
example "JScript without events" >"$work/picture.js"
for script in picture.vbs picture.js; do
    [ -s "$work/$script" ] || fail "no $script in README-windows.txt"
    for host in 'AMD64 C:\windows\system32\cscript.exe' 'x86 C:\windows\syswow64\cscript.exe'; do
        arch=${host%% *}
        timeout "$hang" "$wine64" "${host#* }" //nologo "$(winpath "$work/$script")" "$(winpath "$png")" \
            >"$work/$script-$arch.out" 2>&1 </dev/null
        tr -d '\r' <"$work/$script-$arch.out" | sed "s/^/$script $arch: /"
        tr -d '\r' <"$work/$script-$arch.out" | grep -q "^${size/x/ x }, 8 bits" ||
            fail "README's $script through the $arch host"
    done
done

# The README's C++ example, as written, built with each mingw-w64 against include\orvane.h and
# run; it loads C:\images\picture.png.
example "C++ (mingw-w64 or Visual C++, with include\orvane.h)" >"$work/picture.cpp"
mkdir -p "$drive/images"
cp "$png" "$drive/images/picture.png"
for build in i686:x86 x86_64:AMD64; do
    triplet=${build%%:*}-w64-mingw32 arch=${build#*:}
    if ! "$triplet-g++" -Wall -Werror -I "$unpacked/include" "$work/picture.cpp" \
        -o "$work/picture-$arch.exe" -lole32 -loleaut32 -static >"$work/picture-$arch.build" 2>&1; then
        fail "README's C++ example does not build with $triplet-g++"
        cat "$work/picture-$arch.build"
        continue
    fi
    timeout "$hang" "$wine64" "$(winpath "$work/picture-$arch.exe")" >"$work/picture-$arch.out" 2>&1 </dev/null
    status=$?
    tr -d '\r' <"$work/picture-$arch.out" | sed "s/^/picture.cpp $arch: /"
    tr -d '\r' <"$work/picture-$arch.out" | grep -qx "hr 0x00000000, result 0, ${size/x/ x }" ||
        fail "README's C++ example as a $arch program (exit status $status)"
done

# Each architecture's type library, read by a program of that architecture, lays out PNGCHUNK as
# that architecture's compiler does from include\orvane.h (16 bytes on x86, 32 on x64).
for build in i686:x86:16 x86_64:x64:32; do
    IFS=: read -r triplet folder bytes <<<"$build"
    if ! "$triplet-w64-mingw32-g++" -Wall -Werror -I "$unpacked/include" \
        "$here/tlb_layout.cpp" -o "$work/tlb_layout-$folder.exe" -loleaut32 -lole32 \
        -static >"$work/tlb_layout-$folder.build" 2>&1; then
        fail "the type library reader does not build with $triplet-w64-mingw32-g++"
        cat "$work/tlb_layout-$folder.build"
        continue
    fi
    timeout "$hang" "$wine64" "$(winpath "$work/tlb_layout-$folder.exe")" \
        "$(winpath "$unpacked/$folder/orvane.tlb")" >"$work/tlb_layout-$folder.out" 2>&1 </dev/null
    status=$?
    tr -d '\r' <"$work/tlb_layout-$folder.out" | sed "s|^|$folder/orvane.tlb: |"
    [ "$status" -eq 0 ] && grep -q "^PNGCHUNK $bytes bytes" "$work/tlb_layout-$folder.out" ||
        fail "$folder\\orvane.tlb does not lay out PNGCHUNK as a $folder program does"
done

# One architecture's server unregistered leaves the other's working, type library included.
regsvr32_x86() {
    timeout "$hang" "$wine64" 'C:\windows\syswow64\regsvr32.exe' /s "$@" >"$work/regsvr32.out" 2>&1
}
regsvr32_x86 /u "$(cpath "$dir/x86/orvane.dll")" || fail "regsvr32 /u of the 32-bit server"
use AMD64 'C:\windows\system32\cscript.exe'
server_in 32 | grep -q orvane.dll && fail "the 32-bit view still has the class"
regsvr32_x86 "$(cpath "$dir/x86/orvane.dll")" || fail "regsvr32 of the 32-bit server again"

run_cmd "$dir" unregister.cmd || fail "unregister.cmd ended with an error"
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
