#!/usr/bin/env bash
# bench/window_https.sh [MIB]: the Windows program under Wine fetches the same file (256 MiB
# unless MIB says otherwise) from a private nginx on localhost over https and over http, in
# the real window from the start click to the closing message, and prints both wall times
# and whether each file is byte-identical to the served one. Builds the win64 preset first.
set -euo pipefail

mib=${1:-256}
repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"
cmake --preset win64 >/dev/null
cmake --build --preset win64 -j2 --target swfdl flow_tls_test add_root_certificate >/dev/null
flow=build/win64/tests/flow
SWFDL_TLS_BIG_MIB=$mib scripts/with-wine.sh build/wine-bench \
    bash tests/flow/tls_flow.sh "$flow/flow_tls_test.exe" "$flow/add_root_certificate.exe" \
    --gtest_also_run_disabled_tests --gtest_filter='*BenchHttpsAgainstHttp' |
    iconv -f GBK -t UTF-8 | grep -E '^window |FAILED|Failure' 
