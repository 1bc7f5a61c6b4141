#!/usr/bin/env bash
# Removes what scripts/install.sh installed for the current user, exactly the paths listed in
# its manifest (~/.local/share/velmora-snipwright/installed.txt), then the manifest itself.
# Nothing else is touched: songs, exported WAV files and host projects stay where they are.
# Usage: scripts/uninstall.sh [--dry-run]
set -euo pipefail
dry_run=0
case "${1:-}" in
  "") ;;
  -n | --dry-run) dry_run=1 ;;
  -h | --help)
    echo "Usage: scripts/uninstall.sh [--dry-run]"
    echo "Removes the plug-ins and tools that scripts/install.sh installed for this user."
    exit 0 ;;
  *) echo "uninstall.sh: unknown option '$1'" >&2; exit 2 ;;
esac

manifest_dir="$HOME/.local/share/velmora-snipwright"
manifest="$manifest_dir/installed.txt"
if [ ! -f "$manifest" ]; then
  echo "Nothing to remove: $manifest does not exist."
  exit 0
fi

# Only paths that install.sh can have written: its own names below the user's home.
allowed() {
  case "$1" in
    "$HOME/.vst3/VelmoraSnipwright.vst3" | "$HOME/.clap/VelmoraSnipwright.clap" | \
      "$HOME/.lv2/VelmoraSnipwright.lv2" | "$HOME/.local/bin/VelmoraSnipwright" | \
      "$HOME/.local/bin/snipwright") return 0 ;;
  esac
  return 1
}

status=0
if [ $dry_run -eq 1 ]; then echo "Would remove:"; else echo "Removed:"; fi
while IFS= read -r path || [ -n "$path" ]; do
  [ -n "$path" ] || continue
  if ! allowed "$path"; then
    echo "  skipped $path (not a path the installer writes)" >&2
    status=1
    continue
  fi
  if [ -e "$path" ] || [ -L "$path" ]; then
    [ $dry_run -eq 1 ] || rm -rf -- "$path"
    echo "  $path"
  fi
done <"$manifest"

if [ $dry_run -eq 0 ] && [ $status -eq 0 ]; then
  rm -f -- "$manifest"
  rmdir -- "$manifest_dir" 2>/dev/null || true
fi
exit $status
