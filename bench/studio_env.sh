# Sourced (not run: scripts/bench runs only the executable scripts) by the studio's benches that bring up an X
# display or a sound server of their own. Each start_ function sets the pid variable the caller's cleanup hands
# to stop_pid.

# Ends a process this script started and reaps it; nothing for an empty pid. It is woken first: a run that broke
# off while it was frozen (kill -STOP) leaves it stopped, deaf to the end asked for.
stop_pid() {
  [ -n "$1" ] || return 0
  kill -CONT "$1" 2>/dev/null || true
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

# A private Xvfb display (1280x1024), its number written to the file $1: sets xvfb_pid and exports DISPLAY.
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$1" 2>/dev/null &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$1" ] && break; sleep 0.1; done
  export DISPLAY=":$(tr -d '[:space:]' < "$1")"
}

# A PulseAudio of this run only, under the folder $1: its own home, runtime folder and socket, a null sink "bench"
# (44.1 kHz) as its only output, whose monitor is bench.monitor. Sets pulse_pid and exports what its clients (parec,
# ALSA's pulse plug-in) need to reach it.
start_pulse() {
  mkdir -p "$1/home" "$1/run" "$1/xdg"
  chmod 700 "$1/run" "$1/xdg"
  export HOME="$1/home" PULSE_RUNTIME_PATH="$1/run" XDG_RUNTIME_DIR="$1/xdg" PULSE_SERVER="unix:$1/run/native"
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
    -L "module-native-protocol-unix auth-anonymous=1 socket=$1/run/native" \
    -L "module-null-sink sink_name=bench rate=44100" >"$1/pulse.log" 2>&1 &
  pulse_pid=$!
  for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
}

# Builds the targets named after $2 in the Release bench build folder $1 when the file $2 (a program the caller
# runs) is missing.
build_bench() {
  local build=$1 program=$2
  shift 2
  [ -x "$program" ] && return 0
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSALY_BENCH=ON -DTESSALY_TESTS=OFF >/dev/null
  cmake --build "$build" --target "$@"
}

# Runs the calling script ($2, with its arguments after it) again with a /dev/shm and a network (its loopback up) of
# its own, unless the variable named $1 says it already has them: another studio on this machine neither mixes its
# pictures in nor holds the studio's fixed port 8080.
own_namespaces() {
  local marker=$1 script=$2
  shift 2
  [ -n "${!marker:-}" ] && return 0
  exec unshare --net --mount --propagation private env "$marker=1" bash -c \
    'ip link set lo up && mount -t tmpfs -o mode=1777 tmpfs /dev/shm && exec "$0" "$@"' "$script" "$@"
}

# The first window of the class $1, waited for up to $2 tenths of a second; empty when none came.
window_of() {
  local id=
  for _ in $(seq "$2"); do
    id=$(xdotool search --class "$1" 2>/dev/null | head -1 || true)
    [ -n "$id" ] && break
    sleep 0.1
  done
  echo "$id"
}

# Logs the guest account $1 (invite when empty) in at the studio's login window, waited for up to 30 s, with any
# password; returns 1 (said on stdout) when no login window came.
guest_login() {
  local login
  login=$(window_of UILoginFrame 300)
  [ -n "$login" ] || { echo "no login window"; return 1; }
  sleep 0.3
  xdotool windowactivate --sync "$login" >/dev/null 2>&1 || true
  xdotool windowfocus --sync "$login" >/dev/null 2>&1 || true
  xdotool type --delay 20 "${1:-invite}"
  xdotool key Return
  xdotool type x
  xdotool key Return
}
