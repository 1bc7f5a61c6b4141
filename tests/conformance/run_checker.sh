#!/usr/bin/env bash
# Runs one third-party plug-in checker on the built bundles.
# Usage: run_checker.sh vst3|clap|clap-info|lv2 CHECKERS_SOURCE_DIR CHECKERS_BIN_DIR PLUGIN_BIN_DIR [VERSION]
# VERSION is the project's version (major.minor.patch); clap-info needs it.
#
# The checkers are built from their source tarballs (CHECKERS_SOURCE_DIR holds them with their
# build scripts) the first time they are needed and kept in the user's cache (scripts/
# linux-checker.sh), so later runs and fresh build folders reuse them; their output and logs go
# to CHECKERS_BIN_DIR. Exit 77 (skipped) when the checkers' sources or a tool they need are not
# there.
set -uo pipefail
kind=$1 sources=$2 bins=$3 plugins=$4 version=${5:-}
top=$(cd "$(dirname "$0")/../.." && pwd)
name=VelmoraSnipwright
log=$bins/$kind.log
# Each checker's output goes to its log in CHECKERS_BIN_DIR, so the folder must exist even for a
# checker that is installed rather than built (lv2_validate), or the log cannot be written.
mkdir -p "$bins" || { echo "FAIL: cannot create $bins"; exit 1; }

skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*"; [ -f "$log" ] && tail -n 60 "$log"; exit 1; }

# Sets `run` to the checker binary `tool`, built with its script unless the cache has it. One
# build at a time (tests may run in parallel), each with two jobs.
checker() {
  local tool=$1 script=$2 dir rc=0
  [ -d "$sources" ] || skip "plug-in checkers not found at $sources (the repository keeps them in third_party/plugin-checkers; SNIPWRIGHT_CHECKERS_DIR names another place)"
  [ -x "$sources/$script" ] || skip "checker build script missing: $sources/$script"
  dir=$(flock "$bins/.build-lock" "$top/scripts/linux-checker.sh" "$tool" "$script" "$sources" \
    2>"$bins/build-$tool.log") || rc=$?
  if [ $rc -eq 2 ] && tail -n 1 "$bins/build-$tool.log" | grep -q '^missing'; then
    skip "cannot build $tool: $(tail -n 1 "$bins/build-$tool.log")"
  fi
  [ $rc -eq 0 ] && [ -x "$dir/$tool" ] || { tail -n 40 "$bins/build-$tool.log"; fail "building $tool failed"; }
  run=$dir/$tool
}

# Prints "passed failed" from the VST3 validator's "Result: N tests passed, M tests failed".
counts() {
  grep -Eio '[0-9]+ (tests? )?passed,? [0-9]+ (tests? )?failed' "$log" | tail -n 1 | grep -Eo '[0-9]+' | tr '\n' ' '
}

case $kind in
vst3)
  checker vst3-validator build-vst3-validator.sh
  bundle=$plugins/$name.vst3
  [ -d "$bundle" ] || fail "no VST3 bundle at $bundle"
  "$run" -e "$bundle" >"$log" 2>&1
  rc=$?
  read -r passed failed <<<"$(counts)"
  echo "VST3 validator: ${passed:-?} passed, ${failed:-?} failed (exit $rc)"
  [ $rc -eq 0 ] && [ "${failed:-1}" = 0 ] && [ "${passed:-0}" -gt 0 ] || fail "the VST3 validator reports failures"
  # The plug-in must not print framework assertions, least of all from the audio thread.
  if grep -qi 'assertion' "$log"; then
    grep -i 'assertion' "$log" | sort | uniq -c | sort -rn | head -n 10
    fail "the plug-in printed assertions during validation"
  fi
  grep -q 'Programlist 000->Program 002: "CONTRATIEMPO"' "$log" || fail "the programs are not listed by name"
  ;;
clap)
  checker clap-cpp-validator build-clap-cpp-validator.sh
  [ -f "$plugins/$name.clap" ] || fail "no CLAP binary at $plugins/$name.clap"
  "$run" validate "$plugins/$name.clap" >"$log" 2>&1
  rc=$?
  passed=$(grep -Eo '^ *Passed: *[0-9]+' "$log" | grep -Eo '[0-9]+' | tail -n 1)
  failed=$(grep -Eo '^ *Failed: *[0-9]+' "$log" | grep -Eo '[0-9]+' | tail -n 1)
  echo "CLAP validator: ${passed:-?} passed, ${failed:-?} failed (exit $rc)"
  [ $rc -eq 0 ] && [ "${failed:-1}" = 0 ] && [ "${passed:-0}" -gt 0 ] || fail "the CLAP validator reports failures"
  if grep -qi 'assertion' "$log"; then fail "the plug-in printed assertions during validation"; fi
  ;;
clap-info)
  [ -n "$version" ] || { echo "usage: run_checker.sh clap-info ... VERSION"; exit 2; }
  checker clap-info build-clap-info.sh
  [ -f "$plugins/$name.clap" ] || fail "no CLAP binary at $plugins/$name.clap"
  "$run" -o "$bins/clap-info.json" "$plugins/$name.clap" >"$log" 2>&1 || fail "clap-info could not load the plug-in"
  json=$bins/clap-info.json
  expect() { grep -Eq "$1" "$json" || fail "clap-info: expected $2"; }
  expect '"id" : "com\.velmora\.snipwright"' "the plug-in id"
  expect "\"version\" : \"${version//./\\.}\"" "version $version"
  expect '"param-count" : 23,' "23 parameters"
  grep -A3 '"clap.state" :' "$json" | grep -q '"implemented" : true' || fail "clap-info: expected the state extension"
  echo "clap-info: com.velmora.snipwright $version, 23 parameters, state $(grep -A2 '"clap.state" :' "$json" | grep -Eo '"bytes-written" : [0-9]+' | grep -Eo '[0-9]+') bytes"
  ;;
lv2)
  command -v lv2_validate >/dev/null || skip "lv2_validate not installed (Debian: lv2-dev, sordi)"
  command -v sord_validate >/dev/null || skip "sord_validate not installed (Debian: sordi)"
  bundle=$plugins/$name.lv2
  [ -d "$bundle" ] || fail "no LV2 bundle at $bundle"
  lv2_validate "$bundle"/*.ttl >"$log" 2>&1
  # Its closing summary shows it read the files; without it nothing below would have anything to
  # find, and the check would pass on no evidence.
  grep -Eq '^Found [0-9]+ errors? among [0-9]+ files' "$log" || fail "lv2_validate did not run to its summary line"
  # Every property the bundle uses under the plug-in's own URI or the framework's state prefix must
  # be defined; the brand and label of another vendor's namespace are beyond this plug-in.
  # Each error is followed by the subject, the property and the object, one per line.
  undefined=$(awk '/^error: Use of undefined property/ { n = 2; next } n && --n == 0 { print $1 }' "$log" |
    grep -E '^(https://velmora\.example/|urn:distrho:)' | sort | uniq -c)
  total=$(grep -c '^error: Use of undefined property' "$log")
  echo "lv2_validate: $total uses of undefined properties in all, of the plug-in's own: ${undefined:-none}"
  [ -z "$undefined" ] || fail "the bundle uses properties of its own that it does not define"
  ;;
*)
  echo "unknown checker: $kind"; exit 2 ;;
esac
echo "ok"
