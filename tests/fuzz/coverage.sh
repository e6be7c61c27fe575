#!/usr/bin/env bash
# Line and branch coverage that the fuzz corpora reach: builds the targets
# with clang's source-based coverage (no sanitizers) in build/fuzz-coverage,
# runs each target once over its grown corpus (build/fuzz/corpus/<target>),
# its seeds and the bad-input corpus (in its input form), and reports the files it is about.
#   tests/fuzz/coverage.sh [JOBS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$root/build/fuzz-coverage
flags="-fsanitize=fuzzer-no-link -fprofile-instr-generate -fcoverage-mapping"
CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORLEN_FUZZ=ON \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" >/dev/null
cmake --build "$build" -j "${1:-$(nproc)}" --target fuzz_all >/dev/null 2>&1

declare -A sources=(
    [decoder]="$root/source/jpeg.cpp"
    [headers]="$root/source/jpeg.cpp"
    [huffman]="$root/source/jpeg.cpp"
    [keyboard]="$root/source/main.cpp $root/platform/common/console.cpp"
    [reference]="$root/source/jpeg.cpp"
)
# The header and Huffman targets reach only part of the decoder's file: their
# own functions are reported.
declare -A functions=(
    [headers]="JPEG_Match|JPEG_Decoder_ReadHeaders|JPEG_FrameHeader_Read|JPEG_ScanHeader_Read|JPEG_HuffmanTable_Skip|JPEG_SegmentEnd|JPEG_FrameFailure"
    [huffman]="JPEG_HuffmanTable_Read"
)
for name in decoder headers huffman keyboard reference; do
    target=$build/tests/fuzz/fuzz_$name
    corpus=$build/bad-corpus/$name
    rm -rf "$corpus"
    python3 -B "$here/corpus_inputs.py" "$name" "$root/tests/corpus/bad" "$corpus"
    dirs=("$here/seeds/$name" "$corpus")
    [ -d "$root/build/fuzz/corpus/$name" ] && dirs=("$root/build/fuzz/corpus/$name" "${dirs[@]}")
    rm -f "$build"/$name-*.profraw
    # -runs=0 runs every input of the folders once and fuzzes nothing.
    LLVM_PROFILE_FILE="$build/$name-%p.profraw" "$target" -runs=0 -timeout=20 "${dirs[@]}" >/dev/null 2>&1
    llvm-profdata-14 merge -o "$build/$name.profdata" "$build"/$name-*.profraw
    echo "== $name ($(find "${dirs[@]}" -maxdepth 1 -type f | wc -l) inputs)"
    if [ -n "${functions[$name]:-}" ]; then
        # shellcheck disable=SC2086
        llvm-cov-14 report --show-functions "$target" -instr-profile="$build/$name.profdata" ${sources[$name]} |
            grep -E "^Name|^_ZL?[0-9]+(${functions[$name]})" | c++filt
    else
        # shellcheck disable=SC2086
        llvm-cov-14 report "$target" -instr-profile="$build/$name.profdata" ${sources[$name]} |
            sed -e '2d' -e '/^---/,$d'
    fi
done
