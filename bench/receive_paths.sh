#!/usr/bin/env bash
# bench/receive_paths.sh: what the receive path costs one connection. Fetches a file from a
# private nginx on 127.0.0.1 by two paths, alternating, and prints the median wall and CPU
# seconds of each: receiving into a buffer and writing it (what the engine does), and
# splicing the socket's bytes through a pipe into the file.
#
#   bash bench/receive_paths.sh [--runs 5] [--mib 1024] [--block 262144] [--keep]
set -euo pipefail

runs=5
mib=1024
block=262144
keep=0
while (($#)); do
    case "$1" in
    --runs) runs=$2; shift 2 ;;
    --mib) mib=$2; shift 2 ;;
    --block) block=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    -h | --help) sed -n '2,7p' "$0"; exit 0 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
    esac
done

repo=$(cd "$(dirname "$0")/.." && pwd)
source "$repo/scripts/lib/private_nginx.sh"
nginx_bin=$(command -v nginx || echo /usr/sbin/nginx)
work=$(mktemp -d /tmp/swfdl-receive-paths.XXXXXX)
nginx_pid=
trap cleanup EXIT
mkdir -p "$work/www" "$work/out" "$work/nginx"

g++ -std=c++20 -O2 -o "$work/receive_paths" "$repo/bench/probes/receive_paths.cpp"
head -c $((mib << 20)) /dev/urandom >"$work/www/file.bin"
port=$(free_port)
{
    nginx_conf_head 16
    echo "    server { listen 127.0.0.1:$port; location / { root $work/www; } }"
    echo "}"
} >"$work/nginx/nginx.conf"
start_nginx "$port"

for ((r = 1; r <= runs; r++)); do
    for path in copy splice; do
        rm -f "$work/out/file.bin"
        sync
        "$work/receive_paths" "$path" "$block" "$port" /file.bin "$work/out/file.bin" $((mib << 20)) ||
            { echo "$path: the fetch failed" >&2; exit 1; }
    done
done >"$work/results.txt"
python3 - "$work/results.txt" <<'PY'
import statistics, sys
rows = [line.split() for line in open(sys.argv[1])]
print(f"{'path':7} {'wall s':>8} {'cpu s':>8}")
for path in ("copy", "splice"):
    mine = [row for row in rows if row[0] == path]
    print(f"{path:7} {statistics.median(float(r[2]) for r in mine):8.3f} {statistics.median(float(r[3]) for r in mine):8.3f}")
PY
