#!/usr/bin/env bash
# Instructions per pixel of each decoder, counted by callgrind and so
# independent of the machine's load, on the built-in picture and the
# 256x192 4:2:0 quality-75 photographs of data/bench. Each decoder runs once
# a picture in a process of its own; only its decode function is counted.
# Then where our decoder's instructions go on the built-in picture, unless
# --summary is given.
#   tests/bench/instructions.sh BUILD_DIR [--summary]
set -euo pipefail
build=${1:?usage: $0 BUILD_DIR [--summary]}
summary=${2:-}
root=$(cd "$(dirname "$0")/../.." && pwd)
pictures=("$root/data/titlescreen.jpg" "$root"/data/bench/*-256x192-420-q75.jpg)
decode_once=$build/tests/bench/decode_once
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
TARGET=0.80  # ours / libjpeg-turbo without SIMD, on every picture

# count LABEL DECODER PICTURE [ENV...]: runs it and leaves the total in $work/LABEL.ir
count() {
    local label=$1 decoder=$2 picture=$3
    shift 3
    # Positions and names written out in full, for hot_lines.py.
    env "$@" valgrind --tool=callgrind --toggle-collect="quorlen_bench_$decoder" --compress-pos=no --compress-strings=no \
        --callgrind-out-file="$work/$label.out" "$decode_once" "$decoder" "$picture" \
        >"$work/$label.log" 2>"$work/$label.valgrind" || true
    # The file's "totals:" line holds the counted instructions (Ir); a run that did not decode counts nothing.
    if grep -q decoded "$work/$label.log"; then
        awk '/^(summary|totals):/ {print $2; exit}' "$work/$label.out" >"$work/$label.ir"
    else
        echo - >"$work/$label.ir"
    fi
}

echo "Instructions per pixel under callgrind, one decode each (ratios: ours / the named decoder):"
printf '  %-26s %8s %8s %10s %8s | %10s %9s %8s\n' picture ours tj tj-nosimd stb ours/nosimd ours/simd ours/stb
worst=""
for picture in "${pictures[@]}"; do
    name=$(basename "$picture" .jpg)
    count "ours-$name" ours "$picture"
    count "turbojpeg-$name" turbojpeg "$picture"
    count "nosimd-$name" turbojpeg "$picture" JSIMD_FORCENONE=1
    count "stb-$name" stb "$picture"
    size=$(head -1 "$work/turbojpeg-$name.log" | awk '{print $2}')
    awk -v name="$name" -v size="$size" -v ours="$(cat "$work/ours-$name.ir")" \
        -v simd="$(cat "$work/turbojpeg-$name.ir")" -v nosimd="$(cat "$work/nosimd-$name.ir")" \
        -v stb="$(cat "$work/stb-$name.ir")" 'BEGIN {
        split(size, wh, "x"); px = wh[1] * wh[2]
        if (px == 0 || ours == "-" || simd == "-" || nosimd == "-" || stb == "-") {
            printf "  %-26s some decoder did not decode it\n", name; exit
        }
        printf "  %-26s %8.1f %8.1f %10.1f %8.1f | %10.2f %9.2f %8.2f\n", name, ours / px, simd / px, nosimd / px,
               stb / px, ours / nosimd, ours / simd, ours / stb
    }' | tee -a "$work/table"
done
awk -v target="$TARGET" -v count="${#pictures[@]}" '
    NF == 9 { rows++; if ($7 > worst) { worst = $7; name = $1 } }
    END {
        if (rows < count) printf "  ours / libjpeg-turbo without SIMD: not measured on every picture (target <= %.2f: NOT met)\n", target
        else printf "  ours / libjpeg-turbo without SIMD: worst %.2f (%s) (target <= %.2f: %s)\n", worst, name, target,
                    worst <= target ? "met" : "NOT met"
    }' "$work/table"

echo
echo "The view (JPEG_DecodeView) at JPEG_FitScale's scale into 256x192, instructions per pixel written:"
mapfile -t viewPictures < <("$root/tests/bench/make_pictures.sh" "$work/pictures")
for file in "${viewPictures[@]}"; do
    valgrind --tool=callgrind --toggle-collect=quorlen_bench_view --callgrind-out-file="$work/view.out" \
        "$decode_once" view "$file" >"$work/view.log" 2>/dev/null || true
    read -r _ size verdict scale <"$work/view.log"
    awk -v name="$(basename "$file" .jpg)" -v size="$size" -v verdict="$verdict" -v scale="$scale" \
        -v ir="$(awk '/^(summary|totals):/ {print $2; exit}' "$work/view.out")" 'BEGIN {
        split(size, wh, "x")
        if (verdict != "decoded") printf "  %-26s fails\n", name
        else printf "  %-26s %4s %12d instructions  %8.1f per pixel\n", name, scale, ir, ir / (wh[1] * wh[2])
    }'
done

[ "$summary" = --summary ] && exit 0
title=$(basename "${pictures[0]}" .jpg)
size=$(head -1 "$work/turbojpeg-$title.log" | awk '{print $2}')
echo
echo "Where our decoder's instructions go on $title.jpg:"
"$root/tests/bench/hot_lines.py" "$work/ours-$title.out" "$root/source/jpeg.cpp" "$(( ${size%x*} * ${size#*x} ))"
if [ "$root/source/jpeg.cpp" -nt "$decode_once" ]; then
    echo "  (source/jpeg.cpp changed after the build: the lines shown may not be the ones counted)"
fi
