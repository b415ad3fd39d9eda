#!/usr/bin/env bash
# Power-cut soak of resuming: builds the command-line tool, its interposed file layer and
# the power-cut test, then cuts the power (as the layer models it: every write not flushed
# and every rename whose folder was not flushed may be lost) at many random moments (in the
# first reply, mid-body, right after a rename or a flush, so right after a record is put in
# place and during the final rename) and continues with -c. With the tool's own record
# period and a server at about 4 MiB/s. Prints the cuts, the outcomes and the most data
# fetched again after a cut; fails on any wrong file with exit 0. Not a test: it takes
# about a second per cut.
#
#   scripts/power_cut.sh [--asan] [CUTS]       (default 1000 cuts)
set -euo pipefail
cd "$(dirname "$0")/.."

preset=native
if [[ ${1:-} == --asan ]]; then
    preset=native-asan
    shift
fi
cuts=${1:-1000}

cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j2 --target swfdl power_cut_layer power_cut_test >/dev/null
echo "power-cut soak: $preset build, $cuts cuts"
SWFDL_POWER_CUTS=$cuts SWFDL_POWER_CUT_REAL_TIMING=1 exec "build/$preset/tests/cli/power_cut_test" \
    --gtest_filter='PowerCut.*'
