#!/usr/bin/env bash
# Builds the libraries the Windows build links statically (libmpg123; libsndfile with FLAC, Ogg,
# Vorbis and Opus; Rubber Band) from their source tarballs with the mingw-w64 cross-compiler, and
# prints the folder they were installed into (include/ and lib/).
#
# The tarballs are taken from the first of these folders that holds them: $SNIPWRIGHT_THIRD_PARTY_DIR,
# ../shared/third_party beside the clone, the clone's own third_party/windows-libs and
# third_party/rubberband (shared with the Linux build). Each one's
# SHA-256 is checked before it is unpacked. The result is kept in
# ${XDG_CACHE_HOME:-~/.cache}/velmora-snipwright/ under a name made from the tarballs' hashes, the
# compiler's version, the toolchain file and this script, so later runs and other clones reuse it,
# and any change to those builds a fresh copy.
#
# Usage: scripts/windows-libs.sh        (log on stderr, the folder on stdout)
# Env:   SNIPWRIGHT_THIRD_PARTY_DIR, SNIPWRIGHT_CACHE_DIR (instead of ~/.cache/velmora-snipwright),
#        JOBS (default: the number of processors)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
toolchain=$top/cmake/mingw-w64.cmake
jobs=${JOBS:-$(nproc)}
cc=x86_64-w64-mingw32-gcc-posix
cxx=x86_64-w64-mingw32-g++-posix

tarballs=(
  "d92371deb6228584b52312da5b88c70f1cd853fefe57d2ca8fd0feda62e8738c mpg123-1.33.4-46db2880.tar.gz"
  "ebf4d8807c622e43ab0cf72fb8b668987e9eb29ad0fec1c0e75025bc24f778b0 libogg-1.3.5.tar.gz"
  "c90bec7da0ad6a3462041c0a3b9266cb6a3d5261750b7363472ab2db9335894d libvorbis-1.3.7.tar.gz"
  "95734915dae7aace6aec8399afcde4870048e46a8ebb377b659aa41638e2d15f flac-1.4.3.tar.gz"
  "9e490d0bb2c21938e7196a2a32347471099b995846ca8ebea7b000150a00ea5d opus-1.4.tar.gz"
  "ed624a1215b2f89b93dc3002e5c63bbc5b94d839fba653ba7f985ea1d30ee2ac libsndfile-1.2.2.tar.gz"
  "487766bab653447dd3a172f0c29a510a16ddae1d5cfb570934cc5f5cc534713a rubberband-3.3.0.tar.gz"
)

log() { echo "windows-libs: $*" >&2; }
die() { log "$*"; exit 1; }

for tool in "$cc" "$cxx" cmake sha256sum tar; do
  command -v "$tool" >/dev/null || die "missing $tool (scripts/install-deps.sh test installs it)"
done

search=()
[ -n "${SNIPWRIGHT_THIRD_PARTY_DIR:-}" ] && search+=("$SNIPWRIGHT_THIRD_PARTY_DIR")
search+=("$top/../shared/third_party" "$top/third_party/windows-libs" "$top/third_party/rubberband")
declare -A found
for entry in "${tarballs[@]}"; do
  name=${entry#* }
  for dir in "${search[@]}"; do
    if [ -f "$dir/$name" ]; then found[$name]=$dir/$name; break; fi
  done
  [ -n "${found[$name]:-}" ] || die "$name not found in: ${search[*]}"
done

source "$top/scripts/windows-cache.sh"
open_cached_build windows-libs < <(
  printf '%s\n' "${tarballs[@]}"
  "$cxx" --version | head -n 1
  cat "$toolchain" "$0"
)

for entry in "${tarballs[@]}"; do
  hash=${entry%% *} name=${entry#* }
  echo "$hash  ${found[$name]}" | sha256sum -c --status - || die "checksum mismatch: ${found[$name]}"
done
log "building into $out (tarballs from ${found[rubberband-3.3.0.tar.gz]%/*})"
for entry in "${tarballs[@]}"; do tar -xzf "${found[${entry#* }]}" -C "$work"; done

# The licence texts of each library, taken from the very tarball built here, and the list of the
# tarballs with their SHA-256, for the Windows download (cmake/WindowsPackage.cmake). Each tarball
# unpacks into a folder of its own name.
mkdir -p "$staging/licences"
for entry in "${tarballs[@]}"; do
  hash=${entry%% *} name=${entry#* }
  source_dir=$work/${name%.tar.gz}
  [ -d "$source_dir" ] || die "$name does not unpack into ${name%.tar.gz}/"
  copied=0
  for text in COPYING COPYING.Xiph LICENSE_PLEASE_READ.txt; do
    if [ -f "$source_dir/$text" ]; then
      cp "$source_dir/$text" "$staging/licences/${name%.tar.gz}-${text%.txt}.txt"
      copied=1
    fi
  done
  [ $copied = 1 ] || die "no licence text found in $name"
  echo "$hash  $name" >>"$staging/licences/sources.txt"
done

launcher=() ccache=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  ccache=(ccache)
fi

# One CMake project: configure, build, install into the staging prefix, which later ones find.
cmake_lib() { # source-dir cmake-args...
  local src=$1; shift
  local name=${src#"$work"/}
  name=${name%%/*}
  local build=$work/build-$name
  log "$name"
  cmake -S "$src" -B "$build" -G Ninja --toolchain "$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$staging" -DCMAKE_FIND_ROOT_PATH="$staging" -DCMAKE_PREFIX_PATH="$staging" \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=ON \
    "${launcher[@]}" "$@" >"$build.log" 2>&1 || { tail -n 40 "$build.log" >&2; die "configuring $src failed"; }
  cmake --build "$build" -j"$jobs" >>"$build.log" 2>&1 || { tail -n 40 "$build.log" >&2; die "building $src failed"; }
  cmake --install "$build" >>"$build.log" 2>&1 || { tail -n 40 "$build.log" >&2; die "installing $src failed"; }
}

cmake_lib "$work"/mpg123-*/ports/cmake -DBUILD_PROGRAMS=OFF -DBUILD_LIBOUT123=OFF -DNETWORK=OFF
cmake_lib "$work"/libogg-* -DINSTALL_DOCS=OFF
cmake_lib "$work"/libvorbis-*
# Without the fortify and stack-protector options, FLAC and Opus ask for the compiler's fortified
# and stack-protected string functions, which mingw-w64 keeps in a library of their own (libssp).
cmake_lib "$work"/flac-* -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOCS=OFF -DBUILD_CXXLIBS=OFF \
  -DINSTALL_MANPAGES=OFF -DWITH_OGG=ON -DWITH_FORTIFY_SOURCE=OFF -DWITH_STACK_PROTECTOR=OFF
cmake_lib "$work"/opus-* -DOPUS_BUILD_PROGRAMS=OFF -DOPUS_BUILD_TESTING=OFF -DOPUS_FORTIFY_SOURCE=OFF \
  -DOPUS_STACK_PROTECTOR=OFF
# MP3 goes through libmpg123 directly; libsndfile's own MPEG support is not wanted.
cmake_lib "$work"/libsndfile-* -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_REGTEST=OFF \
  -DENABLE_EXTERNAL_LIBS=ON -DENABLE_MPEG=OFF -DENABLE_CPACK=OFF -DINSTALL_MANPAGES=OFF \
  -DENABLE_STATIC_RUNTIME=ON -DCMAKE_C_FLAGS=-DFLAC__NO_DLL

# Rubber Band builds as one unit with its own FFT and resampler (the single unit's default here).
# The built-in FFT keeps no state shared between stretchers, so the unit's NO_THREADING, which
# drops the lock the FFTW build needs (cmake/RubberBand.cmake), is safe with stretches at once.
log "rubberband"
rb=$(echo "$work"/rubberband-*)
"${ccache[@]}" "$cxx" -O2 -std=c++14 -DNDEBUG -DUSE_BUILTIN_FFT -DUSE_BQRESAMPLER \
  -c "$rb/single/RubberBandSingle.cpp" -o "$work/RubberBandSingle.o"
x86_64-w64-mingw32-ar rcs "$staging/lib/librubberband.a" "$work/RubberBandSingle.o"
mkdir -p "$staging/include/rubberband"
cp "$rb"/rubberband/*.h "$staging/include/rubberband/"

log "done"
close_cached_build
