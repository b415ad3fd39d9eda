#!/usr/bin/env bash
# scripts/big_file.sh: downloads a sparse file of many GiB (10 by default) from a private
# nginx on 127.0.0.1 with swfdl and reports the wall time, the CPU time, the peak resident
# memory and whether the result is byte-identical (cmp). The tool shows its progress as
# it would to a user (a redrawn line on a terminal).
#
#   bash scripts/big_file.sh [--gib N] [--connections N] [--swfdl PATH] [--keep]
#
# The file is zeros with marked blocks where 32-bit positions would turn negative or wrap
# (2 GiB, 4 GiB, 8 GiB, ...), at both ends and at every connection's boundary, so that a
# misplaced range shows. It takes almost no disk; the download takes the whole size in
# the folder it is written to (under /tmp). swfdl is built with the native preset unless
# --swfdl names a binary.
set -euo pipefail

gib=10
connections=5
swfdl=
keep=0
while (($#)); do
    case "$1" in
    --gib) gib=$2; shift 2 ;;
    --connections) connections=$2; shift 2 ;;
    --swfdl) swfdl=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    -h | --help) sed -n '2,13p' "$0"; exit 0 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
    esac
done
[[ $gib =~ ^[0-9]+$ && $gib -ge 1 ]] || { echo "--gib wants a whole number of GiB" >&2; exit 2; }

repo=$(cd "$(dirname "$0")/.." && pwd)
source "$repo/scripts/lib/private_nginx.sh"
nginx_bin=$(command -v nginx || echo /usr/sbin/nginx)
[ -x "$nginx_bin" ] || { echo "nginx is missing: bash scripts/install-deps.sh tests" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing: apt-get install time" >&2; exit 2; }
if [ -z "$swfdl" ]; then
    echo "building swfdl (preset native)" >&2
    cmake --preset native >/dev/null
    cmake --build --preset native --target swfdl >/dev/null
    swfdl=$(find "$repo/build/native" -type f -name swfdl -perm -u+x | head -n 1)
fi
[ -x "$swfdl" ] || { echo "not an executable: $swfdl" >&2; exit 2; }

size=$((gib * (1 << 30) + 12345)) # an odd tail: no boundary falls on a round number
free_kib=$(df -Pk /tmp | awk 'NR == 2 {print $4}')
((free_kib > size / 1024 + (1 << 20))) || { echo "/tmp needs $((size >> 30)) GiB and 1 GiB to spare" >&2; exit 1; }

work=$(mktemp -d /tmp/swfdl-big.XXXXXX)
nginx_pid=
trap cleanup EXIT
mkdir -p "$work/www" "$work/out" "$work/nginx"

# --- the sparse file -----------------------------------------------------------------
source_file="$work/www/big.bin"
truncate -s "$size" "$source_file"
mark() { # offset: 4 KiB of random bytes centred there
    local at=$(($1 - 2048))
    ((at < 0)) && at=0
    ((at + 4096 > size)) && at=$((size - 4096))
    head -c 4096 /dev/urandom | dd of="$source_file" bs=4096 seek="$at" oflag=seek_bytes conv=notrunc status=none
}
for ((g = 2; g <= gib; g *= 2)); do mark $((g << 30)); done
for ((i = 0; i <= connections; i++)); do mark $((size / connections * i)); done

# --- the server ----------------------------------------------------------------------
port=$(free_port)
{
    nginx_conf_head 64
    cat <<CONF
    server {
        listen 127.0.0.1:$port;
        root $work/www;
    }
}
CONF
} >"$work/nginx/nginx.conf"
start_nginx "$port" || exit 1

# --- the download --------------------------------------------------------------------
echo "downloading $size bytes ($gib GiB) over $connections connections"
status=0
start=$(date +%s%N)
/usr/bin/time -f '%U %S %M' -o "$work/time.txt" \
    "$swfdl" --url -n "$connections" -d "$work/out" -o 全片 "http://127.0.0.1:$port/big.bin" || status=$?
end=$(date +%s%N)
read -r user sys rss < <(tail -n 1 "$work/time.txt")
same=no
[ "$status" -eq 0 ] && cmp -s "$work/out/全片.mp4" "$source_file" && same=yes
awk -v a="$start" -v b="$end" -v u="$user" -v s="$sys" -v r="$rss" -v n="$size" -v x="$status" -v same="$same" 'BEGIN {
    wall = (b - a) / 1e9
    printf "size %.0f bytes, exit %d, wall %.1f s (%.0f MiB/s), cpu %.1f s, peak resident %.1f MiB, byte-identical: %s\n",
        n, x, wall, n / 1048576 / wall, u + s, r / 1024, same
}'
[ "$same" = yes ]
