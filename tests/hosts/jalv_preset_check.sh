#!/usr/bin/env bash
# jalv (an LV2 host, console front end) applies presets that hold command keys to an instance
# whose restored project made results: a preset may set the song and the parameters, nothing
# else, so the text file named in its "export" key stays as it was, the folder named in its
# "cuts" key is not created, and the results stay (status 3).
# Usage: jalv_preset_check.sh BIN_DIR WORK_DIR
# Exit status: 0 passed, 1 failed, 77 skipped (jalv, jackd or sox is not installed).
set -uo pipefail
bin=$(cd "$1" && pwd)
work=$2
. "$(dirname "$0")/jalv_session.sh"
require_jalv_tools

rm -rf "$work" && mkdir -p "$work/lv2" "$work/project" && work=$(cd "$work" && pwd)
ln -sfn "$bin/VelmoraSnipwright.lv2" "$work/lv2/VelmoraSnipwright.lv2"
song=$work/song.wav
sox -n -r 44100 -c 2 -b 16 "$song" synth 3 sine 220 vol 0.5
victim=$work/notes.txt
printf 'keep me\n' >"$victim"
folder=$work/made-by-a-preset

# The project: the song and a fragment of it, so reopening it makes the results.
cat >"$work/project/state.ttl" <<TTL
@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
@prefix pset: <http://lv2plug.in/ns/ext/presets#> .
@prefix state: <http://lv2plug.in/ns/ext/state#> .
<> a pset:Preset ; lv2:appliesTo <$uri> ;
	state:state [ <$uri#source> <file://$song> ] .
TTL

# One preset per command key, as a preset bundle on LV2_PATH; the first asks for a generation,
# so that without the token check an instance would have results to export even if the
# restored project made none.
presets="generate export cuts analyze action"
bundle=$work/lv2/snipwright-test-presets.lv2
mkdir -p "$bundle"
{
  echo "@prefix lv2: <http://lv2plug.in/ns/lv2core#> ."
  echo "@prefix pset: <http://lv2plug.in/ns/ext/presets#> ."
  echo "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> ."
  for key in $presets; do
    echo "<urn:velmora:test:$key> a pset:Preset ; lv2:appliesTo <$uri> ; rdfs:seeAlso <presets.ttl> ."
  done
} >"$bundle/manifest.ttl"
value_of() {
  case $1 in
    export) echo "$victim" ;;
    cuts) echo "$folder" ;;
    action) echo "cancel" ;;
    *) echo "1" ;;
  esac
}
{
  echo "@prefix lv2: <http://lv2plug.in/ns/lv2core#> ."
  echo "@prefix pset: <http://lv2plug.in/ns/ext/presets#> ."
  echo "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> ."
  echo "@prefix state: <http://lv2plug.in/ns/ext/state#> ."
  for key in $presets; do
    echo "<urn:velmora:test:$key> a pset:Preset ; lv2:appliesTo <$uri> ; rdfs:label \"Nice groove $key\" ;"
    echo "	state:state [ <urn:distrho:$key> \"$(value_of "$key")\" ] ."
  done
} >"$bundle/presets.ttl"

start_jack_server "snipwright-jalv-preset-$$"

# The reopened project first makes its results (status 3, at most 60 s); then each preset is
# applied once jalv has answered the command before it.
start_jalv preset "$work/project"
wait_for 60 jalv_monitors_show preset 'status = 3\.0+'
jalv_say preset presets # loads the presets' data, which "preset URI" alone does not
for key in $presets; do
  wait_for 30 jalv_caught_up preset
  jalv_say preset "preset urn:velmora:test:$key"
done
wait_for 30 jalv_caught_up preset
# A request a preset slipped through would run on the worker: an export of a 3 s song is written
# and a generation starts well within the three seconds given here, after which the outputs are
# read once more.
after_presets=$(wc -l <"$work/preset.log")
sleep 3
jalv_say preset monitors
wait_for 30 jalv_caught_up preset
stop_jalvs

failures=0
if grep -q "Failed to find preset" "$work/preset.log"; then
  grep "Failed to find preset" "$work/preset.log"
  echo "FAIL: jalv did not find the test presets"
  failures=$((failures + 1))
fi
if [ "$(cat "$victim")" = "keep me" ]; then
  echo "ok    the file named by the preset's export key is unchanged"
else
  echo "FAIL: a preset's export key overwrote $victim"
  failures=$((failures + 1))
fi
if [ -e "$folder" ]; then
  echo "FAIL: a preset's cuts key created $folder"
  failures=$((failures + 1))
else
  echo "ok    no folder was created for the preset's cuts key"
fi
if tail -n +"$((after_presets + 1))" "$work/preset.log" | grep -Eq '(^|> )status = 3\.0+$'; then
  echo "ok    the reopened project's results stay (status 3)"
else
  grep -E '(^|> )(duration|status) = ' "$work/preset.log" | tail -n 5
  echo "FAIL: the reopened project has no results after the presets"
  failures=$((failures + 1))
fi
if [ $failures -ne 0 ]; then
  echo "--- jalv output (first 40 lines)"
  head -n 40 "$work/preset.log"
  exit 1
fi
echo "ok"
