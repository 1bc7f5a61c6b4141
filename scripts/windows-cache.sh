# Sourced by the scripts that build a tool or library once and keep it in the user's cache
# (scripts/windows-libs.sh, scripts/windows-checkers.sh, scripts/linux-checker.sh), so that a fresh
# build folder or another clone reuses it.
build_cache=${SNIPWRIGHT_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/velmora-snipwright}

# open_cached_build NAME: what the build depends on comes on stdin (not through a pipe, which
# would run this in a subshell), and its hash names the folder
# $build_cache/NAME-HASH. When that folder is complete, prints it and exits. Otherwise waits
# until no other run is building NAME, and sets `out` (that folder), `staging` (where the build
# puts its result; close_cached_build moves it into place) and `work` (a scratch folder, removed on
# exit: always the same one, so ccache finds the objects of an earlier build of the same sources).
open_cached_build() {
  local name=$1 key
  key=$(sha256sum | cut -c1-16)
  out=$build_cache/$name-$key
  if [ -f "$out/.complete" ]; then
    echo "$out"
    exit 0
  fi
  mkdir -p "$build_cache"
  exec 9>"$build_cache/$name.lock"
  flock 9
  # Another run may have finished it while this one waited.
  if [ -f "$out/.complete" ]; then
    echo "$out"
    exit 0
  fi
  staging=$out.partial
  work=$build_cache/$name-build
  rm -rf "$staging" "$work"
  mkdir -p "$staging" "$work"
  trap 'rm -rf "$work"' EXIT
}

# close_cached_build: marks the result complete, moves it into place and prints where it is.
close_cached_build() {
  touch "$staging/.complete"
  rm -rf "$out"
  mv "$staging" "$out"
  echo "$out"
}
