#!/usr/bin/env bash
# Kill soak of resuming: builds the command-line tool and its kill test, then kills the tool
# with SIGKILL at many random moments (in the transfer, while the first reply is awaited,
# right after a record is put in place) and continues with -c until the download is done.
# Fails when the result is not byte-identical, when anything but the video is left in the
# folder, or when a kill threw away more than about a second of transfer. Not a test: it
# takes minutes.
#
#   scripts/kill_resume.sh [--asan] [KILLS]       (default 200 kills)
set -euo pipefail
cd "$(dirname "$0")/.."

preset=native
if [[ ${1:-} == --asan ]]; then
    preset=native-asan
    shift
fi
kills=${1:-200}

cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j2 --target swfdl resume_kill_test >/dev/null
echo "kill soak: $preset build, $kills kills"
SWFDL_KILL_ROUNDS=$kills exec "build/$preset/tests/cli/resume_kill_test" \
    --gtest_filter='ResumeAfterKill.EveryKill*'
