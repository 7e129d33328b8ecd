#!/usr/bin/env bash
# The native suite once more with zlib as the inflater (the default where ISA-L is absent, read
# through zlib's streaming inflate): the zlib preset.
set -euo pipefail
source "$(dirname "$0")/../lib.sh"

configure_and_build zlib
run_ctest zlib
