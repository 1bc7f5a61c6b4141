#!/usr/bin/env bash
# Installs the dependencies, builds the plug-ins and the command-line tool, and installs them for
# the current user: VST3 into ~/.vst3, CLAP into ~/.clap, LV2 into ~/.lv2, the standalone and
# `snipwright` into ~/.local/bin. Running it again replaces the same files.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build-install"
"$top/scripts/install-deps.sh" build
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSNIPWRIGHT_TESTS=OFF -DSNIPWRIGHT_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target plugins snipwright

bin="$build/bin"
manifest_dir="$HOME/.local/share/velmora-snipwright"
manifest="$manifest_dir/installed.txt"
mkdir -p "$HOME/.vst3" "$HOME/.clap" "$HOME/.lv2" "$HOME/.local/bin" "$manifest_dir"

install_item() { # source destination
  rm -rf "$2"
  cp -R "$1" "$2"
  grep -qxF "$2" "$manifest" 2>/dev/null || echo "$2" >>"$manifest"
  echo "  $2"
}

echo "Installed:"
install_item "$bin/VelmoraSnipwright.vst3" "$HOME/.vst3/VelmoraSnipwright.vst3"
install_item "$bin/VelmoraSnipwright.clap" "$HOME/.clap/VelmoraSnipwright.clap"
install_item "$bin/VelmoraSnipwright.lv2" "$HOME/.lv2/VelmoraSnipwright.lv2"
install_item "$bin/VelmoraSnipwright" "$HOME/.local/bin/VelmoraSnipwright"
install_item "$bin/snipwright" "$HOME/.local/bin/snipwright"
case ":$PATH:" in *":$HOME/.local/bin:"*) ;; *) echo "Add ~/.local/bin to your PATH to run VelmoraSnipwright and snipwright." ;; esac
