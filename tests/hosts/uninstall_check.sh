#!/usr/bin/env bash
# scripts/uninstall.sh in a scratch home laid out as scripts/install.sh leaves it, next to files
# of the user's own: it must remove exactly the installed paths and the manifest.
# Usage: uninstall_check.sh WORK_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
uninstall="$here/../../scripts/uninstall.sh"
home="$1/home"
rm -rf "$home"
mkdir -p "$home/.vst3/VelmoraSnipwright.vst3/Contents/x86_64-linux" "$home/.vst3/Other.vst3" \
  "$home/.clap" "$home/.lv2/VelmoraSnipwright.lv2" "$home/.lv2/other.lv2" "$home/.local/bin" \
  "$home/.local/share/velmora-snipwright"
touch "$home/.vst3/VelmoraSnipwright.vst3/Contents/x86_64-linux/VelmoraSnipwright.so" \
  "$home/.clap/VelmoraSnipwright.clap" "$home/.clap/Other.clap" "$home/.lv2/VelmoraSnipwright.lv2/manifest.ttl" \
  "$home/.local/bin/VelmoraSnipwright" "$home/.local/bin/snipwright" "$home/.local/bin/mytool"
for p in .vst3/VelmoraSnipwright.vst3 .clap/VelmoraSnipwright.clap .lv2/VelmoraSnipwright.lv2 \
  .local/bin/VelmoraSnipwright .local/bin/snipwright; do
  echo "$home/$p"
done >"$home/.local/share/velmora-snipwright/installed.txt"
listing() { (cd "$home" && find . | sort); }

failures=0
check() { if "${@:2}"; then echo "ok    $1"; else echo "FAIL  $1"; failures=$((failures + 1)); fi; }

before=$(listing)
HOME="$home" "$uninstall" --dry-run >/dev/null
check "--dry-run changes nothing" [ "$(listing)" = "$before" ]

HOME="$home" "$uninstall" >/dev/null
expected=". ./.clap ./.clap/Other.clap ./.local ./.local/bin ./.local/bin/mytool ./.local/share ./.lv2 ./.lv2/other.lv2 ./.vst3 ./.vst3/Other.vst3"
check "only the installed paths and the manifest are gone" [ "$(listing | tr '\n' ' ')" = "$expected " ]

out=$(HOME="$home" "$uninstall")
check "a second run has nothing to remove" grep -q "Nothing to remove" <<<"$out"

mkdir -p "$home/.local/share/velmora-snipwright"
echo "$home/.local/bin/mytool" >"$home/.local/share/velmora-snipwright/installed.txt"
rc=0
HOME="$home" "$uninstall" >/dev/null 2>&1 || rc=$?
check "a manifest naming a foreign path fails and removes nothing" [ $rc -ne 0 -a -e "$home/.local/bin/mytool" ]

[ $failures -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "all checks passed"
