#!/usr/bin/env bash
# The LV2 case of run_checker.sh must pass only on lv2_validate's own evidence: in a build folder
# where the checkers' folder does not exist yet it still runs the validator and keeps its log, and
# it fails when the validator printed no summary (it did not run) or reported an undefined
# property of the plug-in's own.
# Usage: run_checker_lv2_check.sh PLUGIN_BIN_DIR WORK_DIR
# Exit status: 0 passed, 1 failed, 77 skipped (lv2_validate is not installed).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
plugins=$1 work=$2
command -v lv2_validate >/dev/null && command -v sord_validate >/dev/null ||
  { echo "SKIP: lv2_validate not installed (Debian: lv2-dev, sordi)"; exit 77; }
rm -rf "$work" && mkdir -p "$work/stubs/bin" "$work/stubs/plugins/VelmoraSnipwright.lv2"
touch "$work/stubs/plugins/VelmoraSnipwright.lv2/manifest.ttl"

# Stand-ins for the validator, each printing what one kind of run prints.
stub() { # name, then the lines it prints
  local dir=$work/stubs/$1; shift
  mkdir -p "$dir" && ln -sf "$(command -v sord_validate)" "$dir/sord_validate"
  { echo '#!/bin/sh'; for line in "$@"; do printf "echo '%s'\n" "$line"; done; echo 'exit 0'; } >"$dir/lv2_validate"
  chmod +x "$dir/lv2_validate"
}
stub silent
stub own-undefined "error: Use of undefined property" "       urn:distrho:tempo" \
  "       urn:distrho:tempo" "       1" "Found 1 errors among 84 files (checked 1885 restrictions)"

failures=0
# name | PATH prefix (empty: the installed validator) | plug-in folder | expected exit status
while IFS='|' read -r name prefix bundle_dir expected; do
  bins=$work/$name/build/plugin-checkers # its parent does not exist either
  out=$(PATH="${prefix:+$work/stubs/$prefix:}$PATH" "$here/run_checker.sh" lv2 /nonexistent "$bins" "$bundle_dir" 2>&1)
  rc=$?
  ok=1
  [ "$rc" -eq "$expected" ] || ok=0
  if [ "$expected" -eq 0 ] && ! grep -Eq '^Found [0-9]+ errors? among' "$bins/lv2.log" 2>/dev/null; then ok=0; fi
  if [ $ok -eq 1 ]; then
    echo "ok    $name: exit $rc"
  else
    echo "FAIL  $name: exit $rc, expected $expected; output:"; sed 's/^/      /' <<<"$out"
    failures=$((failures + 1))
  fi
done <<EOF_CASES
fresh build folder||$plugins|0
validator printed nothing|silent|$work/stubs/plugins|1
validator found an undefined property of ours|own-undefined|$work/stubs/plugins|1
EOF_CASES

[ $failures -eq 0 ] || exit 1
echo "ok"
