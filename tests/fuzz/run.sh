#!/usr/bin/env bash
# Runs a fuzz target in one of three ways:
#   run.sh replay TARGET SEEDS CORPUS        every seed and every file of the bad-input
#                                            corpus (in the target's form) once, no fuzzing
#   run.sh smoke TARGET SEEDS WORK RUNS      RUNS executions from a copy of SEEDS, random seed 1
#   run.sh fuzz TARGET SEEDS WORK SECONDS FINDINGS
#                                            fuzzing for SECONDS; new inputs go to WORK,
#                                            crashes, leaks and timeouts to FINDINGS
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mode=$1 target=$2
shift 2
common=(-timeout=10 -rss_limit_mb=2048 -dict="$here/jpeg.dict")
name=$(basename "$target")
[ "$name" = fuzz_keyboard ] && common=(-timeout=20 -rss_limit_mb=2048 -max_len=8000)

# Runs a command with its output kept: the last lines when it passes, all of
# the report when it fails.
quiet() {
    local log status=0
    log=$(mktemp)
    "$@" >"$log" 2>&1 || status=$?
    if [ $status -eq 0 ]; then tail -n 3 "$log"; else cat "$log"; fi
    rm -f "$log"
    return $status
}

case "$mode" in
    replay)
        seeds=$1 corpus=$2
        # The bad-input corpus in the target's own input form.
        inputs=$(mktemp -d)
        trap 'rm -rf "$inputs"' EXIT
        python3 -B "$here/corpus_inputs.py" "${name#fuzz_}" "$corpus" "$inputs"
        files=()
        for dir in "$seeds" "$inputs"; do
            while IFS= read -r -d '' f; do files+=("$f"); done < <(find "$dir" -maxdepth 1 -type f -print0 | sort -z)
        done
        quiet "$target" "${common[@]}" "${files[@]}"
        echo "${#files[@]} inputs"
        ;;
    smoke)
        seeds=$1 work=$2 runs=$3
        # A fresh copy each time: libFuzzer adds new inputs to its first folder.
        rm -rf "$work" && mkdir -p "$work" && cp "$seeds"/* "$work"/
        quiet "$target" "${common[@]}" -seed=1 -runs="$runs" -artifact_prefix="$work/" "$work"
        ;;
    fuzz)
        seeds=$1 work=$2 seconds=$3 findings=$4
        mkdir -p "$work" "$findings"
        "$target" "${common[@]}" -max_total_time="$seconds" -print_final_stats=1 \
            -artifact_prefix="$findings/" "$work" "$seeds"
        ;;
    *) echo "usage: $0 replay|smoke|fuzz TARGET ..." >&2; exit 2 ;;
esac
