#!/usr/bin/env bash
# Installs the Debian packages the project needs to build, test and benchmark.
# Usage: scripts/install-deps.sh [build|windows|test|bench]
#        (default: build; windows adds the cross-compiler and Wine; test and bench include both)
set -euo pipefail
what=${1:-build}
build_pkgs=(dpf-source build-essential cmake pkg-config libgl-dev libgl1-mesa-dev libx11-dev libxext-dev
  libxrandr-dev libxcursor-dev libdbus-1-dev libjack-jackd2-dev libsdl2-dev libfftw3-dev libmpg123-dev patch
  libsndfile1-dev)
# The Windows cross build (scripts/build-windows.sh) and its tests under Wine (scripts/test-windows.sh).
windows_pkgs="g++-mingw-w64-x86-64-posix ninja-build wine wine64 zip unzip"
test_pkgs=(libgtest-dev libgmock-dev googletest libbenchmark-dev lilv-utils sordi jackd2 xvfb x11-apps
  imagemagick xauth xdotool mesa-utils sox lame ffmpeg libxtst-dev
  libgl1-mesa-dri ardour lv2-dev liblilv-dev jalv libjsoncpp-dev dbus xdg-desktop-portal xdg-desktop-portal-gtk
  clang libclang-rt-14-dev python3 $windows_pkgs)
# Reference tools that bench/compare.sh measures against (time(1) for CPU time and peak memory),
# what bench/tempo-set.sh builds the tempo evaluation set from (MIDI and ABC files of other
# packages, abcm2ps's ABC tunes, midge's pieces and mma's accompaniment grooves, rendered with
# fluidsynth), and the game music that bench/producer-material.sh measures the proposals' silence
# on and bench/stereo-image.sh stretches (real stereo songs).
bench_pkgs=(mpg123 vorbis-tools ffmpeg rubberband-cli aubio-tools time libqm-dsp-dev fluidsynth fluid-soundfont-gm
  abcmidi python3-mido python3-numpy planetblupi-music-midi freedink-data mma abcm2ps midge
  extremetuxracer-data frozen-bubble-data drascula-music asc-music)
pkgs=("${build_pkgs[@]}")
case "$what" in
  windows) pkgs+=($windows_pkgs) ;;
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
