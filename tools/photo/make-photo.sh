#!/usr/bin/env bash
# Makes data/photo.jpg, a 1024x768 4:2:0 photograph as a camera or the web
# gives one, on which the scaled decoding is timed and checked; Debian's
# tools only (imagemagick, libjpeg-turbo-progs), encoded by
# tools/jpeg/encode-420.sh at quality 90:
#   tools/photo/make-photo.sh [OUTPUT.jpg]       default: data/photo.jpg
#   tools/photo/make-photo.sh --source WALLPAPER.jpg
#       first remakes data/photo.source.png from the wallpaper that
#       data/photo.NOTICE names (Debian's plasma-workspace-wallpapers).
# The photo tests check that the committed picture is what this script
# makes from data/photo.source.png, byte for byte.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
source_png="$root/data/photo.source.png"
if [ "${1:-}" = "--source" ]; then
    wallpaper="${2:?--source needs the path of the wallpaper}"
    shift 2
    # Cropped to 4:3 about its centre; -strip leaves no metadata or date in the PNG.
    /usr/bin/convert "$wallpaper" -resize '1024x768^' -gravity center -extent 1024x768 -strip "$source_png"
fi
output="${1:-$root/data/photo.jpg}"
# About 125 KB, in the 100-200 KB of a web photo of this size.
"$root/tools/jpeg/encode-420.sh" "$source_png" 90 "$output"
