#!/usr/bin/env bash
# Reads the built LV2 bundle with lilv (lv2info, as LV2 hosts read it) and checks what it
# declares: an instrument with two audio outputs, a MIDI input, 18 input and 5 output controls
# with their names and ranges, the free-wheeling port hosts set while they export, and the three
# mode presets.
# Usage: lv2info_check.sh BIN_DIR [WORK_DIR]
# Exit status: 0 passed, 1 failed, 77 skipped (lv2info is not installed).
set -euo pipefail
bin=$(cd "$1" && pwd)
work=${2:-$(mktemp -d)}
uri="https://velmora.example/plugins/snipwright"

command -v lv2info >/dev/null || { echo "SKIP: lv2info not found; install Debian's 'lilv-utils'"; exit 77; }
command -v sordi >/dev/null || { echo "FAIL: sordi is needed to read the bundle's data (Debian's 'sordi')"; exit 1; }
[ -d "$bin/VelmoraSnipwright.lv2" ] || { echo "FAIL: $bin/VelmoraSnipwright.lv2 was not built"; exit 1; }

# Only this bundle, plus the LV2 core bundles that name the plug-in classes.
mkdir -p "$work/lv2"
ln -sfn "$bin/VelmoraSnipwright.lv2" "$work/lv2/VelmoraSnipwright.lv2"
core=""
for d in /usr/lib/lv2 /usr/lib/x86_64-linux-gnu/lv2 /usr/local/lib/lv2; do
  [ -d "$d/core.lv2" ] && core="$core:$d"
done
info=$(LV2_PATH="$work/lv2$core" lv2info "$uri")

failures=0
check() { # description, then the test command
  local what=$1; shift
  if "$@"; then echo "ok    $what"; else echo "FAIL  $what"; failures=$((failures + 1)); fi
}
has() { grep -qE "$1" <<<"$info"; }

check "name" has $'^\tName: +Velmora Snipwright$'
check "author" has $'^\tAuthor: +Velmora$'
if [ -n "$core" ]; then
  check "class is Instrument Plugin" has $'^\tClass: +Instrument Plugin$'
else
  echo "info  no LV2 core bundles (Debian's lv2-dev); the class cannot be named"
  check "declared an instrument" grep -q "lv2:InstrumentPlugin" "$bin/VelmoraSnipwright.lv2/VelmoraSnipwright.ttl"
fi

# One line per port: direction, type, symbol, name, minimum, maximum, default (LV2 output
# controls carry no default).
ports=$(awk '
  function flush() { if (sym != "") print dir "|" type "|" sym "|" name "|" min "|" max "|" def; sym = ""; dir = ""; type = ""; min = ""; max = ""; def = "" }
  /^\tPort [0-9]+:/ { flush(); inport = 1; next }
  !inport { next }
  /#InputPort/ { dir = "in" }  /#OutputPort/ { dir = "out" }
  /#AudioPort/ { type = "audio" }  /#ControlPort/ { type = "control" }  /#AtomPort/ { type = "atom" }
  /^\t\tSymbol:/ { sym = $2 }
  /^\t\tName:/ { sub(/^\t\tName: +/, ""); name = $0 }
  /^\t\tMinimum:/ { min = $2 + 0 }  /^\t\tMaximum:/ { max = $2 + 0 }  /^\t\tDefault:/ { def = $2 + 0 }
  END { flush() }' <<<"$info")

count() { grep -c "^$1|$2|" <<<"$ports" || true; }
check "no audio inputs" [ "$(count in audio)" -eq 0 ]
check "two audio outputs" [ "$(count out audio)" -eq 2 ]
check "18 input controls and the free-wheeling port" [ "$(count in control)" -eq 19 ]
check "5 output controls" [ "$(count out control)" -eq 5 ]

expected_controls="in|control|start|Inicio|0|600|0
in|control|end|Fin|0|600|8
in|control|source_bpm|BPM del fragmento|30|240|100
in|control|tempo|BPM de tu beat|30|240|100
in|control|pitch|Afinacion|-12|12|0
in|control|slices|Cortes|0|2|1
in|control|mode|Modo|0|2|0
in|control|variation|Propuesta|0|3|0
in|control|seed|Otra variante|0|9999|1
in|control|fade|Fundidos|1|40|5
in|control|length|Duracion del corte|25|100|100
in|control|reverse|Reversa|0|1|0
in|control|tone|Color|-100|100|0
in|control|output|Salida|-36|0|-12
in|control|play|Escuchar|0|1|0
in|control|loop|Repetir|0|1|1
in|control|gate|Seguir nota MIDI|0|1|0
in|control|bypass|Silenciar|0|1|0
out|control|position|Posicion|0|100|
out|control|status|Estado|0|9|
out|control|progress|Progreso|0|100|
out|control|duration|Duracion audio|0|600|
out|control|dirty|Pendiente|0|1|
in|control|lv2_freewheel|Free-wheeling|0|1|0"
actual_controls=$(grep '|control|' <<<"$ports")
if [ "$actual_controls" = "$expected_controls" ]; then
  echo "ok    controls in order with names, ranges and defaults"
else
  echo "FAIL  controls differ (expected, actual):"
  diff <(echo "$expected_controls") <(echo "$actual_controls") || true
  failures=$((failures + 1))
fi

# The host tells an export by the port's designation, which lilv does not print either.
freewheel=$(sordi "$bin/VelmoraSnipwright.lv2/VelmoraSnipwright.ttl" 2>/dev/null | awk '
  $2 == "<http://lv2plug.in/ns/lv2core#symbol>" && $3 == "\"lv2_freewheel\"" { port = $1 }
  $2 == "<http://lv2plug.in/ns/lv2core#designation>" { designation[$1] = $3 }
  END { if (port != "") print designation[port] }')
check "lv2_freewheel is designated lv2:freeWheeling" [ "$freewheel" = "<http://lv2plug.in/ns/lv2core#freeWheeling>" ]

# MIDI input: lilv does not print what an atom port carries, so ask the bundle's data.
midi_in=$(sordi "$bin/VelmoraSnipwright.lv2/VelmoraSnipwright.ttl" 2>/dev/null |
  awk '$2 == "<http://lv2plug.in/ns/ext/atom#supports>" && $3 == "<http://lv2plug.in/ns/ext/midi#MidiEvent>" { print $1 }')
check "one atom input port" [ "$(count in atom)" -eq 1 ]
check "that input carries MIDI events" [ -n "$midi_in" ]

presets=$(awk '/^\tPresets:/ { on = 1; next } on && /^\t\t? +[^ ]/ { sub(/^[ \t]+/, ""); print; next } on { on = 0 }' <<<"$info" | sort | tr '\n' ' ')
check "presets CONTRATIEMPO CORTES LOOP (got: $presets)" [ "$presets" = "CONTRATIEMPO CORTES LOOP " ]

[ $failures -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "all checks passed"
