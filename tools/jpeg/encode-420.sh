#!/usr/bin/env bash
# Encodes a PNG as the committed pictures in data/ are encoded, with Debian's
# tools only (imagemagick, libjpeg-turbo-progs): baseline tables (8-bit
# entries), optimised Huffman tables, 4:2:0, no restarts, no metadata.
#   tools/jpeg/encode-420.sh SOURCE.png QUALITY OUTPUT.jpg
set -euo pipefail

source_png="$1" quality="$2" output="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# /usr/bin/convert explicitly: another convert may come first on the PATH.
# PPM carries only the samples, so nothing of the PNG's metadata reaches cjpeg.
/usr/bin/convert "$source_png" -depth 8 ppm:"$work/source.ppm"
cjpeg -baseline -optimize -quality "$quality" -sample 2x2,1x1,1x1 -dct int \
    -outfile "$work/out.jpg" "$work/source.ppm"
mv "$work/out.jpg" "$output"
