#!/usr/bin/env bash
# bench/run.sh: races swfdl against aria2c, axel, curl and wget on a private nginx on
# 127.0.0.1 and prints one table of medians with the ratios of swfdl to each peer.
#
#   bash bench/run.sh [--runs N] [--cases a,b,c,d,sizes,conns] [--swfdl PATH] [--keep]
#
# Cases: (a) 1 GiB unthrottled, (b) 256 MiB with each connection capped at 8 MiB/s,
# (c) 1 MiB unthrottled, (d) 1 GiB unthrottled over TLS (swfdl against curl only, both
# trusting the bench's own CA). Every tool fetches every case N times (default 3), the tools
# taking turns within each round; wall time, CPU time (user+sys) and peak resident memory
# come from the clock and /usr/bin/time, and every result is checked by its SHA-256.
# Sweeps, unthrottled, swfdl against curl: (sizes) 16 MiB to 1 GiB with -n 5, (conns)
# 1 GiB with -n 1, 2, 5, 8 and 16; one table in seconds per GiB, with peak memory.
# Installs what is missing (aria2, axel, wget, curl, time, nginx, openssl) with apt-get, and builds
# swfdl (preset native, in build/bench-native) unless --swfdl names a binary.
set -euo pipefail

runs=3
cases=a,b,c,d,sizes,conns
swfdl=
keep=0
while (($#)); do
    case "$1" in
    --runs) runs=$2; shift 2 ;;
    --cases) cases=$2; shift 2 ;;
    --swfdl) swfdl=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    -h | --help) sed -n '2,15p' "$0"; exit 0 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
    esac
done

repo=$(cd "$(dirname "$0")/.." && pwd)
source "$repo/scripts/lib/private_nginx.sh"
tools=(swfdl aria2c axel curl wget)
tls_tools=(swfdl curl)
tools_for() { # case: sets case_tools
    if [ "$1" = d ]; then case_tools=("${tls_tools[@]}"); else case_tools=("${tools[@]}"); fi
}

# --- what the race needs ---------------------------------------------------------------
install_missing() {
    local missing=() pair
    for pair in aria2c:aria2 axel:axel wget:wget curl:curl nginx:nginx openssl:openssl; do
        command -v "${pair%%:*}" >/dev/null 2>&1 || [ -x "/usr/sbin/${pair%%:*}" ] || missing+=("${pair#*:}")
    done
    [ -x /usr/bin/time ] || missing+=(time)
    if ((${#missing[@]})); then
        echo "installing: ${missing[*]}" >&2
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq
        apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
    fi
}

build_swfdl() {
    if [ -n "$swfdl" ]; then
        [ -x "$swfdl" ] || { echo "not an executable: $swfdl" >&2; exit 2; }
        return
    fi
    echo "building swfdl (preset native, build/bench-native)" >&2
    cmake --preset native -B "$repo/build/bench-native" >/dev/null
    cmake --build "$repo/build/bench-native" -j2 --target swfdl >/dev/null
    swfdl="$repo/build/bench-native/bin/swfdl"
}

install_missing
build_swfdl
nginx_bin=$(command -v nginx || echo /usr/sbin/nginx)

work=$(mktemp -d /tmp/swfdl-bench.XXXXXX)
nginx_pid=
trap cleanup EXIT

# --- the files and the server ----------------------------------------------------------
mkdir -p "$work/www" "$work/out" "$work/nginx"
declare -A case_size=([a]=1073741824 [b]=268435456 [c]=1048576 [d]=1073741824)
declare -A case_path=([a]=/fast/a.bin [b]=/slow/b.bin [c]=/fast/c.bin [d]=/fast/d.bin)
declare -A case_text=([a]="1 GiB unthrottled" [b]="256 MiB, 8 MiB/s per connection" [c]="1 MiB unthrottled"
    [d]="1 GiB unthrottled over TLS")
IFS=, read -r -a requested <<<"$cases"
case_list=() sweep_sizes=() sweep_conns=()
for c in "${requested[@]}"; do
    case $c in
    sizes) sweep_sizes=(16 64 256 1024) ;; # MiB, -n 5
    conns) sweep_conns=(1 2 5 8 16) ;;     # -n, 1 GiB
    *) case_list+=("$c") ;;
    esac
done
((${#sweep_conns[@]})) && [[ " ${sweep_sizes[*]} " != *" 1024 "* ]] && sweep_sizes+=(1024)
for mib in "${sweep_sizes[@]}"; do # the sweeps' files are cases of their own
    case_size[s$mib]=$((mib << 20)) case_path[s$mib]=/fast/s$mib.bin case_text[s$mib]="$mib MiB unthrottled"
done
declare -A case_sha
for c in "${case_list[@]}" "${sweep_sizes[@]/#/s}"; do
    [ -n "${case_size[$c]:-}" ] || { echo "unknown case: $c" >&2; exit 2; }
    echo "making ${case_text[$c]} test file" >&2
    head -c "${case_size[$c]}" /dev/urandom >"$work/www/$c.bin"
    case_sha[$c]=$(sha256sum "$work/www/$c.bin" | cut -d' ' -f1)
done

# The TLS server's certificate, for 127.0.0.1, from a CA made here; the clients trust it.
tls="$work/tls"
mkdir -p "$tls"
(
    cd "$tls"
    key="-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
    openssl req -x509 $key -keyout ca.key -out ca.pem -days 2 -subj "/CN=swfdl bench CA" \
        -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign
    openssl req $key -keyout server.key -out server.csr -subj /CN=127.0.0.1
    echo "subjectAltName=IP:127.0.0.1" >server.ext
    openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 \
        -extfile server.ext -out server.pem
) >"$work/openssl.log" 2>&1 || { echo "making the TLS certificates failed" >&2; cat "$work/openssl.log" >&2; exit 1; }

port=$(free_port)
tls_port=$(free_port)
while [ "$tls_port" = "$port" ]; do tls_port=$(free_port); done
{
    nginx_conf_head 256
    cat <<CONF
    tcp_nopush on;
    server {
        listen 127.0.0.1:$port;
        location /fast/ { alias $work/www/; }
        location /slow/ { alias $work/www/; limit_rate 8m; }
    }
    server {
        listen 127.0.0.1:$tls_port ssl;
        ssl_certificate $tls/server.pem;
        ssl_certificate_key $tls/server.key;
        location /fast/ { alias $work/www/; }
    }
}
CONF
} >"$work/nginx/nginx.conf"
start_nginx "$port" || exit 1

# --- one run -------------------------------------------------------------------------
connections=5 # swfdl's -n
command_for() { # tool url output: sets cmd
    local out=$3
    case "$1" in
    swfdl) cmd=("$swfdl" -q --url -n "$connections" -d "$(dirname "$out")" -o "$(basename "$out" .mp4)" "$2")
        if [[ $2 == https:* ]]; then cmd+=(--ca-certificate "$tls/ca.pem"); fi ;;
    aria2c) cmd=(aria2c -q -x5 -s5 --allow-overwrite=true -d "$(dirname "$out")" -o "$(basename "$out")" "$2") ;;
    axel) cmd=(axel -q -n 5 -o "$out" "$2") ;;
    curl) cmd=(curl -s -o "$out" "$2")
        if [[ $2 == https:* ]]; then cmd+=(--cacert "$tls/ca.pem"); fi ;;
    wget) cmd=(wget -q -O "$out" "$2") ;;
    esac
}

results="$work/results.txt" # case tool wall cpu rss_kib sha_ok
: >"$results"
run_once() { # case tool [label]: the line goes to $results under label (default: case)
    local c=$1 tool=$2 label=${3:-$1} out="$work/out/result.mp4" timing="$work/out/time.txt"
    rm -rf "$work/out" && mkdir "$work/out"
    sync
    local status=0 cmd=()
    local address="http://127.0.0.1:$port${case_path[$c]}"
    [ "$c" = d ] && address="https://127.0.0.1:$tls_port${case_path[$c]}"
    command_for "$tool" "$address" "$out"
    local start end
    start=$(date +%s%N)
    /usr/bin/time -f '%U %S %M' -o "$timing" "${cmd[@]}" >/dev/null 2>"$work/err-$tool-$c.txt" || status=$?
    end=$(date +%s%N)
    local sha=none ok=0
    [ -f "$out" ] && sha=$(sha256sum "$out" | cut -d' ' -f1)
    [ "$status" -eq 0 ] && [ "$sha" = "${case_sha[$c]}" ] && ok=1
    ((ok)) || echo "  $tool, case $c: exit $status, checksum $([ "$sha" = "${case_sha[$c]}" ] && echo ok || echo wrong)" >&2
    local wall user sys rss
    wall=$(awk -v a="$start" -v b="$end" 'BEGIN {print (b - a) / 1e9}')
    read -r user sys rss < <(tail -n 1 "$timing")
    echo "$label $tool $wall $(awk -v u="$user" -v s="$sys" 'BEGIN {print u + s}') $rss $ok" >>"$results"
}

for c in "${case_list[@]}"; do
    for ((r = 1; r <= runs; r++)); do
        echo "case $c (${case_text[$c]}), round $r of $runs" >&2
        tools_for "$c"
        for tool in "${case_tools[@]}"; do run_once "$c" "$tool"; done
    done
done
# Sweep lines are labelled size.MiB.n; curl runs once per size.
for ((r = 1; r <= runs; r++)); do
    for mib in "${sweep_sizes[@]}"; do
        echo "sweep: $mib MiB, round $r of $runs" >&2
        run_once "s$mib" curl "sweep.$mib.1"
        counts=(5)
        ((mib == 1024 && ${#sweep_conns[@]})) && counts=("${sweep_conns[@]}")
        for n in "${counts[@]}"; do
            connections=$n run_once "s$mib" swfdl "sweep.$mib.$n"
        done
    done
done

# --- the table -----------------------------------------------------------------------
median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
field() { awk -v c="$1" -v t="$2" -v f="$3" '$1 == c && $2 == t {print $f}' "$results"; }

echo
printf '%-4s %-7s %9s %9s %10s %9s\n' case tool "wall s" "cpu s" "peak MiB" checksum
declare -A wall cpu rss
for c in "${case_list[@]}"; do
    tools_for "$c"
    for tool in "${case_tools[@]}"; do
        wall[$c.$tool]=$(field "$c" "$tool" 3 | median)
        cpu[$c.$tool]=$(field "$c" "$tool" 4 | median)
        rss[$c.$tool]=$(field "$c" "$tool" 5 | median)
        good=$(field "$c" "$tool" 6 | awk '{s += $1} END {print s}')
        printf '%-4s %-7s %9.3f %9.3f %10.1f %6s/%s\n' "$c" "$tool" "${wall[$c.$tool]}" "${cpu[$c.$tool]}" \
            "$(awk -v k="${rss[$c.$tool]}" 'BEGIN {print k / 1024}')" "$good" "$runs"
    done
done

echo
echo "swfdl / peer (below 1 means swfdl used less)"
printf '%-4s %-7s %9s %9s %10s\n' case peer wall cpu "peak mem"
ratio() { echo "$1 $2" | awk '{ if ($2 > 0) printf "%.2f", $1 / $2; else print "-" }'; }
for c in "${case_list[@]}"; do
    tools_for "$c"
    for tool in "${case_tools[@]:1}"; do
        printf '%-4s %-7s %9s %9s %10s\n' "$c" "$tool" "$(ratio "${wall[$c.swfdl]}" "${wall[$c.$tool]}")" \
            "$(ratio "${cpu[$c.swfdl]}" "${cpu[$c.$tool]}")" "$(ratio "${rss[$c.swfdl]}" "${rss[$c.$tool]}")"
    done
done

if ((${#sweep_sizes[@]})); then
    echo
    echo "sweeps, unthrottled: seconds per GiB (wall, cpu) and peak memory; ratio = swfdl / curl wall"
    printf '%-9s %-3s %9s %9s %9s %9s %10s %7s\n' size "-n" "wall s/G" "cpu s/G" "curl s/G" "curl cpu" "peak MiB" ratio
    per_gib() { awk -v v="$1" -v m="$2" 'BEGIN {printf "%.3f", v * 1024 / m}'; }
    for mib in "${sweep_sizes[@]}"; do
        curl_wall=$(field "sweep.$mib.1" curl 3 | median)
        curl_cpu=$(field "sweep.$mib.1" curl 4 | median)
        counts=(5)
        ((mib == 1024 && ${#sweep_conns[@]})) && counts=("${sweep_conns[@]}")
        for n in "${counts[@]}"; do
            label="sweep.$mib.$n"
            w=$(field "$label" swfdl 3 | median)
            good=$(field "$label" swfdl 6 | awk '{s += $1} END {print s}')
            printf '%-9s %-3s %9s %9s %9s %9s %10.1f %7s%s\n' "$mib MiB" "$n" "$(per_gib "$w" "$mib")" \
                "$(per_gib "$(field "$label" swfdl 4 | median)" "$mib")" "$(per_gib "$curl_wall" "$mib")" \
                "$(per_gib "$curl_cpu" "$mib")" "$(awk -v k="$(field "$label" swfdl 5 | median)" 'BEGIN {print k / 1024}')" \
                "$(ratio "$w" "$curl_wall")" "$( ((good == runs)) || echo "  ($good/$runs checksums)")"
        done
    done
fi

echo
echo "targets"
declare -A swfdl_ok
for c in "${case_list[@]}"; do swfdl_ok[$c]=$(field "$c" swfdl 6 | awk '{s += $1} END {print (s == NR)}'); done
check() { # case text condition
    if ((!swfdl_ok[$1])); then echo "  missed: $2 (swfdl did not deliver the file every time)"
    elif awk "BEGIN { exit !($3) }"; then echo "  met:    $2"; else echo "  missed: $2"; fi
}
for c in "${case_list[@]}"; do
    case $c in
    a)
        check a "(a) wall <= 0.8 x curl" "${wall[a.swfdl]} <= 0.8 * ${wall[a.curl]}"
        check a "(a) cpu <= curl" "${cpu[a.swfdl]} <= ${cpu[a.curl]}"
        check a "(a) peak memory <= 32 MiB" "${rss[a.swfdl]} <= 32768"
        ;;
    b) check b "(b) wall <= axel -n 5" "${wall[b.swfdl]} <= ${wall[b.axel]}" ;;
    c) check c "(c) wall <= curl" "${wall[c.swfdl]} <= ${wall[c.curl]}" ;;
    d) check d "(d) wall <= 0.9 x curl over TLS" "${wall[d.swfdl]} <= 0.9 * ${wall[d.curl]}" ;;
    esac
done
if ((${#sweep_conns[@]})) && [[ " ${sweep_conns[*]} " == *" 1 "* ]]; then
    one=$(field sweep.1024.1 swfdl 3 | median) curl_one=$(field sweep.1024.1 curl 3 | median)
    if awk "BEGIN { exit !($one <= 1.1 * $curl_one) }"; then echo "  met:    (sweep) -n 1 within 10 % of curl"
    else echo "  missed: (sweep) -n 1 within 10 % of curl"; fi
fi
