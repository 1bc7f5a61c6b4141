#!/usr/bin/env bash
# Builds one third-party plug-in checker for Linux from its source tarball, with the build script
# that comes beside it, and keeps it in ${XDG_CACHE_HOME:-~/.cache}/velmora-snipwright/ as the
# Windows checkers are kept: a fresh build folder or another clone reuses it, and a change to the
# build script, a patch, the compiler or jsoncpp builds it anew. Prints the folder holding TOOL;
# the build's log goes to stderr.
# Usage: linux-checker.sh TOOL BUILD_SCRIPT SOURCES_DIR
#   e.g. linux-checker.sh vst3-validator build-vst3-validator.sh third_party/plugin-checkers
# Exit status: 0 built or found, 2 with "missing ..." on the last line of stderr when a tool or
# library the build needs is not installed (the build scripts' own convention), 1 otherwise.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
tool=$1 script=$2 sources=$(cd "$3" && pwd)
[ -x "$sources/$script" ] || { echo "no build script $sources/$script" >&2; exit 1; }

source "$top/scripts/windows-cache.sh"
# Each build script names its tarball and checks its SHA-256, so the script stands for the
# tarball; the patches are applied by the scripts that need them.
open_cached_build "linux-$tool" < <(
  cat "$sources/$script" "$0"
  cat "$sources"/*.patch 2>/dev/null || true
  c++ --version | head -n 1
  pkg-config --modversion jsoncpp 2>/dev/null || true
)

# Two jobs: the conformance tests that need a checker run beside the other tests.
rc=0
JOBS=${JOBS:-2} WORK="$work/build" "$sources/$script" "$staging" >&2 || rc=$?
if [ $rc -ne 0 ]; then
  rm -rf "$staging"
  exit $rc
fi
[ -x "$staging/$tool" ] || { echo "$script did not make $tool" >&2; exit 1; }
close_cached_build
