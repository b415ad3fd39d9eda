#!/usr/bin/env bash
# install-deps.sh [PURPOSE...]: installs the Debian 12 packages each purpose needs, skipping
# what is already there. Without arguments: every purpose.
#
#   tool      building and running the command-line tool
#   demo      the main job's demonstration server
#   tests     the native tests
#   windows   building the Windows program
#   wine      running the Windows tests under Wine on a virtual screen
#   package   the man page, the Debian package, the zips and their tests
#   fuzz      the fuzzing harnesses (clang with libFuzzer)
#   format    the formatting check (scripts/check_format.sh)
set -euo pipefail

declare -A lists=(
    [tool]="cmake ninja-build g++ libcli11-dev libssl-dev openssl ca-certificates"
    [demo]="nginx python3"
    [tests]="libgtest-dev libgmock-dev nginx openssl curl dante-server nlohmann-json3-dev"
    [windows]="g++-mingw-w64-x86-64 g++-mingw-w64-i686"
    [wine]="wine wine64 xvfb xauth fonts-wqy-microhei fonts-wine imagemagick locales"
    [package]="help2man gzip dpkg-dev file man-db unzip"
    [fuzz]="clang-14 libclang-rt-14-dev"
    [format]="clang-format-14"
)
all_purposes=(tool demo tests windows wine package fuzz format)

purposes=("$@")
((${#purposes[@]})) || purposes=("${all_purposes[@]}")

packages=()
for purpose in "${purposes[@]}"; do
    [[ -v "lists[$purpose]" ]] || { echo "install-deps.sh: unknown purpose '$purpose'" >&2; exit 2; }
    read -ra wanted <<<"${lists[$purpose]}"
    packages+=("${wanted[@]}")
done

missing=()
for p in $(printf '%s\n' "${packages[@]}" | sort -u); do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    echo "installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Wine shows the Chinese texts only with the zh_CN.UTF-8 locale (code page 936).
if [[ " ${purposes[*]} " == *" wine "* ]] && ! locale -a 2>/dev/null | grep -qi '^zh_CN\.utf8$'; then
    sed -i 's/^# *\(zh_CN.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    grep -q '^zh_CN.UTF-8 UTF-8' /etc/locale.gen || echo 'zh_CN.UTF-8 UTF-8' >>/etc/locale.gen
    locale-gen >/dev/null
fi
