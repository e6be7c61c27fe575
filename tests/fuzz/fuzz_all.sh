#!/usr/bin/env bash
# make fuzz: every target for SECONDS, as many at once as there are JOBS.
# Each grows its corpus in BUILD/corpus/<target> (kept between runs) and
# keeps crashes, leaks and timeouts in BUILD/findings/<target>; the status is
# non-zero when there is any finding.
#   fuzz_all.sh BUILD SECONDS JOBS
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1 seconds=$2 jobs=$3
# The targets the build made (tests/fuzz/CMakeLists.txt writes the list).
list=$build/tests/fuzz/fuzz_targets.txt
[ -f "$list" ] || { echo "fuzz_all.sh: $list is missing: build with make fuzz-build" >&2; exit 2; }
mapfile -t targets <"$list"

run_one() {
    local name=$1
    "$here/run.sh" fuzz "$build/tests/fuzz/fuzz_$name" "$here/seeds/$name" "$build/corpus/$name" "$seconds" \
        "$build/findings/$name" >"$build/fuzz_$name.log" 2>&1 || true
    grep -E '^stat::number_of_executed_units|^#[0-9]+.*DONE' "$build/fuzz_$name.log" | tail -n 2 |
        sed "s/^/$name: /"
}
export -f run_one
export here build seconds
mkdir -p "$build"
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one {}'

findings=$(find "$build/findings" -type f 2>/dev/null | sort)
if [ -n "$findings" ]; then
    echo "Findings (logs in $build/fuzz_<target>.log):"
    echo "$findings"
    exit 1
fi
echo "No findings."
