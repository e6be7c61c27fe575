#!/usr/bin/env bash
# Prints the title decode time that quorlen-bench.nds measures with the DS
# timers and shows on its console, read back from the emulator's screen.
# The emulator's timing is approximate, and the ROM runs with caches off.
#   tests/rom/rom-bench.sh QUORLEN_ROM BENCH_ROM
set -euo pipefail
line="$("$1" --frames 120 --text "$2" | grep -o 'decode [0-9]* us' || true)"
[ -n "$line" ] || { echo "$0: no decode time on the ROM's console" >&2; exit 1; }
echo "title decode: $(echo "$line" | tr -dc 0-9) us (emulated)"
