#!/usr/bin/env bash
# The Windows tests' way into Wine: one prefix per build (no Mono or Gecko), every wine call under
# a timeout that only a hang reaches, its output to files rather than pipes. ORVANE_WINE_ARCH says the build's architecture:
# win32 (the default) makes a 32-bit prefix, win64 a 64-bit one whose programs (regsvr32, reg,
# cscript) are the 64-bit ones.
#   wine.sh boot PREFIX DLL                      make the prefix and register the DLL
#   wine.sh registry PREFIX DLL IDL              the registry keys after regsvr32, gone after /u
#   wine.sh rollback PREFIX LOGDIR DLL IDL PNG   a failed registration leaves the registry as it was
#   wine.sh run PREFIX LOGDIR NAME PROGRAM ARGS  run a test program
#   wine.sh script PREFIX LOGDIR NAME DIR SCRIPT ARGS   run a script with cscript in DIR
#   wine.sh stop PREFIX                          end the prefix's wineserver
set -u

# Every wine call ends within this many seconds: only a hung call reaches it, however slow or busy
# the machine (a prefix's first start takes minutes on two busy cores).
hang=900

command=$1
export WINEPREFIX=$2
export WINEARCH=${ORVANE_WINE_ARCH:-win32}
# zlib1=n,b: a zlib1.dll loaded by its path is that file, not Wine's own zlib1.dll (which Wine's
# user32 still loads from the system folder).
export WINEDLLOVERRIDES="mscoree,mshtml=;zlib1=n,b"
export WINEDEBUG=-all
shift 2

# The loader of the prefix's own architecture: Debian's `wine` starts the 32-bit builtin programs,
# its wine64 the 64-bit ones.
wine=wine
if [ "$WINEARCH" = win64 ]; then
    wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
fi

winpath() { printf 'Z:%s' "${1//\//\\}"; }

# class_keys IDL: sets lib, iface, events, class (braced, upper case) from the uuid attribute
# ahead of each declaration in the IDL, and keys, the keys that registering writes.
class_keys() {
    local ids
    ids=$(awk '/uuid\(/ { match($0, /uuid\([^)]*\)/); last = substr($0, RSTART + 5, RLENGTH - 6) }
               /^ *library Orvane/ { print "lib", last }
               /^ *interface _cPNG/ { print "iface", last }
               /^ *dispinterface __cPNG/ { print "events", last }
               /^ *coclass cPNG/ { print "class", last }' "$1")
    get() { echo "$ids" | awk -v k="$1" '$1 == k { print toupper($2) }'; }
    lib={$(get lib)} iface={$(get iface)} events={$(get events)} class={$(get class)}
    keys=("HKCR\\CLSID\\$class" "HKCR\\CLSID\\$class\\InprocServer32" "HKCR\\CLSID\\$class\\ProgID"
          "HKCR\\CLSID\\$class\\VersionIndependentProgID" "HKCR\\CLSID\\$class\\TypeLib"
          "HKCR\\Orvane.cPNG\\CLSID" "HKCR\\Orvane.cPNG\\CurVer" "HKCR\\Orvane.cPNG.1\\CLSID"
          "HKCR\\TypeLib\\$lib\\1.0" "HKCR\\Interface\\$iface" "HKCR\\Interface\\$events")
}

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
query() { timeout "$hang" "$wine" reg query "$@" >"$log" 2>&1; }
regsvr32() { timeout "$hang" "$wine" regsvr32 /s "$@" >"$log" 2>&1; }

# dump_registry: the classes of every registry view the prefix has (the 64-bit and the 32-bit view
# of a 64-bit prefix) and the user's own classes, as reg export writes them. A tree that does not
# exist shows as such; an export that fails shows as a failure, never as an earlier file.
dump_registry() {
    local views=("") view
    [ "$WINEARCH" = win64 ] && views=(/reg:64 /reg:32)
    for view in "${views[@]}"; do
        export_tree 'HKLM\Software\Classes' $view
    done
    export_tree 'HKCU\Software\Classes'
}
export_tree() {
    local file="$WINEPREFIX/../export.reg"
    rm -f "$file"
    echo "== $*"
    if ! timeout "$hang" "$wine" reg query "$@" >/dev/null 2>&1; then
        echo "(no such key)"
        return
    fi
    # An export is tried three times: on a busy machine wine's reg tool now and then fails to
    # write a large tree it reads, which says nothing of the registry.
    local attempt
    for attempt in 1 2 3; do
        if timeout "$hang" "$wine" reg export "$1" "$(winpath "$file")" "${@:2}" /y >/dev/null 2>&1 &&
            [ -f "$file" ]; then
            tr -d '\r\0' <"$file"
            return
        fi
        rm -f "$file"
    done
    echo "(reg export failed)"
}
# same REFERENCE NAME WHAT: the registry now is the dump REFERENCE, or WHAT fails.
same() {
    dump_registry >"$logdir/rollback/$2.txt"
    diff "$logdir/rollback/$1.txt" "$logdir/rollback/$2.txt" >"$logdir/rollback/$2.diff" ||
        { fail "$3"; head -n 20 "$logdir/rollback/$2.diff"; }
}

case "$command" in
boot)
    dll=$1
    log="$WINEPREFIX/../regsvr32.log"
    mkdir -p "$WINEPREFIX"
    # One server for the prefix's whole life, ended by `stop`: a server that ends on its own a few
    # seconds after the last program can race the start of the next one, which then fails to
    # start ("ShellExecuteEx failed") or writes to a server that is going away, on a busy machine.
    # A server the prefix still has (of a run that was stopped before its end) is ended and waited
    # for first, so that none is still going away.
    timeout "$hang" wineserver -k >/dev/null 2>&1
    timeout "$hang" wineserver -w
    # The server stays after this script: it holds none of its output, so nothing waits on it.
    timeout "$hang" wineserver -p </dev/null >/dev/null 2>&1
    timeout "$hang" wineboot -i >"$WINEPREFIX/../wineboot.log" 2>&1 || {
        echo "wineboot failed"; cat "$WINEPREFIX/../wineboot.log"; exit 1; }
    regsvr32 "$(winpath "$dll")" || { echo "regsvr32 failed"; cat "$log"; exit 1; }
    echo "prefix ready ($WINEARCH), $(basename "$dll") registered"
    ;;
registry)
    dll=$1
    class_keys "$2"
    log="$WINEPREFIX/../registry.log"
    for key in "${keys[@]}"; do
        query "$key" || fail "missing after regsvr32: $key"
    done
    query "HKCR\\CLSID\\$class\\InprocServer32" /v ThreadingModel && grep -q Apartment "$log" ||
        fail "ThreadingModel Apartment"
    query "HKCR\\CLSID\\$class\\InprocServer32" /ve && grep -qF "$(winpath "$dll")" "$log" ||
        fail "InprocServer32 names the DLL"
    query "HKCR\\Orvane.cPNG\\CurVer" /ve && grep -q "Orvane.cPNG.1" "$log" || fail "CurVer"
    query "HKCR\\CLSID\\$class\\ProgID" /ve && grep -q "Orvane.cPNG.1" "$log" || fail "ProgID"
    platform=${WINEARCH}
    query "HKCR\\TypeLib\\$lib\\1.0\\0\\$platform" /ve && grep -qF "$(winpath "$dll")" "$log" ||
        fail "the type library is registered for $platform"
    if [ "$WINEARCH" = win64 ]; then
        # The 64-bit regsvr32 writes the 64-bit view; the 32-bit view has no such class.
        query "HKCR\\CLSID\\$class" /reg:64 || fail "the class in the 64-bit view"
        query "HKCR\\CLSID\\$class" /reg:32 && fail "the class in the 32-bit view"
    fi
    timeout "$hang" "$wine" regsvr32 /u /s "$(winpath "$dll")" >"$log" 2>&1 || fail "regsvr32 /u"
    for key in "${keys[@]}"; do
        query "$key" && fail "left after regsvr32 /u: $key"
    done
    regsvr32 "$(winpath "$dll")" || fail "registering again"
    echo "registry: $failures failed checks"
    [ "$failures" -eq 0 ]
    ;;
rollback)
    logdir=$1 dll=$2 png=$4
    class_keys "$3"
    mkdir -p "$logdir/rollback"
    log="$logdir/rollback/reg.log"
    # A copy whose type library cannot be found: the class keys are written, then the type
    # library's registration fails.
    bad="$logdir/rollback/orvane.dll"
    perl -pe 's/T\0Y\0P\0E\0L\0I\0B\0/T\0Y\0P\0E\0L\0I\0X\0/g' "$dll" >"$bad"
    cmp -s "$dll" "$bad" && fail "the copy's type library resource was not renamed"
    zlib=$(dirname "$dll")/zlib1.dll
    cp "$zlib" "$logdir/rollback/"
    # Copies whose zlib1.dll cannot serve: none beside it, one cut short, one without inflateEnd.
    # Each is refused before a key is written, with a message that names the file.
    companions=(none cut lacking)
    for c in "${companions[@]}"; do
        mkdir -p "$logdir/rollback/$c"
        cp "$dll" "$logdir/rollback/$c/orvane.dll"
    done
    rm -f "$logdir/rollback/none/zlib1.dll"
    head -c 4096 "$zlib" >"$logdir/rollback/cut/zlib1.dll"
    perl -pe 's/inflateEnd\0/inflateEnX\0/g' "$zlib" >"$logdir/rollback/lacking/zlib1.dll"
    cmp -s "$zlib" "$logdir/rollback/lacking/zlib1.dll" && fail "inflateEnd was not renamed"
    # An object of the class made by name, its file loaded, its width read.
    cat >"$logdir/rollback/create.vbs" <<VBS
Set o = CreateObject("Orvane.cPNG")
WScript.Echo "loaded " & o.LoadFile(WScript.Arguments(0)) & " width " & o.Width
VBS
    create() {
        timeout "$hang" "$wine" cscript //nologo "$(winpath "$logdir/rollback/create.vbs")" \
            "$(winpath "$png")" >"$log" 2>&1 </dev/null
        tr -d '\r' <"$log" | grep -q '^loaded 0 width [1-9]'
    }

    # The script host registers its own type library when first run: that is done before the
    # registry is first looked at.
    create || { fail "the class works before the failed registrations"; cat "$log"; }

    # Over a working registration: the failed attempt changes nothing in any view nor in the
    # user's classes, and the class still works.
    dump_registry >"$logdir/rollback/before.txt"
    grep -qiF "$class" "$logdir/rollback/before.txt" || fail "the registry dump holds the class"
    regsvr32 "$(winpath "$bad")" && fail "registering the broken copy succeeded"
    same before after "the failed registration changed the registry"
    create || { fail "the class does not work after the failed registration"; cat "$log"; }
    for c in "${companions[@]}"; do
        regsvr32 "$(winpath "$logdir/rollback/$c/orvane.dll")" &&
            fail "registering the copy with zlib1.dll $c succeeded"
        cp "$log" "$logdir/rollback/$c.log"
        tr -d '\r' <"$log" | grep -qF "$(winpath "$logdir/rollback/$c/zlib1.dll")" ||
            { fail "the refusal with zlib1.dll $c names the file"; cat "$log"; }
        same before "after-$c" "the refused registration with zlib1.dll $c changed the registry"
        create || { fail "the class does not work after the copy with zlib1.dll $c"; cat "$log"; }
    done

    # Over no registration: the failed attempt leaves none of its keys behind.
    timeout "$hang" "$wine" regsvr32 /u /s "$(winpath "$dll")" >"$log" 2>&1 || fail "regsvr32 /u"
    dump_registry >"$logdir/rollback/clean.txt"
    grep -qiF "$class" "$logdir/rollback/clean.txt" && fail "the class is left after regsvr32 /u"
    regsvr32 "$(winpath "$bad")" && fail "registering the broken copy succeeded"
    same clean clean-after "the failed registration left keys behind"
    for key in "${keys[@]}"; do
        query "$key" && fail "left by the failed registration: $key"
    done

    regsvr32 "$(winpath "$dll")" || fail "registering the working copy again"
    create || fail "the class works once registered again"
    echo "rollback: $failures failed checks"
    [ "$failures" -eq 0 ]
    ;;
run)
    logdir=$1 name=$2
    shift 2
    mkdir -p "$logdir"
    timeout "$hang" "$wine" "$@" >"$logdir/$name.out" 2>"$logdir/$name.err" </dev/null
    status=$?
    cat "$logdir/$name.out"
    if [ "$status" -ne 0 ]; then
        # What Wine itself said (a program that never started writes nothing to its output).
        echo "exit status $status; its standard error:"
        tail -n 40 "$logdir/$name.err"
    fi
    exit "$status"
    ;;
script)
    logdir=$1 name=$2 dir=$3 script=$4
    shift 4
    mkdir -p "$logdir"
    args=()
    for a in "$@"; do args+=("$(winpath "$a")"); done
    cd "$dir" || exit 1
    timeout "$hang" "$wine" cscript //nologo "$(winpath "$script")" "${args[@]}" \
        >"$logdir/$name.out" 2>"$logdir/$name.err" </dev/null
    status=$?
    cat "$logdir/$name.out"
    tr -d '\r' <"$logdir/$name.out" | grep -q '^done 0$' || { echo "the script did not finish cleanly"; exit 1; }
    exit "$status"
    ;;
stop)
    # Ended, and gone (its registry saved) before the next use of the prefix starts one.
    timeout "$hang" wineserver -k >/dev/null 2>&1
    timeout "$hang" wineserver -w
    exit 0
    ;;
*)
    echo "unknown command $command"
    exit 2
    ;;
esac
