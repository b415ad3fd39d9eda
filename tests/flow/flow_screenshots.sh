#!/usr/bin/env bash
# flow_screenshots.sh BUILD_DIR: photographs the program in the middle of a download and
# with its closing message into BUILD_DIR/screenshots/download-running.png and
# download-finished.png. Runs inside scripts/with-wine.sh; the flow driver runs the main
# download and holds still at both moments.
set -euo pipefail

build=$(realpath "$1")
exec "$(dirname "$0")/../support/screenshots.sh" "$build/screenshots" \
    "$build/tests/flow/flow_test.exe" \
    'DownloadRoad.PlayerLinkDownloadsWithProgressIntoTheNamedFileThenTheWindowIsIdle' \
    download-running download-finished
