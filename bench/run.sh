#!/usr/bin/env bash
# bench/run.sh: races swfdl against aria2c, axel, curl and wget on a private nginx on
# 127.0.0.1 and prints one table of medians with the ratios of swfdl to each peer.
#
#   bash bench/run.sh [--runs N] [--cases a,b,c,d,e,sizes,conns] [--e-size 64K,256K,4M]
#                     [--swfdl PATH] [--nginx-workers 1|N|auto] [--keep]
#
# Cases: (a) 1 GiB unthrottled, (b) 256 MiB with each connection capped at 8 MiB/s,
# (c) 1 MiB unthrottled (swfdl also with --ca-certificate given), (d) 1 GiB unthrottled
# over TLS (swfdl against curl only, both trusting the bench's own CA), (e) a list of 200 files of 256 KiB (--e-size: one case per
# size given): swfdl -i against one curl command with 200 -O and wget -i, swfdl -i -j 5
# against curl --parallel --parallel-max 5 and aria2c -i -j 5. Every tool fetches every case
# N times (default 3), the tools taking turns within each round; wall time, CPU time
# (user+sys) and peak resident memory come from the clock and /usr/bin/time, and every
# result is checked by its SHA-256. "wire" is what nginx sent (its access log's
# $bytes_sent, headers included, summed over the run's requests) per byte saved.
# Sweeps, unthrottled, swfdl against curl: (sizes) 16 MiB to 1 GiB with -n 5, (conns)
# 1 GiB with -n 1, 2, 5, 8 and 16; one table in seconds per GiB, with peak memory.
# Installs what is missing (aria2, axel, wget, curl, time, nginx, openssl) with apt-get, and builds
# swfdl (preset native, in build/bench-native) unless --swfdl names a binary.
# --nginx-workers: nginx's worker processes (default 1; auto, as packaged nginx is
# configured, runs one per core, so that parallel connections are served side by side).
set -euo pipefail

runs=3
cases=a,b,c,d,e,sizes,conns
e_sizes=256K
e_files=200
swfdl=
nginx_workers=1
keep=0
while (($#)); do
    case "$1" in
    --runs) runs=$2; shift 2 ;;
    --cases) cases=$2; shift 2 ;;
    --e-size) e_sizes=$2; shift 2 ;;
    --swfdl) swfdl=$2; shift 2 ;;
    --nginx-workers) nginx_workers=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    -h | --help) sed -n '2,25p' "$0"; exit 0 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
    esac
done

repo=$(cd "$(dirname "$0")/.." && pwd)
source "$repo/scripts/lib/private_nginx.sh"
tools=(swfdl aria2c axel curl wget)
tls_tools=(swfdl curl)
list_tools=(swfdl curl wget swfdl-j5 curl-p5 aria2c-j5)
tools_for() { # case: sets case_tools
    case $1 in
    c) case_tools=(swfdl swfdl-ca "${tools[@]:1}") ;;
    d) case_tools=("${tls_tools[@]}") ;;
    e.*) case_tools=("${list_tools[@]}") ;;
    *) case_tools=("${tools[@]}") ;;
    esac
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
    e) # one case per file size: e.64K, e.256K, ...
        IFS=, read -r -a e_list <<<"$e_sizes"
        for size in "${e_list[@]}"; do
            [[ $size =~ ^([0-9]+)([KM])$ ]] || { echo "--e-size: expected sizes such as 64K or 4M" >&2; exit 2; }
            shift_by=20
            [ "${BASH_REMATCH[2]}" = K ] && shift_by=10
            bytes=$((BASH_REMATCH[1] << shift_by))
            case_size[e.$size]=$((bytes * e_files)) case_path[e.$size]=/fast/e.$size/
            case_text[e.$size]="$e_files files of $size"
            case_list+=("e.$size")
        done ;;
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
    if [[ $c == e.* ]]; then # the list's files, and the list of their addresses
        mkdir -p "$work/www/$c"
        for ((i = 1; i <= e_files; i++)); do
            head -c "$((case_size[$c] / e_files))" /dev/urandom >"$work/www/$c/$(printf 'f%03d.bin' "$i")"
        done
        case_sha[$c]=$(cat "$work/www/$c"/f*.bin | sha256sum | cut -d' ' -f1)
        continue
    fi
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
    nginx_conf_head 256 "$nginx_workers"
    cat <<CONF
    tcp_nopush on;
    # What each request sent, headers included: the bytes on the wire per byte saved.
    log_format wire '\$bytes_sent';
    server {
        listen 127.0.0.1:$port;
        access_log $work/nginx/access.log wire;
        location /fast/ { alias $work/www/; }
        location /slow/ { alias $work/www/; limit_rate 8m; }
    }
    server {
        listen 127.0.0.1:$tls_port ssl;
        access_log $work/nginx/access.log wire;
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
list_command_for() { # tool case output-folder: sets cmd, for a case e.*
    local list="$work/list-$2.txt" urls=() i
    for ((i = 1; i <= e_files; i++)); do urls+=("http://127.0.0.1:$port${case_path[$2]}$(printf 'f%03d.bin' "$i")"); done
    printf '%s\n' "${urls[@]}" >"$list"
    case "$1" in
    swfdl) cmd=("$swfdl" -q --url -n "$connections" -d "$3" -i "$list") ;;
    swfdl-j5) cmd=("$swfdl" -q --url -n "$connections" -j 5 -d "$3" -i "$list") ;;
    curl | curl-p5)
        cmd=(curl -s --output-dir "$3")
        [ "$1" = curl-p5 ] && cmd+=(--parallel --parallel-max 5)
        for i in "${urls[@]}"; do cmd+=(-O "$i"); done ;;
    wget) cmd=(wget -q -P "$3" -i "$list") ;;
    aria2c-j5) cmd=(aria2c -q -j 5 --allow-overwrite=true -d "$3" -i "$list") ;;
    esac
}

command_for() { # tool url output: sets cmd
    local out=$3
    case "$1" in
    swfdl) cmd=("$swfdl" -q --url -n "$connections" -d "$(dirname "$out")" -o "$(basename "$out" .mp4)" "$2")
        if [[ $2 == https:* ]]; then cmd+=(--ca-certificate "$tls/ca.pem"); fi ;;
    swfdl-ca) # an http download with a CA file given: it must cost no TLS work
        cmd=("$swfdl" -q --url -n "$connections" -d "$(dirname "$out")" -o "$(basename "$out" .mp4)"
            --ca-certificate "$tls/ca.pem" "$2") ;;
    aria2c) cmd=(aria2c -q -x5 -s5 --allow-overwrite=true -d "$(dirname "$out")" -o "$(basename "$out")" "$2") ;;
    axel) cmd=(axel -q -n 5 -o "$out" "$2") ;;
    curl) cmd=(curl -s -o "$out" "$2")
        if [[ $2 == https:* ]]; then cmd+=(--cacert "$tls/ca.pem"); fi ;;
    wget) cmd=(wget -q -O "$out" "$2") ;;
    esac
}

results="$work/results.txt" # case tool wall cpu rss_kib sha_ok wire
# What nginx sent since the log's line skip, once the requests of the run are logged (an
# aborted one is logged when nginx sees the connection close, a moment after the client ends).
sent_since() { # skip
    sleep 0.2
    tail -n +"$(($1 + 1))" "$work/nginx/access.log" | awk '{s += $1} END {print s + 0}'
}
: >"$results"
run_once() { # case tool [label]: the line goes to $results under label (default: case)
    local c=$1 tool=$2 label=${3:-$1} out="$work/out/result.mp4" timing="$work/out/time.txt"
    rm -rf "$work/out" && mkdir "$work/out"
    sync
    local status=0 cmd=()
    local address="http://127.0.0.1:$port${case_path[$c]}"
    [ "$c" = d ] && address="https://127.0.0.1:$tls_port${case_path[$c]}"
    if [[ $c == e.* ]]; then
        mkdir "$work/out/list"
        list_command_for "$tool" "$c" "$work/out/list"
    else
        command_for "$tool" "$address" "$out"
    fi
    local start end logged
    logged=$(wc -l <"$work/nginx/access.log")
    start=$(date +%s%N)
    /usr/bin/time -f '%U %S %M' -o "$timing" "${cmd[@]}" >/dev/null 2>"$work/err-$tool-$c.txt" || status=$?
    end=$(date +%s%N)
    local wire
    wire=$(awk -v s="$(sent_since "$logged")" -v n="${case_size[$c]}" 'BEGIN {printf "%.4f", s / n}')
    local sha=none ok=0
    if [[ $c == e.* ]]; then
        (($(ls "$work/out/list" | wc -l) == e_files)) && sha=$(cat "$work/out/list"/* | sha256sum | cut -d' ' -f1)
    elif [ -f "$out" ]; then
        sha=$(sha256sum "$out" | cut -d' ' -f1)
    fi
    [ "$status" -eq 0 ] && [ "$sha" = "${case_sha[$c]}" ] && ok=1
    ((ok)) || echo "  $tool, case $c: exit $status, checksum $([ "$sha" = "${case_sha[$c]}" ] && echo ok || echo wrong)" >&2
    local wall user sys rss
    wall=$(awk -v a="$start" -v b="$end" 'BEGIN {print (b - a) / 1e9}')
    read -r user sys rss < <(tail -n 1 "$timing")
    echo "$label $tool $wall $(awk -v u="$user" -v s="$sys" 'BEGIN {print u + s}') $rss $ok $wire" >>"$results"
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
printf '%-7s %-9s %9s %9s %10s %7s %9s\n' case tool "wall s" "cpu s" "peak MiB" wire checksum
declare -A wall cpu rss
for c in "${case_list[@]}"; do
    tools_for "$c"
    for tool in "${case_tools[@]}"; do
        wall[$c.$tool]=$(field "$c" "$tool" 3 | median)
        cpu[$c.$tool]=$(field "$c" "$tool" 4 | median)
        rss[$c.$tool]=$(field "$c" "$tool" 5 | median)
        good=$(field "$c" "$tool" 6 | awk '{s += $1} END {print s}')
        printf '%-7s %-9s %9.3f %9.3f %10.1f %7.3f %6s/%s\n' "$c" "$tool" "${wall[$c.$tool]}" "${cpu[$c.$tool]}" \
            "$(awk -v k="${rss[$c.$tool]}" 'BEGIN {print k / 1024}')" "$(field "$c" "$tool" 7 | median)" "$good" "$runs"
    done
done

echo
echo "swfdl / peer (below 1 means swfdl used less)"
printf '%-7s %-20s %9s %9s %10s\n' case "swfdl / peer" wall cpu "peak mem"
ratio() { echo "$1 $2" | awk '{ if ($2 > 0) printf "%.2f", $1 / $2; else print "-" }'; }
ratio_line() { # case ours peer
    printf '%-7s %-20s %9s %9s %10s\n' "$1" "$2 / $3" "$(ratio "${wall[$1.$2]}" "${wall[$1.$3]}")" \
        "$(ratio "${cpu[$1.$2]}" "${cpu[$1.$3]}")" "$(ratio "${rss[$1.$2]}" "${rss[$1.$3]}")"
}
for c in "${case_list[@]}"; do
    tools_for "$c"
    if [[ $c == e.* ]]; then # one at a time against one at a time, five against five
        ratio_line "$c" swfdl curl
        ratio_line "$c" swfdl wget
        ratio_line "$c" swfdl-j5 curl-p5
        ratio_line "$c" swfdl-j5 aria2c-j5
        continue
    fi
    for tool in "${case_tools[@]:1}"; do [ "$tool" = swfdl-ca ] || ratio_line "$c" swfdl "$tool"; done
    [ "$c" = c ] && ratio_line c swfdl-ca curl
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
wire_of() { field "$1" "$2" 7 | median; }
check() { # case text condition
    if ((!swfdl_ok[$1])); then echo "  missed: $2 (swfdl did not deliver the file every time)"
    elif awk "BEGIN { exit !($3) }"; then echo "  met:    $2"; else echo "  missed: $2"; fi
}
for c in "${case_list[@]}"; do
    case $c in
    a)
        check a "(a) wall <= 0.5 x curl" "${wall[a.swfdl]} <= 0.5 * ${wall[a.curl]}"
        check a "(a) cpu <= 0.6 x curl" "${cpu[a.swfdl]} <= 0.6 * ${cpu[a.curl]}"
        check a "(a) peak memory <= 16 MiB" "${rss[a.swfdl]} <= 16384"
        ;;
    b) check b "(b) wall <= axel -n 5" "${wall[b.swfdl]} <= ${wall[b.axel]}" ;;
    c)
        check c "(c) wall <= 0.8 x curl" "${wall[c.swfdl]} <= 0.8 * ${wall[c.curl]}"
        check c "(c) wall with --ca-certificate <= 0.8 x curl" "${wall[c.swfdl-ca]} <= 0.8 * ${wall[c.curl]}"
        ;;
    d) check d "(d) wall <= 0.6 x curl over TLS" "${wall[d.swfdl]} <= 0.6 * ${wall[d.curl]}" ;;
    e.*)
        check "$c" "($c) swfdl -i wall <= curl with $e_files -O" "${wall[$c.swfdl]} <= ${wall[$c.curl]}"
        check "$c" "($c) swfdl -i -j 5 wall <= curl --parallel-max 5" "${wall[$c.swfdl-j5]} <= ${wall[$c.curl-p5]}"
        check "$c" "($c) swfdl -i -j 5 wall <= 0.25 x aria2c -j 5" "${wall[$c.swfdl-j5]} <= 0.25 * ${wall[$c.aria2c-j5]}"
        ;;
    esac
    case $c in
    a | b | e.*) check "$c" "($c) bytes on the wire <= 1.01 x saved" "$(wire_of "$c" swfdl) <= 1.01" ;;
    esac
done
if ((${#sweep_conns[@]})) && [[ " ${sweep_conns[*]} " == *" 1 "* ]]; then
    one=$(field sweep.1024.1 swfdl 3 | median) curl_one=$(field sweep.1024.1 curl 3 | median)
    if awk "BEGIN { exit !($one <= 1.1 * $curl_one) }"; then echo "  met:    (sweep) -n 1 within 10 % of curl"
    else echo "  missed: (sweep) -n 1 within 10 % of curl"; fi
fi
