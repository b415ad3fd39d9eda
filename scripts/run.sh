#!/usr/bin/env bash
# The main job: builds the Windows program and opens its window under Wine.
# With a display ($DISPLAY) the window appears there; without one it runs on a private
# virtual screen, a screenshot is saved, and the window is closed after a few seconds.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset win64 >/dev/null
cmake --build --preset win64 -j2

exe=build/win64/bin/swfdl.exe
if [ -n "${DISPLAY:-}" ]; then
    export WINEPREFIX=${WINEPREFIX:-$PWD/build/wine-run/prefix} LANG=zh_CN.UTF-8 WINEDEBUG=-all
    exec /usr/lib/wine/wine64 "$exe" "$@"
fi
scripts/with-wine.sh build/wine tests/ui/screenshot.sh build/win64
