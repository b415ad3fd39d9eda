#!/usr/bin/env bash
# screenshot.sh BUILD_DIR: photographs the window of BUILD_DIR's swfdl.exe, as started and
# in use, into BUILD_DIR/screenshots/window.png and window-in-use.png. Runs inside
# scripts/with-wine.sh; the driver test starts the program and holds it still.
set -euo pipefail

build=$(realpath "$1")
out="$build/screenshots"
driver_exe="$build/tests/ui/ui_program_test.exe"
[ -x "$driver_exe" ] || { echo "screenshot.sh: $driver_exe is missing" >&2; exit 1; }
[ -n "${DISPLAY:-}" ] && [ -n "${WINE:-}" ] || { echo "screenshot.sh: run it inside scripts/with-wine.sh" >&2; exit 1; }

rm -rf "$out"
mkdir -p "$out"
SWFDL_SHOT_DIR="$out" timeout 120 "$WINE" "$driver_exe" --gtest_filter='Screenshot.*' \
    >"$out/driver.log" 2>&1 &
driver=$!

for name in window window-in-use; do
    for _ in $(seq 1 600); do
        [ -f "$out/$name.rect" ] && break
        kill -0 "$driver" 2>/dev/null || break
        sleep 0.05
    done
    if [ ! -f "$out/$name.rect" ]; then
        echo "screenshot.sh: the window did not show; driver log:" >&2
        iconv -f GBK -t UTF-8 "$out/driver.log" >&2 || true
        wait "$driver" || true
        exit 1
    fi
    read -r left top width height <"$out/$name.rect"
    import -display "$DISPLAY" -window root "$out/screen.png"
    convert "$out/screen.png" -crop "${width}x${height}+${left}+${top}" +repage "$out/$name.png"
    touch "$out/$name.done"
done

status=0
wait "$driver" || status=$?
rm -f "$out/screen.png" "$out"/*.rect "$out"/*.done
if [ "$status" -ne 0 ]; then
    iconv -f GBK -t UTF-8 "$out/driver.log" >&2 || true
    exit "$status"
fi
echo "screenshots: $out/window.png $out/window-in-use.png"
