#!/usr/bin/env bash
# The native suite once more with the optional libdeflate inflater: one Release build.
set -euo pipefail
source "$(dirname "$0")/../lib.sh"

ensure_packages libdeflate-dev pkg-config

werror=OFF
if [ "${CI:-}" = "true" ]; then werror=ON; fi

configure_and_build "$ORVANE_ROOT/build/libdeflate" -DCMAKE_BUILD_TYPE=Release \
    -DORVANE_WERROR=$werror -DORVANE_INFLATER=libdeflate
run_ctest "$ORVANE_ROOT/build/libdeflate" libdeflate
