#!/usr/bin/env bash
# make bench: the decoders side by side on pictures made for the run, the
# simulator's frame rate, the decoder's ARM9 size and stack, and the ROM's
# emulated title decode and 1/4 photo view where the ROM can be built.
#   tests/bench/run.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: $0 BUILD_DIR}
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mapfile -t pictures < <("$root/tests/bench/make_pictures.sh" "$work")
"$build/tests/bench/decoder_bench" "${pictures[@]}"
echo
"$build/tests/bench/simulator_bench"
echo
"$root/tests/bench/arm9_figures.py" "$root"
echo
if grep -q '^rom-bench:' "$root/Makefile"; then
    lines=$("${MAKE:-make}" --no-print-directory -C "$root" rom-bench 2>&1 | grep -E 'title decode:|at 1/4 into|no view time' || true)
    echo "ROM on the emulator:"
    echo "${lines:-make rom-bench printed no decode line}" | sed 's/^/  /'
    echo "  (the emulator's timing is approximate and it models no caches: a figure to compare runs, not the hardware)"
else
    echo "ROM on the emulator: skipped, there is no make rom-bench yet"
fi
