# Sourced by the jalv checks once `bin` (the build's bin folder) and `work` are set: the tools
# they need, a dummy JACK server of their own, and jalvs driven through their console commands,
# all stopped on exit. The checks wait for what they look at (a line in jalv's output, a file)
# with a bounded poll rather than for a fixed time, so a quick machine does not wait and a slow
# one does not fail.
uri="https://velmora.example/plugins/snipwright"
jalv_pids=""
declare -A jalv_input jalv_sent
# A jalv that exits makes writes to its command pipe fail instead of ending the check unseen.
trap '' PIPE

# Exits 77 (skipped) without jalv, jackd or sox, and 1 without the built bundle.
require_jalv_tools() {
  command -v jalv >/dev/null || { echo "SKIP: jalv not found; install Debian's 'jalv'"; exit 77; }
  command -v jackd >/dev/null || { echo "SKIP: jackd not found; install Debian's 'jackd2'"; exit 77; }
  command -v sox >/dev/null || { echo "SKIP: sox not found; install Debian's 'sox'"; exit 77; }
  [ -d "$bin/VelmoraSnipwright.lv2" ] || { echo "FAIL: $bin/VelmoraSnipwright.lv2 was not built"; exit 1; }
}

# Starts the server NAME, with no display for jalv to open an editor on; exits 1 if it fails.
start_jack_server() {
  export JACK_NO_AUDIO_RESERVATION=1 JACK_DEFAULT_SERVER=$1
  unset DISPLAY WAYLAND_DISPLAY
  jackd --no-realtime -n "$1" -d dummy -r 48000 -p 512 >"$work/jackd.log" 2>&1 &
  jackd_pid=$!
  trap stop_jack_session EXIT
  if ! jack_wait -s "$1" -w -t 30 >/dev/null 2>&1 || ! kill -0 "$jackd_pid" 2>/dev/null; then
    cat "$work/jackd.log"
    echo "FAIL: the dummy JACK server did not start"
    exit 1
  fi
}

# wait_for SECONDS COMMAND...: runs COMMAND every 0.2 s until it succeeds; fails after SECONDS.
wait_for() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.2
  done
}

# start_jalv NAME STATE_DIR: runs jalv as the JACK client snipwright-NAME on the saved state in
# STATE_DIR, its output in $work/NAME.log; jalv_say NAME COMMAND sends it a console command.
start_jalv() {
  local fifo=$work/$1.commands fd
  rm -f "$fifo" && mkfifo "$fifo"
  # Unbuffered, so that each answer is in the log as soon as jalv prints it.
  LV2_PATH="$work/lv2:/usr/lib/lv2" stdbuf -o0 jalv -n "snipwright-$1" -l "$2" "$uri" <"$fifo" \
    >"$work/$1.log" 2>&1 &
  jalv_pids="$jalv_pids $!"
  # Held open until the end, so that jalv never reads the end of its input and quits.
  exec {fd}>"$fifo"
  jalv_input[$1]=$fd
  jalv_sent[$1]=0
}

jalv_say() {
  echo "$2" >&"${jalv_input[$1]}"
  jalv_sent[$1]=$((jalv_sent[$1] + 1))
}

# jalv_caught_up NAME: whether jalv has answered every command sent to it. It prints its "> "
# prompt when it starts and again after each answer, and the next answer follows that prompt.
jalv_caught_up() {
  [ "$(grep -c '^> ' "$work/$1.log")" -gt "${jalv_sent[$1]}" ]
}

# jalv_monitors_show NAME PATTERN: whether any output control jalv printed so far matches PATTERN
# (an extended regular expression for one "name = value" line); if none does and jalv has
# answered everything before, asks it for its output controls again.
jalv_monitors_show() {
  grep -Eq "(^|> )$2\$" "$work/$1.log" && return 0
  jalv_caught_up "$1" && jalv_say "$1" monitors
  return 1
}

stop_jack_session() {
  [ -n "$jalv_pids" ] && kill $jalv_pids 2>/dev/null
  kill "$jackd_pid" 2>/dev/null
  wait 2>/dev/null
}

# Interrupts every jalv in `jalv_pids`, then kills what is still running after 5 s.
stop_jalvs() {
  kill -INT $jalv_pids 2>/dev/null
  for pid in $jalv_pids; do
    for _ in 1 2 3 4 5; do kill -0 "$pid" 2>/dev/null || break; sleep 1; done
    kill -KILL "$pid" 2>/dev/null
  done
  jalv_pids=""
}
