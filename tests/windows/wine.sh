#!/usr/bin/env bash
# The Windows tests' way into Wine: one prefix per build (32-bit, no Mono or Gecko), every wine
# call under a timeout, its output to files rather than pipes.
#   wine.sh boot PREFIX DLL                      make the prefix and register the DLL
#   wine.sh registry PREFIX DLL IDL              the registry keys after regsvr32, gone after /u
#   wine.sh run PREFIX LOGDIR NAME PROGRAM ARGS  run a test program
#   wine.sh script PREFIX LOGDIR NAME DIR SCRIPT ARGS   run a script with cscript in DIR
#   wine.sh stop PREFIX                          end the prefix's wineserver
set -u

command=$1
export WINEPREFIX=$2
export WINEARCH=win32
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEDEBUG=-all
shift 2

winpath() { printf 'Z:%s' "${1//\//\\}"; }

case "$command" in
boot)
    dll=$1
    mkdir -p "$WINEPREFIX"
    timeout 180 wineboot -i >"$WINEPREFIX/../wineboot.log" 2>&1 || {
        echo "wineboot failed"; cat "$WINEPREFIX/../wineboot.log"; exit 1; }
    timeout 60 wine regsvr32 /s "$(winpath "$dll")" >"$WINEPREFIX/../regsvr32.log" 2>&1 || {
        echo "regsvr32 failed"; cat "$WINEPREFIX/../regsvr32.log"; exit 1; }
    echo "prefix ready, $(basename "$dll") registered"
    ;;
registry)
    dll=$1 idl=$2
    # The identifiers, each from the uuid attribute ahead of its declaration in the IDL.
    ids=$(awk '/uuid\(/ { match($0, /uuid\([^)]*\)/); last = substr($0, RSTART + 5, RLENGTH - 6) }
               /^ *library Orvane/ { print "lib", last }
               /^ *interface _cPNG/ { print "iface", last }
               /^ *dispinterface __cPNG/ { print "events", last }
               /^ *coclass cPNG/ { print "class", last }' "$idl")
    get() { echo "$ids" | awk -v k="$1" '$1 == k { print toupper($2) }'; }
    lib={$(get lib)} iface={$(get iface)} events={$(get events)} class={$(get class)}
    keys=("HKCR\\CLSID\\$class" "HKCR\\CLSID\\$class\\InprocServer32" "HKCR\\CLSID\\$class\\ProgID"
          "HKCR\\CLSID\\$class\\VersionIndependentProgID" "HKCR\\CLSID\\$class\\TypeLib"
          "HKCR\\Orvane.cPNG\\CLSID" "HKCR\\Orvane.cPNG\\CurVer" "HKCR\\Orvane.cPNG.1\\CLSID"
          "HKCR\\TypeLib\\$lib\\1.0" "HKCR\\Interface\\$iface" "HKCR\\Interface\\$events")
    log="$WINEPREFIX/../registry.log"
    failures=0
    query() { timeout 60 wine reg query "$@" >"$log" 2>&1; }
    fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
    for key in "${keys[@]}"; do
        query "$key" || fail "missing after regsvr32: $key"
    done
    query "HKCR\\CLSID\\$class\\InprocServer32" /v ThreadingModel && grep -q Apartment "$log" ||
        fail "ThreadingModel Apartment"
    query "HKCR\\CLSID\\$class\\InprocServer32" /ve && grep -qF "$(winpath "$dll")" "$log" ||
        fail "InprocServer32 names the DLL"
    query "HKCR\\Orvane.cPNG\\CurVer" /ve && grep -q "Orvane.cPNG.1" "$log" || fail "CurVer"
    query "HKCR\\CLSID\\$class\\ProgID" /ve && grep -q "Orvane.cPNG.1" "$log" || fail "ProgID"
    timeout 60 wine regsvr32 /u /s "$(winpath "$dll")" >"$log" 2>&1 || fail "regsvr32 /u"
    for key in "${keys[@]}"; do
        query "$key" && fail "left after regsvr32 /u: $key"
    done
    timeout 60 wine regsvr32 /s "$(winpath "$dll")" >"$log" 2>&1 || fail "registering again"
    echo "registry: $failures failed checks"
    [ "$failures" -eq 0 ]
    ;;
run)
    logdir=$1 name=$2
    shift 2
    mkdir -p "$logdir"
    timeout 300 wine "$@" >"$logdir/$name.out" 2>"$logdir/$name.err" </dev/null
    status=$?
    cat "$logdir/$name.out"
    exit "$status"
    ;;
script)
    logdir=$1 name=$2 dir=$3 script=$4
    shift 4
    mkdir -p "$logdir"
    args=()
    for a in "$@"; do args+=("$(winpath "$a")"); done
    cd "$dir" || exit 1
    timeout 120 wine cscript //nologo "$(winpath "$script")" "${args[@]}" \
        >"$logdir/$name.out" 2>"$logdir/$name.err" </dev/null
    status=$?
    cat "$logdir/$name.out"
    tr -d '\r' <"$logdir/$name.out" | grep -q '^done 0$' || { echo "the script did not finish cleanly"; exit 1; }
    exit "$status"
    ;;
stop)
    timeout 60 wineserver -k >/dev/null 2>&1
    exit 0
    ;;
*)
    echo "unknown command $command"
    exit 2
    ;;
esac
