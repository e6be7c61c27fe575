#!/usr/bin/env bash
# Instructions per pixel of each decoder on the built-in picture, counted by
# callgrind and so independent of the machine's load. Each decoder runs once
# in a process of its own; only its decode function is counted.
#   tests/bench/instructions.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: $0 BUILD_DIR}
root=$(cd "$(dirname "$0")/../.." && pwd)
picture=$root/data/titlescreen.jpg
decode_once=$build/tests/bench/decode_once
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# count LABEL DECODER [ENV...]: runs it and leaves the total in $work/LABEL.ir
count() {
    local label=$1 decoder=$2
    shift 2
    # Positions and names written out in full, for hot_lines.py.
    env "$@" valgrind --tool=callgrind --toggle-collect="quorlen_bench_$decoder" --compress-pos=no --compress-strings=no \
        --callgrind-out-file="$work/$label.out" "$decode_once" "$decoder" "$picture" \
        >"$work/$label.log" 2>"$work/$label.valgrind" || true
    # The file's "totals:" line holds the counted instructions (Ir).
    awk '/^(summary|totals):/ {print $2; exit}' "$work/$label.out" >"$work/$label.ir"
}

count ours ours
count turbojpeg turbojpeg
count turbojpeg-nosimd turbojpeg JSIMD_FORCENONE=1
count stb stb

size=$(head -1 "$work/turbojpeg.log" | awk '{print $2}')
pixels=$(( ${size%x*} * ${size#*x} ))
ir() { cat "$work/$1.ir"; }

echo "Instructions per pixel under callgrind, built-in picture ($size), one decode each:"
for label in ours turbojpeg turbojpeg-nosimd stb; do
    awk -v label="$label" -v ir="$(ir "$label")" -v px="$pixels" \
        'BEGIN { printf "  %-18s %12d instructions  %8.1f per pixel\n", label, ir, ir / px }'
done
failed=""
for label in ours turbojpeg turbojpeg-nosimd stb; do
    grep -q decoded "$work/$label.log" || failed="$failed $label"
done
if [ -n "$failed" ]; then
    echo "  no ratios: these did not decode the picture:$failed"
else
    awk -v ours="$(ir ours)" -v simd="$(ir turbojpeg)" -v nosimd="$(ir turbojpeg-nosimd)" -v stb="$(ir stb)" 'BEGIN {
        printf "  ours / libjpeg-turbo without SIMD: %.2f (target < 1.00: %s)\n", ours / nosimd, ours < nosimd ? "met" : "NOT met"
        printf "  ours / libjpeg-turbo with SIMD:    %.2f\n", ours / simd
        printf "  ours / stb_image:                  %.2f\n", ours / stb
    }'
fi
echo
echo "Where our decoder's instructions go:"
"$root/tests/bench/hot_lines.py" "$work/ours.out" "$root/source/jpeg.cpp" "$pixels"
if [ "$root/source/jpeg.cpp" -nt "$decode_once" ]; then
    echo "  (source/jpeg.cpp changed after the build: the lines shown may not be the ones counted)"
fi
