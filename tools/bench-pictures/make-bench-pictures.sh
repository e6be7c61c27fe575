#!/usr/bin/env bash
# Makes the photographs that the decoder is timed on, in the ROM bench and
# beside the host figures: 256x192 pictures as a DS program would embed
# them, three at quality 75 with 4:2:0 chroma (the set whose mean the
# targets speak of) and three others reported beside it (quality 95, 4:2:2,
# greyscale). Debian's tools only (imagemagick, libjpeg-turbo-progs):
#   tools/bench-pictures/make-bench-pictures.sh [OUTPUT_DIR]    default: data/bench
#   tools/bench-pictures/make-bench-pictures.sh --source WALLPAPERS [OUTPUT_DIR]
#       first remakes data/bench/*.source.png from the wallpapers folder of
#       Debian's plasma-workspace-wallpapers (/usr/share/wallpapers), as
#       data/bench/NOTICE says.
# Prints the path of each picture made. The data tests check that the
# committed pictures are what this script makes from the source images,
# byte for byte.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
sources="$root/data/bench"

# Each source image: its name here and the wallpaper it is cut from.
wallpapers=(boats:EveningGlow forest:Path leaf:FallenLeaf grey:Grey)
# Each picture: the source image, the chroma sampling of cjpeg and the quality.
# The first three are the timed set; the rest are reported beside it.
pictures=(boats:420:75 forest:420:75 leaf:420:75 boats:420:95 boats:422:75 grey:grey:75)

if [ "${1:-}" = "--source" ]; then
    folder="${2:?--source needs the wallpapers folder}"
    shift 2
    for entry in "${wallpapers[@]}"; do
        # Cropped to 4:3 about its centre; -strip leaves no metadata or date in the PNG.
        /usr/bin/convert "$folder/${entry#*:}/contents/images/2560x1600.jpg" -resize '256x192^' \
            -gravity center -extent 256x192 -strip "$sources/${entry%%:*}.source.png"
    done
fi
output="${1:-$sources}"
mkdir -p "$output"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

for entry in "${pictures[@]}"; do
    IFS=: read -r name sampling quality <<<"$entry"
    # /usr/bin/convert explicitly: another convert may come first on the PATH.
    # PPM carries only the samples, so nothing of the PNG's metadata reaches cjpeg.
    /usr/bin/convert "$sources/$name.source.png" -depth 8 ppm:"$work/$name.ppm"
    case $sampling in
        420) colour=(-sample 2x2,1x1,1x1) ;;
        422) colour=(-sample 2x1,1x1,1x1) ;;
        grey) colour=(-grayscale) ;;
    esac
    # Baseline tables (8-bit entries), optimised Huffman tables, no restarts.
    file="$name-256x192-$sampling-q$quality.jpg"
    cjpeg -baseline -optimize -quality "$quality" "${colour[@]}" -dct int \
        -outfile "$work/$file" "$work/$name.ppm"
    mv "$work/$file" "$output/$file"
    echo "$output/$file"
done
