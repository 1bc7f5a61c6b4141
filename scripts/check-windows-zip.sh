#!/usr/bin/env bash
# Checks the Windows download (the zip of target windows-zip) for what a release owes its users:
#  - LICENSE.txt is the project's licence, and LICENCES.txt tells where everything's source is;
#  - every licence text LICENCES.txt names is in licences/, and every text there is named;
#  - each source tarball LICENCES.txt lists has its own licence text beside it;
#  - the binaries carry no symbol tables (they are shipped stripped).
# Usage: scripts/check-windows-zip.sh ZIP
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
zip=$1
nm=x86_64-w64-mingw32-nm
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unzip -q "$zip" -d "$work"
root=$(echo "$work"/*/)
root=${root%/}
fail() { echo "check-windows-zip: $*" >&2; exit 1; }

cmp -s "$root/LICENSE.txt" "$top/LICENSE" || fail "LICENSE.txt is not the project's LICENSE"
[ -f "$root/LICENCES.txt" ] || fail "no LICENCES.txt"
text=$(tr -d '\r' <"$root/LICENCES.txt")

# The names LICENCES.txt gives, as patterns ("rubberband-*-COPYING.txt" for any version).
named=$(grep -oE 'licences/[A-Za-z0-9_.*+-]+\.txt' <<<"$text" | sort -u)
[ -n "$named" ] || fail "LICENCES.txt names no licence text"
for pattern in $named; do
  compgen -G "$root/$pattern" >/dev/null || fail "$pattern, named in LICENCES.txt, is not in the zip"
done
for file in "$root"/licences/*; do
  name=licences/${file##*/}
  covered=0
  for pattern in $named; do
    # shellcheck disable=SC2053 # the pattern is meant to match as a glob
    [[ $name == $pattern ]] && covered=1
  done
  [ $covered = 1 ] || fail "$name is not named in LICENCES.txt"
done

tarballs=$(grep -oE '[A-Za-z0-9_.+-]+\.tar\.gz' <<<"$text" | sort -u)
[ -n "$tarballs" ] || fail "LICENCES.txt lists no source tarball"
for tarball in $tarballs; do
  compgen -G "$root/licences/${tarball%.tar.gz}-*.txt" >/dev/null ||
    fail "no licence text from $tarball in licences/"
done

binaries=$(find "$root" -type f \( -name '*.exe' -o -name '*.clap' -o -name '*.vst3' \))
[ "$(echo "$binaries" | wc -l)" -eq 3 ] || fail "expected 3 binaries, found: $binaries"
for binary in $binaries; do
  "$nm" "$binary" 2>&1 | grep -q 'no symbols' || fail "${binary#"$root"/} still has its symbol table"
done
echo "check-windows-zip: $(echo "$named" | wc -w) licence texts for $(echo "$tarballs" | wc -w) tarballs and the" \
  "Debian packages; 3 stripped binaries"
