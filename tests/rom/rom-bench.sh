#!/usr/bin/env bash
# Prints the decode times that quorlen-bench.nds measures with the DS timers
# and shows on its console, read back from the emulator's screen: the title
# picture, the view at 1/4 of the 1024x768 photograph into 256x192, and the
# progressive twins' views with the coefficient memory each needed and
# whether their pixels are the baseline file's.
# The emulator's timing is approximate, and the ROM runs with caches off.
#   tests/rom/rom-bench.sh QUORLEN_ROM BENCH_ROM
set -euo pipefail
# Up to the last line the ROM prints; what is missing is named below.
text="$("$1" --frames 1200 --text --until 'pixels prog title' "$2" 2>/dev/null || true)"
# The microseconds of the first console text that matches a pattern, or nothing.
micros() { echo "$text" | grep -o "$1 [0-9]* us" | head -n 1 | grep -o '[0-9]* us' | tr -dc 0-9 || true; }
title="$(micros 'decode')"
view="$(micros 'view 1/4')"
[ -n "$title" ] || { echo "$0: no title decode time on the ROM's console" >&2; exit 1; }
echo "title decode: $title us (emulated)"
[ -n "$view" ] || { echo "$0: no view time on the ROM's console ($(echo "$text" | grep -o 'view 1/4 refused [0-9]*' || echo nothing))" >&2; exit 1; }
echo "photo 1024x768 at 1/4 into 256x192: $view us (emulated)"
# LABEL as the ROM prints it, and what the line names.
progressive() {
    local time memory pixels
    time="$(micros "$1")"
    [ -n "$time" ] || { echo "$0: no '$1' time on the ROM's console ($(echo "$text" | grep -o "$1 refused [0-9]*\|$1 needs [0-9]* B" || echo nothing))" >&2; exit 1; }
    memory="$(echo "$text" | grep -o "need $1 [0-9]* B" | grep -o '[0-9]* B$' || echo '? B')"
    case "$(echo "$text" | grep -o "pixels $1 [a-z]*" | grep -o '[a-z]*$' || true)" in
        same) pixels="as the baseline file's" ;;
        differ) pixels="DIFFER from the baseline file's" ;;
        *) pixels="not compared" ;;
    esac
    echo "progressive $2: $time us (emulated), coefficient memory $memory, pixels $pixels"
}
progressive 'prog title' 'title 256x192 at 1/1'
progressive 'prog 1/4' 'photo 1024x768 at 1/4'
progressive 'prog 1/8' 'photo 1024x768 at 1/8'
echo "  (baseline photo at 1/8: $(micros 'view 1/8') us)"
