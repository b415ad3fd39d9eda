#!/usr/bin/env bash
# Builds the libFuzzer harnesses (preset fuzz) and runs each of them in turn.
#
#   scripts/fuzz.sh [SECONDS] [HARNESS...]   fuzz each harness for SECONDS (default 600)
#   scripts/fuzz.sh --brief                  each harness on its seed corpus, then 5 s of
#                                            fuzzing from it (the test command's step)
#
# New inputs go to build/fuzz/corpus/<harness> (seeded from fuzz/corpus/<harness>, which
# stays as it is); inputs that break a property go to build/fuzz/findings/<harness>.
# SWFDL_FUZZ_TOLERATE='text|text' reports the named properties once and goes on (for
# faults that are known and await their mend). Exits 1 when any harness found a crash.
set -uo pipefail
cd "$(dirname "$0")/.."

seconds=600
brief=0
if [[ ${1:-} == --brief ]]; then
    brief=1
    seconds=5
    shift
elif [[ ${1:-} =~ ^[0-9]+$ ]]; then
    seconds=$1
    shift
fi
harnesses=("$@")
if ((${#harnesses[@]} == 0)); then
    harnesses=(reply_header content_fields file_name address redirect percent_decode share_link
        command_line link_list proxy_choice cookie_jar resume_record socks5_reply)
fi

cmake --preset fuzz >/dev/null && cmake --build --preset fuzz -j2 >/dev/null || {
    echo "fuzz build failed" >&2
    exit 1
}

# Dictionaries for the HTTP texts; reply headers need room for stray bytes past the limit.
optionsFor() {
    case $1 in
    reply_header) echo "-dict=fuzz/http.dict -max_len=12000" ;;
    content_fields | redirect | address) echo "-dict=fuzz/http.dict" ;;
    esac
}

failed=()
printf '%-16s %10s %8s %8s %8s %7s\n' harness runs cov ft corpus crashes
for harness in "${harnesses[@]}"; do
    binary=build/fuzz/fuzz/${harness}_fuzz
    seeds=fuzz/corpus/$harness
    work=build/fuzz/corpus/$harness
    findings=build/fuzz/findings/$harness
    log=build/fuzz/$harness.log
    mkdir -p "$work" "$findings"
    cp -n "$seeds"/* "$work"/ 2>/dev/null
    status=0
    if ((brief)); then
        # Every seed alone first: a seed that breaks a property names itself.
        "$binary" "$seeds"/* >"$log" 2>&1 || status=1
    fi
    if ((status == 0)); then
        # Fork mode goes on after a crash, so one known fault does not end the whole run.
        nice -n 10 "$binary" "$work" $(optionsFor "$harness") -max_total_time="$seconds" \
            -fork=1 -ignore_crashes=1 -artifact_prefix="$findings/" -print_final_stats=1 \
            >"$log" 2>&1 || status=1
    fi
    stats=$(grep -E '^#[0-9]+: cov:' "$log" | tail -1)
    runs=$(grep -o '^#[0-9]*' <<<"$stats" | tr -d '#')
    cov=$(grep -o 'cov: [0-9]*' <<<"$stats" | grep -o '[0-9]*')
    ft=$(grep -o 'ft: [0-9]*' <<<"$stats" | grep -o '[0-9]*')
    crashes=$(grep -o 'crash: [0-9]*/[0-9]*/[0-9]*' <<<"$stats" | cut -d/ -f3)
    crashes=$((${crashes:-0} + $(grep -c '^PROPERTY BROKEN' "$log")))
    printf '%-16s %10s %8s %8s %8s %7s\n' "$harness" "${runs:-?}" "${cov:-?}" "${ft:-?}" \
        "$(ls "$work" | wc -l)" "$crashes"
    if ((status != 0 || crashes > 0)); then
        failed+=("$harness")
        grep -m1 -A1 '^PROPERTY BROKEN' "$log" | sed 's/^/    /'
        # What each saved input breaks, once per property.
        for input in "$findings"/crash-*; do
            [[ -e $input ]] || continue
            "$binary" "$input" 2>&1 | grep -m1 -A1 -E '^PROPERTY BROKEN|ERROR: AddressSanitizer|runtime error' |
                tr -d '\n' | sed "s|^|    $(basename "$input"): |; s|$|\n|"
        done | awk '{ key = $0; sub(/^[^:]*: /, "", key); sub(/  .*/, "", key); if (!seen[key]++) print }' |
            head -20
    fi
done
if ((${#failed[@]})); then
    echo "properties broken in: ${failed[*]} (logs: build/fuzz/<harness>.log, inputs: build/fuzz/findings/)"
    exit 1
fi
