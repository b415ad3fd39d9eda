#!/usr/bin/env bash
# bench/limit_rate.sh: how closely swfdl keeps to --limit-rate. Fetches a 64 MiB file from a
# private nginx on 127.0.0.1 at --limit-rate 8M with -n 1 and with -n 5, stamps each line of
# --progress json as it arrives, and prints per run the average rate and the 5-second
# windows (from the first line after the first second on) furthest below and above the
# limit, in MiB/s and as a share of the limit.
#
#   bash bench/limit_rate.sh [--swfdl PATH] [--rate 8M] [--mib 64] [--keep]
#
# Builds swfdl (preset native, in build/bench-native) unless --swfdl names a binary.
set -euo pipefail

swfdl=
rate=8M
mib=64
keep=0
while (($#)); do
    case "$1" in
    --swfdl) swfdl=$2; shift 2 ;;
    --rate) rate=$2; shift 2 ;;
    --mib) mib=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    -h | --help) sed -n '2,10p' "$0"; exit 0 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
    esac
done

repo=$(cd "$(dirname "$0")/.." && pwd)
source "$repo/scripts/lib/private_nginx.sh"
if [ -z "$swfdl" ]; then
    echo "building swfdl (preset native, build/bench-native)" >&2
    cmake --preset native -B "$repo/build/bench-native" >/dev/null
    cmake --build "$repo/build/bench-native" -j2 --target swfdl >/dev/null
    swfdl="$repo/build/bench-native/bin/swfdl"
fi
nginx_bin=$(command -v nginx || echo /usr/sbin/nginx)

work=$(mktemp -d /tmp/swfdl-limit-rate.XXXXXX)
nginx_pid=
trap cleanup EXIT
mkdir -p "$work/www" "$work/out" "$work/nginx"
head -c $((mib << 20)) /dev/urandom >"$work/www/file.bin"
sha=$(sha256sum "$work/www/file.bin" | cut -d' ' -f1)

port=$(free_port)
{
    nginx_conf_head 64
    cat <<CONF
    server {
        listen 127.0.0.1:$port;
        location / { root $work/www; }
    }
}
CONF
} >"$work/nginx/nginx.conf"
start_nginx "$port"

for connections in 1 5; do
    rm -f "$work/out"/*
    "$swfdl" --url -q -n "$connections" --limit-rate "$rate" --progress json --replace \
        -d "$work/out" -o got "http://127.0.0.1:$port/file.bin" |
        while IFS= read -r line; do printf '%s %s\n' "$(date +%s.%N)" "$line"; done >"$work/progress.$connections"
    got=$(sha256sum "$work/out/got.mp4" | cut -d' ' -f1)
    [ "$got" = "$sha" ] || { echo "-n $connections: the file differs" >&2; exit 1; }
    python3 - "$work/progress.$connections" "$rate" "$connections" "$mib" <<'PY'
import json, sys
path, rate_text, connections, mib = sys.argv[1:5]
unit = {"K": 1024, "M": 1024 * 1024}.get(rate_text[-1].upper(), 1)
rate = int(rate_text.rstrip("KkMm")) * unit
samples = []
for line in open(path, encoding="utf-8"):
    stamp, text = line.split(" ", 1)
    record = json.loads(text)
    if record["state"] == "receiving" or "exit" in record:
        samples.append((float(stamp), record["bytes"]))
start, end = samples[0][0], samples[-1][0]
average = samples[-1][1] / (end - start)
windows = []
for i, (t0, b0) in enumerate(samples):
    if t0 < start + 1:
        continue
    for t1, b1 in samples[i + 1:]:
        if t1 - t0 >= 4.95:
            windows.append((b1 - b0) / (t1 - t0))
            break
mebi = 1024 * 1024
line = f"-n {connections}: {mib} MiB in {end - start:.1f} s, average {average / mebi:.2f} MiB/s ({average / rate:.1%} of the limit)"
if windows:
    low, high = min(windows), max(windows)
    line += f"; 5-s windows: lowest {low / mebi:.2f} MiB/s ({low / rate:.1%}), highest {high / mebi:.2f} MiB/s ({high / rate:.1%})"
print(line)
PY
done
