#!/usr/bin/env bash
# flow_screenshots.sh BUILD_DIR: photographs the program in the middle of a download and
# with its closing message into BUILD_DIR/screenshots/download-running.png and
# download-finished.png. Runs inside scripts/with-wine.sh; the flow driver runs the main
# download and holds still at both moments.
set -euo pipefail

build=$(realpath "$1")
out="$build/screenshots"
driver_exe="$build/tests/flow/flow_test.exe"
names=(download-running download-finished)
[ -x "$driver_exe" ] || { echo "flow_screenshots.sh: $driver_exe is missing" >&2; exit 1; }
[ -n "${DISPLAY:-}" ] && [ -n "${WINE:-}" ] || { echo "flow_screenshots.sh: run it inside scripts/with-wine.sh" >&2; exit 1; }

mkdir -p "$out"
for name in "${names[@]}"; do rm -f "$out/$name.png" "$out/$name.rect" "$out/$name.done"; done
log="$out/flow-driver.log"
SWFDL_SHOT_DIR="$out" timeout 120 "$WINE" "$driver_exe" \
    --gtest_filter='DownloadRoad.PlayerLinkDownloadsWithProgressIntoTheNamedFileThenTheWindowIsIdle' \
    >"$log" 2>&1 &
driver=$!

for name in "${names[@]}"; do
    for _ in $(seq 1 600); do
        [ -f "$out/$name.rect" ] && break
        kill -0 "$driver" 2>/dev/null || break
        sleep 0.05
    done
    if [ ! -f "$out/$name.rect" ]; then
        echo "flow_screenshots.sh: no $name moment came; driver log:" >&2
        iconv -f GBK -t UTF-8 "$log" >&2 || true
        wait "$driver" || true
        exit 1
    fi
    read -r left top width height <"$out/$name.rect"
    import -display "$DISPLAY" -window root "$out/flow-screen.png"
    convert "$out/flow-screen.png" -crop "${width}x${height}+${left}+${top}" +repage "$out/$name.png"
    touch "$out/$name.done"
done

status=0
wait "$driver" || status=$?
rm -f "$out/flow-screen.png"
for name in "${names[@]}"; do rm -f "$out/$name.rect" "$out/$name.done"; done
if [ "$status" -ne 0 ]; then
    iconv -f GBK -t UTF-8 "$log" >&2 || true
    exit "$status"
fi
echo "screenshots: $out/download-running.png $out/download-finished.png"
