#!/usr/bin/env bash
# Tempo accuracy on the evaluation set that bench/tempo-set.sh builds (rendered MIDI from Debian
# packages and synthesised grooves, each with the tempo it notates), on 8 s and 30 s fragments,
# for our estimate and three references: `aubio tempo`, aubio's beat tracker (`aubio beat`, the
# tempo of its median beat interval) and libqm-dsp's beat tracker (bench/compare/qm-tempo.cpp,
# built here; median beat interval).
# Accuracy1: within 4 % of the notated tempo. Accuracy2: also counting x2, x1/2, x3 and x1/3.
# Figures are given for the whole set and, in brackets, for the part used while tuning and the
# part set aside; rows of their own give the sources added from material the estimator had not
# been tuned on ("mma-lib", "abc2", "gm-sparse"), the dense-fast part (sources "mma-fast",
# "synth-fast"), the answers in no octave relation to the notated tempo on pieces the libqm-dsp
# tracker reads right, and the confidence the estimate's evidence gives those against the right
# answers' (bench/compare/tempo-evidence.cpp), the accuracy by notated tempo (under 80, 80-160,
# 160 and up) with the tuning part and the part set aside side by side, and steady noise and
# near-silence (bench/noise_set.py), which should be ambiguous. Only the part set aside counts
# against the references: the rest was tuned on.
# Time: whole process per file (start-up and decoding included).
# Set SNIPWRIGHT_TEMPO_RESULTS to a folder to keep the per-file results there.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cli="$SNIPWRIGHT_BUILD/bin/snipwright"
dir="$SNIPWRIGHT_BENCH_TMP/bpm"
mkdir -p "$dir"
for tool in aubio fluidsynth abc2midi g++; do
  if ! command -v "$tool" >/dev/null; then
    echo "| BPM estimate vs references | skipped: $tool missing (scripts/install-deps.sh bench) | | | |"
    exit 0
  fi
done
[ -s "$dir/set/truth.tsv" ] || bash "$here/../tempo-set.sh" "$dir/set"
mkdir -p "$dir/noise"
/usr/bin/python3 "$here/../noise_set.py" "$dir/noise"
g++ -O2 -I/usr/include/qm-dsp -o "$dir/qm-tempo" "$here/qm-tempo.cpp" -lqm-dsp
# The estimate's evidence (dsp/BpmEstimator.hpp), built against the engine library of this build.
g++ -O2 -std=c++20 -I"$here/../.." -I"$SNIPWRIGHT_BUILD/generated" -o "$dir/tempo-evidence" "$here/tempo-evidence.cpp" \
  "$SNIPWRIGHT_BUILD/libsnipwright_engine.a" "$SNIPWRIGHT_BUILD/libsnipwright_rubberband.a" \
  /usr/lib/x86_64-linux-gnu/libfftw3.a /usr/lib/x86_64-linux-gnu/libfftw3f.a -lm -latomic -lmpg123 -lsndfile -lpthread

now() { date +%s.%N; }
median_bpm() { # beat times on stdin -> tempo of the median interval, 0 without two beats
  awk 'NR > 1 { print $1 - last } { last = $1 }' | sort -g |
    awk '{ d[++n] = $1 } END { if (n == 0) { print 0; exit } m = (n % 2) ? d[(n + 1) / 2] : (d[n / 2] + d[n / 2 + 1]) / 2
          if (m > 0) printf "%.3f\n", 60 / m; else print 0 }'
}
estimate() { # tool file seconds -> tempo (0 when the tool gives none)
  case "$1" in
    ours) "$cli" bpm "$2" --start 0 --end "$3" 2>/dev/null | sed -n 's/.*"raw":\([0-9.eE+-]*\).*/\1/p' || true ;;
    aubio-tempo) aubio tempo "$2" 2>/dev/null | awk '/bpm/ {print $1}' || true ;;
    aubio-beat) aubio beat "$2" 2>/dev/null | median_bpm || true ;;
    qm) "$dir/qm-tempo" "$2" 2>/dev/null || true ;;
  esac
}
score() { # results file (truth part estimate), mode 1|2, part (all|tune|aside|dense|later) -> percentage
  awk -v mode="$2" -v part="$3" 'BEGIN { split("1 2 0.5 3 0.3333333333", factor, " ") }
    part == "all" || $2 == part || (part == "dense" && $5 ~ /-fast$/) ||
    (part == "later" && $5 ~ /^(mma-lib|abc2|gm-sparse)$/) {
      ok = 0
      for (i = 1; i <= (mode == 1 ? 1 : 5); i++) {
        want = $1 * factor[i]; diff = $3 - want; if (diff < 0) diff = -diff
        if ($3 > 0 && diff <= 0.04 * want) ok = 1
      }
      good += ok; all++
    } END { printf "%.1f", all ? 100 * good / all : 0 }' "$1"
}
figure() { echo "$(score "$1" "$2" all) % ($(score "$1" "$2" tune) / $(score "$1" "$2" aside))"; }
later_figure() { # the added sources alone, with their own tuning and set-aside parts
  local tune aside
  tune=$(awk '$5 ~ /^(mma-lib|abc2|gm-sparse)$/ && $2 == "tune"' "$1" >"$1.later-tune"; score "$1.later-tune" "$2" all)
  aside=$(awk '$5 ~ /^(mma-lib|abc2|gm-sparse)$/ && $2 == "aside"' "$1" >"$1.later-aside"; score "$1.later-aside" "$2" all)
  echo "$(score "$1" "$2" later) % ($tune / $aside)"
}
dense_figure() { echo "$(score "$1" "$2" dense) %"; }
band_score() { # results file, mode, split (tune|aside), lowest, highest notated tempo -> "percentage (pieces)"
  awk -v mode="$2" -v part="$3" -v low="$4" -v high="$5" 'BEGIN { split("1 2 0.5 3 0.3333333333", factor, " ") }
    $2 == part && $1 >= low && $1 < high {
      ok = 0
      for (i = 1; i <= (mode == 1 ? 1 : 5); i++) {
        want = $1 * factor[i]; diff = $3 - want; if (diff < 0) diff = -diff
        if ($3 > 0 && diff <= 0.04 * want) ok = 1
      }
      good += ok; all++
    } END { printf "%.1f (%d)", all ? 100 * good / all : 0, all }' "$1"
}
confidence_figure() { # ours, qm, evidence -> the confidence of right answers and of answers in no octave relation
  local right wrong
  right=$(join -1 4 -2 1 <(sort -k4 "$1") <(sort -k1 "$3") | awk '{ d = $4 - $2; if (d < 0) d = -d; if ($4 > 0 && d <= 0.04 * $2) print $8 }' | sort -g)
  wrong=$(join -1 4 -2 4 <(sort -k4 "$1") <(sort -k4 "$2") | awk '
      function related(e, t,   k, f) { split("1 2 0.5 3 0.3333333333", f, " ")
        for (k = 1; k <= 5; k++) if (e > 0 && (e - t * f[k]) ^ 2 <= (0.04 * t * f[k]) ^ 2) return 1
        return 0 }
      { t = $2; if (($8 - t) ^ 2 <= (0.04 * t) ^ 2 && !related($4, t)) print $1 }' |
    join - <(sort -k1 "$3") | awk '{ print $4 }' | sort -g)
  echo "$right" | awk 'NF { v[++n] = $1 } END { if (n) printf "median %.2f, tenth percentile %.2f (%d)", v[int((n + 1) / 2)], v[int(n / 10) + 1], n }'
  echo -n " / "
  echo "$wrong" | awk 'NF { v[++n] = $1 } END { if (n) printf "highest %.2f (%d)", v[n], n; else printf "none" }'
}
band_figure() { # results file, mode -> "under 80: tuning / set aside; 80-160: ...; 160 and up: ..."
  local out="" band low high
  for band in "under 80:0:80" "80-160:80:160" "160 and up:160:1000"; do
    IFS=: read -r name low high <<<"$band"
    out+="${out:+; }$name $(band_score "$1" "$2" tune "$low" "$high") / $(band_score "$1" "$2" aside "$low" "$high")"
  done
  echo "$out"
}
references() { # figure function, mode -> "label figure; ..." for every reference of this length
  local out="" tool
  for tool in aubio-tempo aubio-beat qm; do
    out+="${out:+; }${label[$tool]} $("$1" "$dir/$tool-$seconds.txt" "$2")"
  done
  echo "$out"
}
non_octave() { # ours, reference -> answers of ours in no octave relation (x1, x2, x1/2, x3, x1/3) where the reference is within 4 %
  join -1 4 -2 4 <(sort -k4 "$1") <(sort -k4 "$2") | awk '
    function related(e, t,   k, f) { split("1 2 0.5 3 0.3333333333", f, " ")
      for (k = 1; k <= 5; k++) if (e > 0 && (e - t * f[k]) ^ 2 <= (0.04 * t * f[k]) ^ 2) return 1
      return 0 }
    { t = $2; if (($8 - t) ^ 2 <= (0.04 * t) ^ 2 && !related($4, t)) n++ } END { print n + 0 }'
}

tools=(ours aubio-tempo aubio-beat qm)
declare -A label=([aubio-tempo]="aubio tempo" [aubio-beat]="aubio beat" [qm]="qm-dsp beat tracker")
pieces=$(wc -l <"$dir/set/truth.tsv")
tune=$(awk '$3 == "tune"' "$dir/set/truth.tsv" | wc -l)
for seconds in 8 30; do
  declare -A ms=()
  for tool in "${tools[@]}"; do
    results="$dir/$tool-$seconds.txt"
    : >"$results"
    t0=$(now)
    while IFS=$'\t' read -r name bpm split source; do
      est=$(estimate "$tool" "$dir/set/${seconds}s/$name.wav" "$seconds")
      printf '%s %s %s %s %s\n' "$bpm" "$split" "${est:-0}" "$name" "$source" >>"$results"
    done <"$dir/set/truth.tsv"
    t1=$(now)
    ms[$tool]=$(awk -v a="$t0" -v b="$t1" -v n="$pieces" 'BEGIN { printf "%.1f", (b - a) * 1000 / n }')
    if [ -n "${SNIPWRIGHT_TEMPO_RESULTS:-}" ]; then
      mkdir -p "$SNIPWRIGHT_TEMPO_RESULTS"
      cp "$results" "$SNIPWRIGHT_TEMPO_RESULTS/"
    fi
  done
  for mode in 1 2; do
    what="BPM Accuracy$mode ($([ $mode = 1 ] && echo 'within 4 %' || echo 'also x2, x1/2, x3, x1/3')), $seconds s, $pieces pieces: all (tuning $tune / set aside $((pieces - tune)))"
    refs=""
    best=0
    for tool in aubio-tempo aubio-beat qm; do
      refs+="${refs:+; }${label[$tool]} $(figure "$dir/$tool-$seconds.txt" $mode)"
      best=$(awk -v a="$best" -v b="$(score "$dir/$tool-$seconds.txt" $mode all)" 'BEGIN { print (b > a ? b : a) }')
    done
    # Against the references only on the part set aside, which the estimator was not tuned on.
    best=0
    for tool in aubio-tempo aubio-beat qm; do
      best=$(awk -v a="$best" -v b="$(score "$dir/$tool-$seconds.txt" $mode aside)" 'BEGIN { print (b > a ? b : a) }')
    done
    ours=$(score "$dir/ours-$seconds.txt" $mode aside)
    ratio=$(awk -v a="$ours" -v b="$best" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }')
    goal=$([ $mode = 1 ] && echo ">= 85 %, ahead of every reference set aside" || echo ">= 97 %, ahead of every reference set aside")
    echo "| $what | $(figure "$dir/ours-$seconds.txt" $mode) | $refs | $ratio (set aside, to the best reference) | $goal |"
  done
  # The sources added from material the estimator had not been tuned on, slow and sparse music above all.
  later=$(awk '$4 ~ /^(mma-lib|abc2|gm-sparse)$/' "$dir/set/truth.tsv" | wc -l)
  for mode in 1 2; do
    refs=$(references later_figure $mode)
    echo "| BPM Accuracy$mode, $seconds s, added sources ($later pieces: mma's other libraries, ABC and midge pieces, sparse GM sequences): all (tuning / set aside) | $(later_figure "$dir/ours-$seconds.txt" $mode) | $refs | - | >= $([ $mode = 1 ] && echo 85 || echo 97) % |"
  done
  # By notated tempo, the tuning part and the part set aside side by side (pieces in brackets):
  # slow music is read at its double and fast music at its half far more often than the middle.
  for mode in 1 2; do
    echo "| BPM Accuracy$mode by notated tempo, $seconds s: tuning / set aside | $(band_figure "$dir/ours-$seconds.txt" $mode) | qm-dsp beat tracker $(band_figure "$dir/qm-$seconds.txt" $mode) | - | >= $([ $mode = 1 ] && echo 85 || echo 97) % in every band |"
  done
  while IFS=$'\t' read -r name bpm split source; do
    echo "$name $dir/set/${seconds}s/$name.wav"
  done <"$dir/set/truth.tsv" | "$dir/tempo-evidence" >"$dir/evidence-$seconds.txt"
  echo "| BPM confidence (0 to 1, the estimate's evidence), $seconds s: right answers / answers in no octave relation where the qm-dsp tracker is right | $(confidence_figure "$dir/ours-$seconds.txt" "$dir/qm-$seconds.txt" "$dir/evidence-$seconds.txt") | - | - | - |"
  echo "| BPM answers in no octave relation where the qm-dsp tracker is right, $seconds s | $(non_octave "$dir/ours-$seconds.txt" "$dir/qm-$seconds.txt") | - | - | 0 |"
  # The dense-fast part: grooves at 140-200 BPM with an onset on every eighth or sixteenth note,
  # where a pulse of 1.5 beats repeats nearly as well as the beat.
  dense=$(awk '$4 ~ /-fast$/' "$dir/set/truth.tsv" | wc -l)
  for mode in 1 2; do
    refs=$(references dense_figure $mode)
    thirds=$(awk '$5 ~ /-fast$/ && $3 > 0 { for (i = 1; i <= 3; i++) { f = (i == 1 ? 2 / 3 : i == 2 ? 1.5 : 4 / 3)
                                             d = $3 - $1 * f; if (d < 0) d = -d; if (d <= 0.04 * $1 * f) n++ } }
                  END { print n + 0 }' "$dir/ours-$seconds.txt")
    echo "| BPM Accuracy$mode, $seconds s, dense-fast part ($dense pieces, 140-200 BPM) | $(score "$dir/ours-$seconds.txt" $mode dense) % ($thirds answers at 2/3, 3/2 or 4/3) | $refs | - | no answer at 2/3, 3/2 or 4/3 |"
  done
  ambiguous=0
  answered=0
  for noise in "$dir/noise/"*-"$seconds".wav; do
    # The estimate fails with the message, so its exit status is not what is counted.
    answer=$("$cli" bpm "$noise" --start 0 --end "$seconds" 2>&1 || true)
    case "$answer" in *"BPM ambiguo"*) ambiguous=$((ambiguous + 1)) ;; esac
    [ -n "$(estimate qm "$noise" "$seconds")" ] && answered=$((answered + 1))
  done
  echo "| BPM of steady noise and near-silence, $seconds s (white, pink, 16-bit dither, -95 dB hiss) | $ambiguous of 4 ambiguous | qm-dsp beat tracker: a tempo for $answered of 4 | - | 4 of 4 ambiguous |"
  echo "| BPM time per $seconds s file, whole process | ${ms[ours]} ms | aubio tempo ${ms[aubio-tempo]} ms; aubio beat ${ms[aubio-beat]} ms; qm-dsp ${ms[qm]} ms | $(awk -v a="${ms[ours]}" -v b="${ms[qm]}" 'BEGIN { printf "%.2f", a / b }') (to qm-dsp) | - |"
  unset ms
done
