#!/usr/bin/env bash
# Soak under faults: builds the command-line tool and the soak driver, then runs many
# downloads of random sizes over random connection counts, each against a scripted server
# that injects random faults (resets and early closes mid-body, stalls, short writes,
# refused connections, 5xx on range requests, ranges from the wrong position, Range
# ignored, slow trickles). Not a test: it takes minutes and prints figures.
#
#   scripts/soak.sh [--asan] [--seed N] [--downloads N] [--max-size BYTES] [--jobs N]
#                   [--bound SECONDS]
#
# Defaults: seed from the clock (printed), 200 downloads of 0 B to 64 MiB, 2 at a time,
# 120 s bound per download. --asan uses the AddressSanitizer/UBSan build. Exits 1 when any
# download broke the rules (wrong bytes reported complete, a failure without the partial
# file named, a crash, or a run past the bound); the tool's output for each is kept under
# build/soak/.
set -euo pipefail
cd "$(dirname "$0")/.."

preset=native
arguments=()
seed=
while (($#)); do
    case $1 in
    --asan) preset=native-asan ;;
    --seed) seed=$2; shift ;;
    *) arguments+=("$1") ;;
    esac
    shift
done
seed=${seed:-$(date +%s)}

cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j2 --target swfdl swfdl_soak >/dev/null

work=build/soak/$preset
rm -rf "$work"
echo "soak: $preset build, seed $seed"
exec "build/$preset/tests/soak/swfdl_soak" --tool "build/$preset/bin/swfdl" --seed "$seed" \
    --work "$work" "${arguments[@]}"
