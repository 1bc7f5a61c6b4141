#!/usr/bin/env bash
# Installs the Debian packages the project needs to build, test and benchmark.
# Usage: scripts/install-deps.sh [build|test|bench]   (default: build; each includes the one before)
set -euo pipefail
what=${1:-build}
build_pkgs=(dpf-source build-essential cmake pkg-config libgl-dev libgl1-mesa-dev libx11-dev libxext-dev
  libxrandr-dev libxcursor-dev libdbus-1-dev libjack-jackd2-dev libsdl2-dev librubberband-dev libmpg123-dev patch)
test_pkgs=(libgtest-dev libgmock-dev googletest libbenchmark-dev lilv-utils sordi jackd2 xvfb x11-apps
  imagemagick xauth xdotool mesa-utils sox lame libxtst-dev
  libgl1-mesa-dri ardour lv2-dev)
# Reference tools that bench/compare.sh measures against.
bench_pkgs=(mpg123 ffmpeg rubberband-cli aubio-tools time)
pkgs=("${build_pkgs[@]}")
case "$what" in
  test) pkgs+=("${test_pkgs[@]}") ;;
  bench) pkgs+=("${test_pkgs[@]}" "${bench_pkgs[@]}") ;;
esac
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo env DEBIAN_FRONTEND=noninteractive apt-get update
$sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 install -y --no-install-recommends "${missing[@]}"
