#!/usr/bin/env bash
# The native suite twice: a Release build, and a build under AddressSanitizer and
# UndefinedBehaviorSanitizer where the first report stops the program.
set -euo pipefail
source "$(dirname "$0")/../lib.sh"

werror=OFF
if [ "${CI:-}" = "true" ]; then werror=ON; fi

configure_and_build "$ORVANE_ROOT/build/release" -DCMAKE_BUILD_TYPE=Release -DORVANE_WERROR=$werror
run_ctest "$ORVANE_ROOT/build/release" release

configure_and_build "$ORVANE_ROOT/build/sanitize" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DORVANE_SANITIZE=ON -DORVANE_WERROR=$werror
ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:abort_on_error=1" \
UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
    run_ctest "$ORVANE_ROOT/build/sanitize" sanitize
