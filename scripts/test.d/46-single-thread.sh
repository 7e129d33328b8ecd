#!/usr/bin/env bash
# The native suite once more with every load on the caller's thread alone (ORVANE_THREADS=OFF,
# as in the Windows server): the single-thread preset.
set -euo pipefail
source "$(dirname "$0")/../lib.sh"

configure_and_build single-thread
run_ctest single-thread
