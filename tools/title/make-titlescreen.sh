#!/usr/bin/env bash
# Makes the built-in title picture from its source image, with Debian's tools
# only (imagemagick, libjpeg-turbo-progs, python3): tools/jpeg/encode-420.sh
# at quality 95, then jfif_layout.py.
#   tools/title/make-titlescreen.sh [OUTPUT.jpg]     default: data/titlescreen.jpg
# Run by hand after changing the source image; the title tests check that the
# committed picture is what this script makes, byte for byte.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
output="${1:-$root/data/titlescreen.jpg}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"$root/tools/jpeg/encode-420.sh" "$root/data/titlescreen.source.png" 95 "$work/cjpeg.jpg"
python3 "$here/jfif_layout.py" "$work/cjpeg.jpg" "$work/titlescreen.jpg"
mv "$work/titlescreen.jpg" "$output"
