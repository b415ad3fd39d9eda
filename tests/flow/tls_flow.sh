#!/usr/bin/env bash
# tls_flow.sh TEST_EXE ADD_ROOT_EXE [TEST ARGS...]: runs the window's https tests (TEST_EXE,
# under the Wine prefix of the environment) against a private nginx on 127.0.0.1 that speaks
# TLS with certificates made here: a CA, added to the prefix's LocalMachine Root store by
# ADD_ROOT_EXE for the run and removed from it afterwards; a certificate it issued for
# localhost, one for another name, an expired one; and one from a CA nobody trusts.
# With SWFDL_TLS_BIG_MIB set, /player/e/6/big.mp4 of that many MiB is served too (bench).
set -euo pipefail

test_exe=$1 add_root_exe=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
WINE=${WINE:-/usr/lib/wine/wine64}
nginx_bin=/usr/sbin/nginx keep=0
work=$(mktemp -d /tmp/swfdl-tls-flow.XXXXXX)
source "$here/../../scripts/lib/private_nginx.sh"

# A path of this system as the Windows programs name it (Wine's drive Z: is /).
winepath_of() { printf 'Z:%s' "${1//\//\\}"; }

root_key=
finish() {
    [ -n "$root_key" ] && "$WINE" reg delete "$root_key" /f >/dev/null 2>&1 || true
    cleanup
}
trap finish EXIT

#--- Certificates (RSA, which every Schannel checks)
certs=$work/certs
mkdir -p "$certs"
make_ca() { # name
    openssl req -x509 -newkey rsa:2048 -nodes -keyout "$certs/$1.key" -out "$certs/$1.pem" \
        -days 30 -subj "/CN=swfdl $1" -addext basicConstraints=critical,CA:TRUE \
        -addext keyUsage=critical,keyCertSign,cRLSign 2>>"$certs/log"
}
issue() { # name ca dns days
    printf 'subjectAltName=DNS:%s\nextendedKeyUsage=serverAuth\n' "$3" >"$certs/$1.ext"
    openssl req -newkey rsa:2048 -nodes -keyout "$certs/$1.key" -out "$certs/$1.csr" \
        -subj "/CN=$3" 2>>"$certs/log"
    openssl x509 -req -in "$certs/$1.csr" -CA "$certs/$2.pem" -CAkey "$certs/$2.key" \
        -CAcreateserial -out "$certs/$1.pem" -days "$4" -extfile "$certs/$1.ext" 2>>"$certs/log"
}
make_ca ca
make_ca stranger
issue good ca localhost 30
issue wrong-name ca other.example 30
issue expired ca localhost -1 # a validity that ended a day before it began
issue untrusted stranger localhost 30

#--- Files
docs=$work/docs
mkdir -p "$docs/player/e/6"
head -c $((3 * 1024 * 1024 + 12345)) /dev/urandom >"$docs/player/e/6/v.mp4"
if [ -n "${SWFDL_TLS_BIG_MIB:-}" ]; then
    head -c $((SWFDL_TLS_BIG_MIB * 1024 * 1024)) /dev/urandom >"$docs/player/e/6/big.mp4"
fi

#--- nginx: four https servers and one http server that redirects to the good one
declare -A port
for name in good wrong-name expired untrusted plain; do port[$name]=$(free_port); done
mkdir -p "$work/nginx"
{
    nginx_conf_head 256
    echo "    log_format protocol '\$ssl_protocol';"
    for name in good wrong-name expired untrusted; do
        cat <<CONF
    server {
        listen 127.0.0.1:${port[$name]} ssl;
        access_log $work/nginx/protocols.log protocol;
        ssl_certificate $certs/$name.pem;
        ssl_certificate_key $certs/$name.key;
        ssl_protocols TLSv1.2 TLSv1.3;
        root $docs;
    }
CONF
    done
    cat <<CONF
    server {
        listen 127.0.0.1:${port[plain]};
        root $docs;
        location = /player/e/6/moved.mp4 {
            return 302 https://localhost:${port[good]}/player/e/6/v.mp4;
        }
    }
}
CONF
} >"$work/nginx/nginx.conf"
start_nginx "${port[good]}"

#--- The CA in the Root store, by its SHA-1 thumbprint's key
"$WINE" "$add_root_exe" "$(winepath_of "$certs/ca.pem")"
thumbprint=$(openssl x509 -in "$certs/ca.pem" -noout -fingerprint -sha1 | sed 's/.*=//; s/://g')
root_key="HKLM\\Software\\Microsoft\\SystemCertificates\\Root\\Certificates\\$thumbprint"

export SWFDL_TEST_TLS_GOOD=https://localhost:${port[good]}
export SWFDL_TEST_TLS_WRONG_NAME=https://localhost:${port[wrong-name]}
export SWFDL_TEST_TLS_EXPIRED=https://localhost:${port[expired]}
export SWFDL_TEST_TLS_UNTRUSTED=https://localhost:${port[untrusted]}
export SWFDL_TEST_TLS_PLAIN=http://localhost:${port[plain]}
export SWFDL_TEST_TLS_VIDEO=$(winepath_of "$docs/player/e/6/v.mp4")
export SWFDL_TEST_TLS_BIG=$(winepath_of "$docs/player/e/6/big.mp4")
set +e
"$WINE" "$test_exe" "$@"
status=$?
set -e
# Which TLS versions the program's requests came in with.
echo "TLS versions of the requests: $(sort "$work/nginx/protocols.log" 2>/dev/null | uniq -c | xargs)"
exit $status
