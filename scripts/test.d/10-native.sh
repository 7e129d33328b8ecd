#!/usr/bin/env bash
# The native suite twice: the release preset, and the sanitize preset (AddressSanitizer and
# UndefinedBehaviorSanitizer, where the first report stops the program).
set -euo pipefail
source "$(dirname "$0")/../lib.sh"

configure_and_build release
run_ctest release

configure_and_build sanitize
run_ctest sanitize
