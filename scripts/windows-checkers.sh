#!/usr/bin/env bash
# Cross-builds the third-party plug-in checkers for Windows, to run under Wine on the Windows
# plug-ins: the VST 3 SDK's validator and the CLAP validator. Prints the folder holding
# vst3-validator.exe and clap-validator.exe (log on stderr).
#
# Their sources are the tarballs the Linux checker tests use, taken from the first of: the clone's
# third_party/plugin-checkers, $SNIPWRIGHT_CHECKERS_DIR, ../shared/tools/plugin-checkers beside the
# clone. Each SHA-256 is checked. The binaries are kept in
# ${XDG_CACHE_HOME:-~/.cache}/velmora-snipwright/ under a name made from the tarballs' hashes, the
# compiler's version, the toolchain file and this script.
#
# Two changes make the VST 3 validator cross-build: the SDK's top-level CMakeLists.txt includes its
# platform setup before project(), where the target system is not known yet, so it would pick the
# Linux module loader; that include moves after project(). And its entry point is wmain, which
# mingw-w64 links with -municode. clap-info is not built: it needs jsoncpp, which has no Windows
# build here.
#
# Exit 77 when the checkers' sources are not found.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
toolchain=$top/cmake/mingw-w64.cmake
jobs=${JOBS:-$(nproc)}
cxx=x86_64-w64-mingw32-g++-posix
vst3_tarball=vst3sdk-3.7.14-validator-src.tar.gz
vst3_sha=b5613902c059b8a8f71ccd79f3f84eae57b7cdb1ad3d3888bbd1f3866f75e34d
clap_tarball=clap-cpp-validator-cde0220-src.tar.gz
clap_sha=0f053415684e656f5d623a36a6d28c7a987ab47393ee2ccfa19410aadee1a0a0
clap_patch=clap-cpp-validator-declared-ports.patch

log() { echo "windows-checkers: $*" >&2; }
die() { log "$*"; exit 1; }

sources=
for dir in "$top/third_party/plugin-checkers" "${SNIPWRIGHT_CHECKERS_DIR:-}" "$top/../shared/tools/plugin-checkers"; do
  if [ -n "$dir" ] && [ -f "$dir/$vst3_tarball" ] && [ -f "$dir/$clap_tarball" ]; then
    sources=$(cd "$dir" && pwd)
    break
  fi
done
[ -n "$sources" ] || { log "plug-in checkers not found (third_party/plugin-checkers, \$SNIPWRIGHT_CHECKERS_DIR, ../shared/tools/plugin-checkers)"; exit 77; }

source "$top/scripts/windows-cache.sh"
open_cached_build windows-checkers < <(
  echo "$vst3_sha $clap_sha"
  sha256sum "$sources/$clap_patch" | cut -d' ' -f1
  "$cxx" --version | head -n 1
  cat "$toolchain" "$0"
)

echo "$vst3_sha  $sources/$vst3_tarball" | sha256sum -c --status - || die "checksum mismatch: $sources/$vst3_tarball"
echo "$clap_sha  $sources/$clap_tarball" | sha256sum -c --status - || die "checksum mismatch: $sources/$clap_tarball"
log "building into $out (sources from $sources)"

tar -xzf "$sources/$vst3_tarball" -C "$work"
tar -xzf "$sources/$clap_tarball" -C "$work"

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
build() { # name source-dir target cmake-args...
  local name=$1 src=$2 target=$3; shift 3
  log "$name"
  { cmake -S "$src" -B "$work/build-$name" -G Ninja --toolchain "$toolchain" -DCMAKE_BUILD_TYPE=Release \
      "${launcher[@]}" "$@" && cmake --build "$work/build-$name" -j"$jobs" --target "$target"; } \
    >"$work/$name.log" 2>&1 || { tail -n 40 "$work/$name.log" >&2; die "building $name failed"; }
}

vst3=$work/vst3sdk-3.7.14-validator
python3 - "$vst3/CMakeLists.txt" <<'PY'
import sys
path = sys.argv[1]
text = open(path).read()
include = "include(SMTG_VST3_SDK)\n"
anchor = "smtg_setup_platform_toolset()\n"
assert include in text and anchor in text, "the SDK's CMakeLists.txt changed"
text = text.replace(include, "", 1).replace(anchor, include + anchor, 1)
# Its entry point is wmain.
text += "\nset_property(TARGET validator APPEND PROPERTY LINK_OPTIONS -municode)\n"
open(path, "w").write(text)
PY
build vst3-validator "$vst3" validator -DSMTG_ENABLE_VSTGUI_SUPPORT=OFF -DSMTG_ENABLE_VST3_PLUGIN_EXAMPLES=OFF \
  -DSMTG_ENABLE_VST3_HOSTING_EXAMPLES=OFF -DSMTG_ADD_VST3_UTILITIES=OFF -DSMTG_RUN_VST_VALIDATOR=OFF \
  -DSMTG_CREATE_PLUGIN_LINK=OFF
find "$work/build-vst3-validator" -name validator.exe -exec cp {} "$staging/vst3-validator.exe" \;

clap=$work/clap-cpp-validator-cde0220
patch -d "$clap" -p1 --silent <"$sources/$clap_patch"
build clap-validator "$clap" clap-validator
cp "$work/build-clap-validator/clap-validator.exe" "$staging/clap-validator.exe"

[ -f "$staging/vst3-validator.exe" ] || die "the VST 3 validator was not built"
log "done"
close_cached_build
