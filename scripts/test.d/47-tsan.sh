#!/usr/bin/env bash
# The native suite under ThreadSanitizer, for the worker thread of large loads: the tsan preset.
set -euo pipefail
source "$(dirname "$0")/../lib.sh"

configure_and_build tsan
run_ctest tsan
