#!/usr/bin/env bash
# Makes a 4000x3000 4:2:0 quality-90 photograph, a camera's size, from the
# 1024x768 photograph's source (data/photo.source.png): the picture and its
# mirror images side by side and one above the other, repeated and cropped,
# so that every pixel keeps the photograph's own detail and the file has a
# photo's bits per pixel. The DS bench that reads it through a reader builds
# it at build time (nothing this large is committed). Debian's tools only
# (imagemagick, libjpeg-turbo-progs), encoded by tools/jpeg/encode-420.sh:
#   tools/photo/make-large-photo.sh OUTPUT.jpg
set -euo pipefail

output="${1:?usage: $0 OUTPUT.jpg}"
root="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# A 2048x1536 tile whose opposite edges meet without a seam, repeated from
# the top-left corner over 4000x3000.
/usr/bin/convert "$root/data/photo.source.png" \( +clone -flop \) +append \( +clone -flip \) -append \
    -write mpr:tile +delete -size 4000x3000 tile:mpr:tile -strip "$work/large.png"
"$root/tools/jpeg/encode-420.sh" "$work/large.png" 90 "$work/large.jpg"
mv "$work/large.jpg" "$output"
