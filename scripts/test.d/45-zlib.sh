#!/usr/bin/env bash
# The native suite once more with zlib as the inflater (the default where ISA-L is absent, and
# the streaming form of zlib's inflate): one Release build.
set -euo pipefail
source "$(dirname "$0")/../lib.sh"

werror=OFF
if [ "${CI:-}" = "true" ]; then werror=ON; fi

configure_and_build "$ORVANE_ROOT/build/zlib" -DCMAKE_BUILD_TYPE=Release \
    -DORVANE_WERROR=$werror -DORVANE_INFLATER=zlib
run_ctest "$ORVANE_ROOT/build/zlib" zlib
