#!/usr/bin/env bash
# check_format.sh [FILE...]: lists the C++ files that clang-format (with the .clang-format at
# the top of the tree) would change, and how many lines it would change; exit 1 if any.
# Without arguments: every C++ file git tracks. It reads only; it never rewrites a file.
set -euo pipefail

cd "$(dirname "$0")/.."
formatter=${CLANG_FORMAT:-clang-format-14}
command -v "$formatter" >/dev/null || {
    echo "check_format.sh: $formatter not found (scripts/install-deps.sh format)" >&2
    exit 2
}

if (($#)); then
    files=("$@")
else
    mapfile -t files < <(git ls-files '*.cpp' '*.h')
fi

# One pass over every file finds those that differ; only they are diffed for the count.
mapfile -t differing < <(printf '%s\0' "${files[@]}" |
    xargs -0 "$formatter" --style=file --dry-run 2>&1 |
    sed -n 's/^\(.*\):[0-9]*:[0-9]*: warning: code should be clang-formatted.*/\1/p' | sort -u)

if ((${#differing[@]} == 0)); then
    echo "check_format.sh: ${#files[@]} files, all formatted"
    exit 0
fi
lines=0
for file in "${differing[@]}"; do
    echo "$file"
    changed=$("$formatter" --style=file "$file" | diff "$file" - | grep -c '^<') || true
    lines=$((lines + changed))
done
echo "check_format.sh: ${#differing[@]} of ${#files[@]} files differ, $lines of their lines would change" >&2
exit 1
