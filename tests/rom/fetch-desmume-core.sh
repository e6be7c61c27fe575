#!/usr/bin/env bash
# Puts Debian's DeSmuME libretro core under build/libretro-desmume without
# installing the package: through apt it would pull in the whole retroarch
# front end, of which the tests need nothing. Does nothing when the core is
# already there, or when the package is installed and no DIR is given.
# Prints the path of the core.
#   tests/rom/fetch-desmume-core.sh [DIR]     (default build/libretro-desmume)
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
libretro=usr/lib/x86_64-linux-gnu/libretro/desmume_libretro.so
if [ $# -eq 0 ] && [ -f "/$libretro" ]; then
    echo "/$libretro"
    exit 0
fi
dir="${1:-$root/build/libretro-desmume}"
core="$dir/$libretro"

if [ ! -f "$core" ]; then
    work="$(mktemp -d)"
    chmod 755 "$work"  # apt downloads as its own user
    trap 'rm -rf "$work"' EXIT
    # A machine whose package lists are old or empty gets them read first.
    (cd "$work" && { apt-get download -q libretro-desmume >/dev/null 2>&1 ||
                     { apt-get update -qq && apt-get download -q libretro-desmume >/dev/null; }; })
    mkdir -p "$dir"
    dpkg-deb -x "$work"/libretro-desmume_*.deb "$dir"
    [ -f "$core" ] || { echo "$0: the package holds no $core" >&2; exit 1; }
fi
echo "$core"
