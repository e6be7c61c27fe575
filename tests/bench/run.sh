#!/usr/bin/env bash
# make bench: the decoders side by side on pictures made for the run, the
# simulator's frame rate, the decoder's ARM9 size and stack, and the ROM's
# emulated title decode, 1/4 photo view, decoder bench and large photograph
# read through a reader, where the ROM can be built.
#   tests/bench/run.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: $0 BUILD_DIR}
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mapfile -t pictures < <("$root/tests/bench/make_pictures.sh" "$work")
# Progressive twins of the 256x192 and 1024x768 wizard at 4:2:0 (libjpeg's
# default script, the same coefficients), which ours decodes through the view.
for size in 256x192 1024x768; do
    jpegtran -progressive -outfile "$work/wizard-$size-420-q75-progressive.jpg" "$work/wizard-$size-420-q75.jpg"
    pictures+=("$work/wizard-$size-420-q75-progressive.jpg")
done
"$build/tests/bench/decoder_bench" "${pictures[@]}"
echo
"$root/tests/bench/instructions.sh" "$build" --summary
echo
"$build/tests/bench/simulator_bench"
echo
"$root/tests/bench/arm9_figures.py" "$root"
echo
if grep -q '^rom-bench:' "$root/Makefile"; then
    rom_bench=$("${MAKE:-make}" --no-print-directory -C "$root" rom-bench 2>&1 || true)
    lines=$(echo "$rom_bench" | grep -E 'title decode:|at 1/4 into|no view time|^progressive |baseline photo at 1/8|rom-bench.sh: no' || true)
    echo "ROM on the emulator, with its JIT:"
    echo "${lines:-make rom-bench printed no decode line}" | sed 's/^/  /'
    echo "  (the JIT charges fixed cycles per instruction, times main RAM as if the caches were on and models no interlocks)"
    echo
    # The ARM9 figures of rom_figures.py, from its first line on.
    figures=$(echo "$rom_bench" | sed -n '/^The decoder alone on the ARM9/,$p')
    echo "${figures:-make rom-bench printed no decoder bench table: $(echo "$rom_bench" | tail -n 1)}"
else
    echo "ROM on the emulator: skipped, there is no make rom-bench yet"
fi
