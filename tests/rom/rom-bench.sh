#!/usr/bin/env bash
# Prints the decode times that quorlen-bench.nds measures with the DS timers
# and shows on its console, read back from the emulator's screen: the title
# picture, and the view at 1/4 of the 1024x768 photograph into 256x192.
# The emulator's timing is approximate, and the ROM runs with caches off.
#   tests/rom/rom-bench.sh QUORLEN_ROM BENCH_ROM
set -euo pipefail
text="$("$1" --frames 120 --text "$2")"
# The microseconds of the first console text that matches a pattern, or nothing.
micros() { echo "$text" | grep -o "$1 [0-9]* us" | head -n 1 | grep -o '[0-9]* us' | tr -dc 0-9 || true; }
title="$(micros 'decode')"
view="$(micros 'view 1/4')"
[ -n "$title" ] || { echo "$0: no title decode time on the ROM's console" >&2; exit 1; }
echo "title decode: $title us (emulated)"
[ -n "$view" ] || { echo "$0: no view time on the ROM's console ($(echo "$text" | grep -o 'view 1/4 refused [0-9]*' || echo nothing))" >&2; exit 1; }
echo "photo 1024x768 at 1/4 into 256x192: $view us (emulated)"
