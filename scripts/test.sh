#!/usr/bin/env bash
# Installs what is missing, builds every target and the packages, and runs every test.
# Fails when any build or any test fails on any target.
set -uo pipefail
cd "$(dirname "$0")/.."

started=$SECONDS
failures=()

step() {
    local name=$1
    shift
    echo "=== $name"
    local t0=$SECONDS
    if "$@"; then
        echo "=== $name: ok ($((SECONDS - t0)) s)"
    else
        echo "=== $name: FAILED ($((SECONDS - t0)) s)"
        failures+=("$name")
    fi
}

build() {
    local preset=$1
    shift
    cmake --preset "$preset" >/dev/null && cmake --build --preset "$preset" -j2 "$@"
}

# A window test under Wine can miss its moment when the machine is loaded; a test that
# passes on its second run is reported by ctest and does not fail the step.
run_wine_tests() {
    scripts/with-wine.sh build/wine ctest --preset win64 -j2 --repeat until-pass:2 &&
        scripts/with-wine.sh build/wine tests/ui/screenshot.sh build/win64 &&
        scripts/with-wine.sh build/wine tests/flow/flow_screenshots.sh build/win64
}

step "install dependencies" scripts/install-deps.sh || exit 1
step "formatting" scripts/check_format.sh

step "build native" build native
step "test native" ctest --preset native -j2
step "build win64" build win64
step "test win64 under wine" run_wine_tests
# The 32-bit program cannot run here; it must build, warning-free.
step "build win32" build win32 --target swfdl
step "build packages" scripts/package.sh
step "test packages" tests/package/package_test.sh build/packages build/release
step "build native-asan" build native-asan
step "test native-asan" ctest --preset native-asan -j2
step "build native-tsan" build native-tsan
step "test native-tsan" ctest --preset native-tsan -j2
# Each parser's harness on its seed corpus, then a few seconds of fuzzing from it.
step "fuzz harnesses, brief" scripts/fuzz.sh --brief

# The names of failed tests, last, where a short tail of this output still shows them.
failed_tests() {
    local list
    for list in build/*/Testing/Temporary/LastTestsFailed.log; do
        [[ -s $list ]] && sed "s|^|=== failed in ${list%%/Testing/*}: |" "$list"
    done
    return 0
}

failed_tests
echo "=== total time: $((SECONDS - started)) s"
if ((${#failures[@]})); then
    echo "=== failed steps: ${failures[*]}"
    exit 1
fi
echo "=== all steps passed"
