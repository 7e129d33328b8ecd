#!/usr/bin/env bash
# Every test: installs what is missing, builds and runs each step of scripts/test.d in order.
# Usage: scripts/test.sh [STEP...]   (steps by name, e.g. native; all of them by default)
set -euo pipefail
source "$(dirname "$0")/lib.sh"

mkdir -p "$ORVANE_ROOT/build"
export ORVANE_TOTALS="$ORVANE_ROOT/build/test-totals"
: >"$ORVANE_TOTALS"

ensure_build_packages

steps=()
if [ "$#" -gt 0 ]; then
    for name in "$@"; do steps+=("$(ls "$ORVANE_ROOT"/scripts/test.d/*-"$name".sh)"); done
else
    steps=("$ORVANE_ROOT"/scripts/test.d/*.sh)
fi

status=0
for step in "${steps[@]}"; do
    echo "== step $(basename "$step" .sh)"
    recorded="$(wc -l <"$ORVANE_TOTALS")"
    if ! bash "$step"; then
        echo "== step $(basename "$step" .sh) FAILED"
        status=1
        # A step that failed before it counted anything (a build that broke) still has its line.
        if [ "$(wc -l <"$ORVANE_TOTALS")" -eq "$recorded" ]; then
            echo "$(basename "$step" .sh | sed 's/^[0-9]*-//') 0 1 0" >>"$ORVANE_TOTALS"
        fi
    fi
done

echo "== summary"
passed=0
failed=0
skipped=0
while read -r name p f k reason; do
    if [ -n "$reason" ]; then
        printf '   %-20s skipped: %s\n' "$name" "$reason"
        continue
    fi
    printf '   %-20s %6d passed, %d failed, %d skipped\n' "$name" "$p" "$f" "$k"
    passed=$((passed + p))
    failed=$((failed + f))
    skipped=$((skipped + k))
done <"$ORVANE_TOTALS"
if [ "$status" -ne 0 ] && [ "$failed" -eq 0 ]; then failed=1; fi
echo "tests: $passed passed, $failed failed, $skipped skipped"
exit "$status"
