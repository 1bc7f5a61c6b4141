# Sourced by the jalv checks once `bin` (the build's bin folder) and `work` are set: the tools
# they need, and a dummy JACK server of their own, stopped with every jalv in `jalv_pids` on exit.
uri="https://velmora.example/plugins/snipwright"
jalv_pids=""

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
  sleep 2
  kill -0 "$jackd_pid" 2>/dev/null || { cat "$work/jackd.log"; echo "FAIL: the dummy JACK server did not start"; exit 1; }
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
