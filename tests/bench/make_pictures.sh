#!/usr/bin/env bash
# Makes the benchmark pictures in DIR from ImageMagick's built-in wizard
# painting, so that nothing large lives in the repository. Prints one path a
# line, in table order: first the built-in title picture and the committed
# photographs of data/bench, which the ROM bench times too.
#   tests/bench/make_pictures.sh DIR
set -euo pipefail
dir=${1:?usage: $0 DIR}
root=$(cd "$(dirname "$0")/../.." && pwd)
# /usr/local/bin may hold a stand-in convert; ImageMagick 6's is the one wanted.
convert=/usr/bin/convert

mkdir -p "$dir"
"$convert" wizard: -resize '256x192^' -gravity center -extent 256x192 "ppm:$dir/wizard-256x192.ppm"
"$convert" wizard: -resize '1024x768^' -gravity center -extent 1024x768 "ppm:$dir/wizard-1024x768.ppm"

echo "$root/data/titlescreen.jpg"
# The photographs that the ROM bench times too.
printf '%s\n' "$root"/data/bench/*.jpg
for quality in 75 95; do
    for sampling in 420:2x2 422:2x1 444:1x1 grey:; do
        name=${sampling%%:*} factors=${sampling#*:}
        out="$dir/wizard-256x192-$name-q$quality.jpg"
        if [ "$name" = grey ]; then
            cjpeg -baseline -quality "$quality" -grayscale -outfile "$out" "$dir/wizard-256x192.ppm"
        else
            cjpeg -baseline -quality "$quality" -sample "$factors" -outfile "$out" "$dir/wizard-256x192.ppm"
        fi
        echo "$out"
    done
done
out="$dir/wizard-1024x768-420-q75.jpg"
cjpeg -baseline -quality 75 -sample 2x2 -outfile "$out" "$dir/wizard-1024x768.ppm"
echo "$out"
rm -f "$dir"/wizard-*.ppm
