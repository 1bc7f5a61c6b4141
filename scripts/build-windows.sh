#!/usr/bin/env bash
# Builds the Windows download on Debian: the VST3 bundle, the CLAP and snipwright.exe, cross-built
# with mingw-w64 and linked statically, packed with an install text into
# build-windows/VelmoraSnipwright-VERSION-windows-x64.zip (its path is printed at the end).
# The audio libraries are built from their source tarballs on the first run and cached
# (scripts/windows-libs.sh says where the tarballs are looked for).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$top/build-windows
"$top/scripts/install-deps.sh" windows
cmake -S "$top" -B "$build" --toolchain "$top/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release \
  -DSNIPWRIGHT_TESTS=OFF -DSNIPWRIGHT_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target windows-zip
ls "$build"/VelmoraSnipwright-*-windows-x64.zip
