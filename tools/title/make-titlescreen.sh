#!/usr/bin/env bash
# Makes the built-in title picture from its source image, with Debian's tools
# only (imagemagick, libjpeg-turbo-progs, python3):
#   tools/title/make-titlescreen.sh [OUTPUT.jpg]     default: data/titlescreen.jpg
# Run by hand after changing the source image; the title tests check that the
# committed picture is what this script makes, byte for byte.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
output="${1:-$root/data/titlescreen.jpg}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# /usr/bin/convert explicitly: another convert may come first on the PATH.
# PPM carries only the samples, so nothing of the PNG's metadata reaches cjpeg.
/usr/bin/convert "$root/data/titlescreen.source.png" -depth 8 ppm:"$work/source.ppm"
# Baseline tables (8-bit entries), optimised Huffman tables, 4:2:0, no restarts.
cjpeg -baseline -optimize -quality 95 -sample 2x2,1x1,1x1 -dct int \
    -outfile "$work/cjpeg.jpg" "$work/source.ppm"
python3 "$here/jfif_layout.py" "$work/cjpeg.jpg" "$work/titlescreen.jpg"
mv "$work/titlescreen.jpg" "$output"
