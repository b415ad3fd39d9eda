#!/usr/bin/env bash
# screenshot.sh BUILD_DIR: photographs the window of BUILD_DIR's swfdl.exe, as started and
# in use, into BUILD_DIR/screenshots/window.png and window-in-use.png. Runs inside
# scripts/with-wine.sh; the driver test starts the program and holds it still.
set -euo pipefail

build=$(realpath "$1")
rm -rf "$build/screenshots" # the pictures of this run only
exec "$(dirname "$0")/../support/screenshots.sh" "$build/screenshots" \
    "$build/tests/ui/ui_program_test.exe" 'Screenshot.*' window window-in-use
