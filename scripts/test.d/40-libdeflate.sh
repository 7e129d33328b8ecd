#!/usr/bin/env bash
# The native suite once more with the optional libdeflate inflater: the libdeflate preset.
set -euo pipefail
source "$(dirname "$0")/../lib.sh"

ensure_packages libdeflate-dev pkg-config

configure_and_build libdeflate
run_ctest libdeflate
