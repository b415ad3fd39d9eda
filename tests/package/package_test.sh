#!/usr/bin/env bash
# package_test.sh PACKAGE_DIR [INSTALL_TREE_BUILD_DIR]: checks what scripts/package.sh made.
#   - the .deb: name, version, computed dependencies, exactly the expected files; unpacked
#     into a scratch root its swfdl prints the version and `man -l` renders its page with
#     every option of --help; installed into and removed from a scratch dpkg root it leaves
#     nothing behind; its bash completion offers options, directories after -d, numbers
#     after -n
#   - `cmake --install` of the build directory gives the same tree as the .deb
#   - each zip: the program for its architecture and a UTF-8 readme with a byte-order mark
# Prints one line per failed check; exit status 1 when any failed.
set -uo pipefail

packages=$(realpath "$1")
build_dir=${2:-}
repo=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}
expect_equal() { # what actual expected
    [[ $2 == "$3" ]] || fail "$1: got '$2', expected '$3'"
}
expect_contains() { # what text part
    [[ $2 == *"$3"* ]] || fail "$1: '$3' missing in: $2"
}

version=$(sed -n 's/^project(swfdl VERSION \([0-9.]*\).*/\1/p' "$repo/CMakeLists.txt")
[[ -n $version ]] || fail "no project version in CMakeLists.txt"

shipped_files="usr/bin/swfdl
usr/share/bash-completion/completions/swfdl
usr/share/doc/swfdl/README.md
usr/share/man/man1/swfdl.1.gz"

# Regular files below a folder, relative to it, sorted.
files_below() {
    (cd "$1" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
}

#--- The Debian package

deb=$packages/swfdl_${version}_amd64.deb
check_deb_fields() {
    expect_equal "package name" "$(dpkg-deb -f "$deb" Package)" swfdl
    expect_equal "package version" "$(dpkg-deb -f "$deb" Version)" "$version"
    expect_equal "package architecture" "$(dpkg-deb -f "$deb" Architecture)" amd64
    local depends
    depends=$(dpkg-deb -f "$deb" Depends)
    # libssl3: the tool speaks TLS through Debian's OpenSSL, linked dynamically.
    for library in libc6 libstdc++6 libgcc-s1 libssl3; do
        expect_contains "dependencies" "$depends" "$library ("
    done
    # The dependencies resolve on this Debian release (a dry run changes nothing).
    apt-get install -s -qq "$deb" >/dev/null 2>&1 || fail "apt-get cannot resolve the dependencies of $deb"
    [[ -z $(dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -Ev '^\./(control|md5sums)?$') ]] ||
        fail "maintainer scripts or conffiles in the package: $(dpkg-deb --ctrl-tarfile "$deb" | tar -t)"
}

check_unpacked_deb() {
    local root=$scratch/unpacked
    dpkg -x "$deb" "$root" || { fail "dpkg -x $deb"; return; }
    expect_equal "files in the package" "$(files_below "$root")" "$shipped_files"
    local tool=$root/usr/bin/swfdl
    expect_equal "swfdl --version" "$("$tool" --version)" "swfdl $version"

    local page
    page=$(MANWIDTH=100 man -l "$root/usr/share/man/man1/swfdl.1.gz" 2>&1)
    expect_contains "man page" "$page" "SWFDL(1)"
    expect_contains "man page" "$page" "swfdl - download the video behind a share link"
    expect_contains "man page" "$page" "swfdl $version"
    # The proxy forms the tool takes.
    for form in "socks5h://" "USER:PASSWORD@" "all_proxy"; do
        expect_contains "man page" "$page" "$form"
    done
    # Every option that --help lists is on the page.
    local option
    for option in $("$tool" --help | grep -oE -- '--[a-z-]+' | sort -u); do
        expect_contains "man page" "$page" "$option"
    done
    check_completion "$root/usr/share/bash-completion/completions/swfdl"
}

# Completions of the line's last word, one per line, sorted.
complete_words() { # completion_file word...
    local file=$1
    shift
    bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
             _swfdl; printf "%s\n" "${COMPREPLY[@]}" | LC_ALL=C sort' _ "$file" "$@"
}

check_completion() {
    local file=$1 here=$scratch/completion
    mkdir -p "$here/saved one" "$here/saved2" && touch "$here/saved-file"
    expect_equal "completion of --re" "$(complete_words "$file" swfdl --re)" $'--referer\n--replace\n--retries'
    expect_equal "completion after --proxy" "$(cd "$here" && complete_words "$file" swfdl --proxy sa)" ""
    expect_equal "completion of proxy kinds" "$(complete_words "$file" swfdl --proxy so)" \
        $'socks5://\nsocks5h://'
    expect_equal "completion after -d" "$(cd "$here" && complete_words "$file" swfdl -d sa)" \
        $'saved one\nsaved2'
    expect_equal "completion after --dir" "$(cd "$here" && complete_words "$file" swfdl --dir sa)" \
        $'saved one\nsaved2'
    expect_equal "completion after -n" "$(complete_words "$file" swfdl -n 1)" \
        "$(printf '%s\n' 1 10 11 12 13 14 15 16)"
    expect_equal "completion after -j" "$(complete_words "$file" swfdl -j 3)" \
        "$(printf '%s\n' 3 30 31 32)"
    expect_equal "completion after --jobs" "$(complete_words "$file" swfdl --jobs 2)" \
        "$(printf '%s\n' 2 20 21 22 23 24 25 26 27 28 29)"
    expect_equal "completion after -o" "$(cd "$here" && complete_words "$file" swfdl -o sa)" ""
    expect_equal "completion after -i" "$(cd "$here" && complete_words "$file" swfdl -i saved-)" \
        "saved-file"
    expect_equal "completion after --ca-certificate" \
        "$(cd "$here" && complete_words "$file" swfdl --ca-certificate saved-)" "saved-file"
    expect_equal "completion after --load-cookies" \
        "$(cd "$here" && complete_words "$file" swfdl --load-cookies saved-)" "saved-file"
    expect_equal "completion after --header" "$(cd "$here" && complete_words "$file" swfdl -H sa)" ""
    expect_equal "completion after --referer" \
        "$(cd "$here" && complete_words "$file" swfdl --referer sa)" ""
    expect_equal "completion after --checksum" "$(complete_words "$file" swfdl --checksum sha-5)" "sha-512="
    expect_equal "completion after --progress" "$(complete_words "$file" swfdl --progress "")" "json"
    expect_equal "completion after --limit-rate" "$(cd "$here" && complete_words "$file" swfdl --limit-rate sa)" ""
    local listed
    listed=$(complete_words "$file" swfdl -)
    for option in --url --dir --name --input-file --jobs --connections --retries --replace --keep \
        --continue --quiet --verbose --proxy --no-proxy --ca-certificate --insecure --help \
        --version --header --user-agent --referer --load-cookies --checksum --limit-rate --progress; do
        expect_contains "completion of -" "$listed" "$option"
    done
}

# Installs into a scratch dpkg root and removes again: nothing but dpkg's records stay.
check_install_and_removal() {
    local root=$scratch/root
    mkdir -p "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/info"
    touch "$root/var/lib/dpkg/status"
    # The scratch root has no libc6 to depend on.
    dpkg --root="$root" --force-depends --force-script-chrootless -i "$deb" >/dev/null 2>&1 ||
        { fail "dpkg --root -i $deb"; return; }
    [[ -x $root/usr/bin/swfdl ]] || fail "swfdl not installed by dpkg --root"
    dpkg --root="$root" --purge swfdl >/dev/null 2>&1 || fail "dpkg --root --purge swfdl"
    expect_equal "files left after removal" "$(files_below "$root" | grep -v '^var/lib/dpkg/')" ""
}

check_install_tree() {
    local prefix=$scratch/prefix
    cmake --install "$build_dir" --prefix "$prefix/usr" >/dev/null || { fail "cmake --install $build_dir"; return; }
    expect_equal "files of cmake --install" "$(files_below "$prefix")" "$shipped_files"
}

if [[ -f $deb ]]; then
    check_deb_fields
    check_unpacked_deb
    check_install_and_removal
else
    fail "no package $deb"
fi
[[ -z $build_dir ]] || check_install_tree

#--- The Windows zips

check_zip() { # architecture description-of-the-program
    local arch=$1 kind=$2
    local name=swfdl-$version-$arch
    local zip=$packages/$name.zip
    [[ -f $zip ]] || { fail "no package $zip"; return; }
    local root=$scratch/$arch
    mkdir -p "$root" && unzip -q "$zip" -d "$root" || { fail "unzip $zip"; return; }
    expect_equal "files in $name.zip" "$(files_below "$root")" "$name/readme.txt
$name/swfdl.exe"
    expect_contains "program in $name.zip" "$(file -b "$root/$name/swfdl.exe")" "$kind"

    local readme=$root/$name/readme.txt
    expect_equal "first bytes of the readme" "$(head -c 3 "$readme" | od -An -tx1 | tr -d ' ')" efbbbf
    iconv -f UTF-8 -t UTF-8 "$readme" >/dev/null 2>&1 || fail "readme in $name.zip is not UTF-8"
    local text
    text=$(cat "$readme")
    expect_contains "readme" "$text" "swfdl $version"
    expect_contains "readme" "$text" "使用方法"
    expect_equal "lines without CR in the readme" "$(grep -c $'[^\r]$' "$readme")" 0
}

check_zip win64 "PE32+ executable (GUI) x86-64"
check_zip win32 "PE32 executable (GUI) Intel 80386"

if ((failures)); then
    echo "$failures package checks failed"
    exit 1
fi
echo "all package checks passed"
