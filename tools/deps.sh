#!/usr/bin/env bash
# Installs the Debian packages that a make target needs, or, when not root,
# stops with the exact apt-get line to run as root.
#   tools/deps.sh run|test|rom-bench|bench|rom|run-rom|fuzz
set -euo pipefail

common=(cmake g++ make pkg-config python3 libsdl2-dev libpng-dev)
case "${1:-test}" in
    run) wanted=("${common[@]}" libjpeg62-turbo-dev) ;;
    # rom-bench builds and runs what test does, and makes its 4000x3000
    # photograph with imagemagick and cjpeg (libjpeg-turbo-progs).
    test|rom-bench) wanted=("${common[@]}" libgtest-dev libgmock-dev libjpeg62-turbo-dev libturbojpeg0-dev
                  libjpeg-turbo-progs imagemagick clang-14 libclang-rt-14-dev
                  gcc-arm-none-eabi libnewlib-arm-none-eabi libstdc++-arm-none-eabi-dev libtinyxml2.6.2v5) ;;
    bench) wanted=("${common[@]}" libbenchmark-dev libjpeg62-turbo-dev libturbojpeg0-dev libstb-dev
                   libjpeg-turbo-progs imagemagick valgrind gcc-arm-none-eabi libnewlib-arm-none-eabi
                   libstdc++-arm-none-eabi-dev libtinyxml2.6.2v5 libgtest-dev libgmock-dev) ;;
    # The timed ROM's progressive pictures are made with jpegtran (libjpeg-turbo-progs).
    rom) wanted=("${common[@]}" gcc-arm-none-eabi libnewlib-arm-none-eabi libstdc++-arm-none-eabi-dev
                 libjpeg-turbo-progs) ;;
    run-rom) wanted=("${common[@]}" gcc-arm-none-eabi libnewlib-arm-none-eabi libstdc++-arm-none-eabi-dev libjpeg-turbo-progs
                 desmume) ;;
    fuzz) wanted=("${common[@]}" clang-14 libclang-rt-14-dev libjpeg62-turbo-dev libgtest-dev libjpeg-turbo-progs) ;;
    *) echo "usage: $0 run|test|rom-bench|bench|rom|run-rom|fuzz" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
    echo "Missing Debian packages. Install them as root (or with sudo):" >&2
    echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
    exit 1
fi

# apt-get's output goes to a log, shown only when it fails.
root="$(cd "$(dirname "$0")/.." && pwd)"
log="$root/build/apt-get.log"
mkdir -p "$root/build"
echo "Installing: ${missing[*]} (apt-get's output in build/apt-get.log)"
export DEBIAN_FRONTEND=noninteractive
if ! { apt-get update && apt-get install -y --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
    tail -n 30 "$log" >&2
    echo "$0: apt-get failed; its whole output is in $log" >&2
    exit 1
fi
