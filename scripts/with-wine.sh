#!/usr/bin/env bash
# with-wine.sh PREFIX_DIR COMMAND...: runs COMMAND with a private wine64 prefix under a
# private Xvfb display, then stops everything it started. Exit status is COMMAND's.
set -euo pipefail

prefix_dir=$(realpath -m "$1")
shift

export WINEPREFIX="$prefix_dir/prefix" WINEARCH=win64 WINEDEBUG=-all LANG=zh_CN.UTF-8
export WINE=/usr/lib/wine/wine64 WINESERVER=/usr/lib/wine/wineserver
mkdir -p "$prefix_dir"

display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
xvfb_pid=$!

cleanup() {
    "$WINESERVER" -k 2>/dev/null || true
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    rm -f "$display_file"
}
trap cleanup EXIT

for _ in $(seq 1 200); do [ -s "$display_file" ] && break; sleep 0.05; done
[ -s "$display_file" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(cat "$display_file")"

if [ ! -f "$WINEPREFIX/.swfdl-ready" ]; then
    rm -rf "$WINEPREFIX"
    timeout 300 "$WINE" wineboot -i >/dev/null 2>&1
    # Without a window manager, Wine's managed windows wait about 2 s on every hide.
    "$WINE" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
    # A crashing program must end, not sit in the crash dialog.
    "$WINE" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
    # Classic drawing: segmented progress bar and sunken status-bar parts.
    "$WINE" reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\ThemeManager' /v ThemeActive /d 0 /f >/dev/null 2>&1
    cp /usr/share/wine/fonts/marlett.ttf /usr/share/wine/fonts/tahoma*.ttf \
        "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
    "$WINESERVER" -w
    touch "$WINEPREFIX/.swfdl-ready"
fi

# A persistent server, started apart from the test's pipes, keeps each test run fast.
"$WINESERVER" -p
"$WINE" wineboot </dev/null >/dev/null 2>&1

set +e
"$@"
status=$?
set -e
exit $status
