#!/usr/bin/env bash
# screenshots.sh OUT_DIR DRIVER_EXE GTEST_FILTER NAME...: runs the driver tests that match the
# filter and photographs each moment they hold still for, in the order named. For a moment
# the driver writes OUT_DIR/NAME.rect (left top width height on the screen) and waits for
# NAME.done; the picture goes to OUT_DIR/NAME.png. Runs inside scripts/with-wine.sh. Fails,
# with the driver's log, when a moment never comes or the driver fails.
set -euo pipefail

out=$1
driver_exe=$2
filter=$3
shift 3
names=("$@")
[ -x "$driver_exe" ] || { echo "screenshots.sh: $driver_exe is missing" >&2; exit 1; }
[ -n "${DISPLAY:-}" ] && [ -n "${WINE:-}" ] || { echo "screenshots.sh: run it inside scripts/with-wine.sh" >&2; exit 1; }

mkdir -p "$out"
log="$out/$(basename "$driver_exe" .exe).log"
screen="$out/screen-$$.png"
clean() {
    rm -f "$screen"
    for name in "${names[@]}"; do rm -f "$out/$name.rect" "$out/$name.done"; done
}
clean
for name in "${names[@]}"; do rm -f "$out/$name.png"; done

SWFDL_SHOT_DIR="$out" timeout 120 "$WINE" "$driver_exe" --gtest_filter="$filter" >"$log" 2>&1 &
driver=$!

for name in "${names[@]}"; do
    for _ in $(seq 1 600); do
        [ -f "$out/$name.rect" ] && break
        kill -0 "$driver" 2>/dev/null || break
        sleep 0.05
    done
    if [ ! -f "$out/$name.rect" ]; then
        echo "screenshots.sh: no $name moment came; driver log:" >&2
        iconv -f GBK -t UTF-8 "$log" >&2 || true
        wait "$driver" || true
        clean
        exit 1
    fi
    read -r left top width height <"$out/$name.rect"
    import -display "$DISPLAY" -window root "$screen"
    convert "$screen" -crop "${width}x${height}+${left}+${top}" +repage "$out/$name.png"
    touch "$out/$name.done"
done

status=0
wait "$driver" || status=$?
clean
if [ "$status" -ne 0 ]; then
    iconv -f GBK -t UTF-8 "$log" >&2 || true
    exit "$status"
fi
pictures=()
for name in "${names[@]}"; do pictures+=("$out/$name.png"); done
echo "screenshots: ${pictures[*]}"
