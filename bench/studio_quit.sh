#!/usr/bin/env bash
# The studio program's quit, measured from outside: the program is started, the guest logs in, a video with sound
# is added through "Vidéos" › "Ajouter ..." › "Ajouter des fichiers ..." (the file dialog answered by a stand-in
# zenity) and played with "Boucle" on, all through the pointer on its window; then SIGTERM, which the program
# handles as the tray's "Quitter", and the time to the process's end. Five runs with its sound server (a PulseAudio
# of this run's own) running, five with it stopped (kill -STOP) 0.5 s before the quit. TESSALY_QUIT_LOOP=1 measures
# instead 20 quits at random moments of a 4 s looping clip (within its first two passes), its server running: the
# longest, and those that came at a loop point (the next pass opened and waiting for the end of the one on air: a
# "Relecture prête" of the trace not yet followed by the end of its action when the quit began). Needs Xvfb,
# xdotool, PulseAudio and the ffmpeg program; the clicks are placed for the skin's 800x572 window.
# TESSALY_QUIT_RUNS changes the count; BUILD names the build folder (build/release). The studio listens on port
# 8080: where another one does, run it in a network namespace of its own (unshare -n, loopback up).
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/studio_env.sh
build=${BUILD:-build/release}
loop=${TESSALY_QUIT_LOOP:-}
runs=${TESSALY_QUIT_RUNS:-$([ -n "$loop" ] && echo 20 || echo 5)}
if [ ! -x "$build/bin/Tessaly" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" --target Tessaly
fi
bin=$(cd "$build/bin" && pwd)
if [ ! -f "$bin/deployment.ini" ]; then install -m 600 deployment.ini.example "$bin/deployment.ini"; fi
guest=$(sed -n 's/^GuestAccount=\(.*\)$/\1/p' "$bin/deployment.ini" | tr -d '\r')
work=$(mktemp -d)
xvfb_pid=
pulse_pid=
pid=
cleanup() {
  stop_pid "$pid"
  stop_pid "$pulse_pid"
  stop_pid "$xvfb_pid"
  rm -rf "$work"
}
trap cleanup EXIT
start_xvfb "$work/display"
start_pulse "$work"
clip="$work/clip à lire.mp4"
seconds=$([ -n "$loop" ] && echo 4 || echo 20)
ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc2=size=1280x720:rate=25:duration=$seconds" \
  -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=$seconds" -ac 2 -c:v libx264 -pix_fmt yuv420p -c:a aac \
  "$clip"
mkdir -p "$work/dialog"
printf '#!/bin/sh\necho "%s"\n' "$clip" >"$work/dialog/zenity"
chmod +x "$work/dialog/zenity"
trace="$bin/report/trace.log"

# Clicks at points of the main window (its own coordinates).
click() { xdotool mousemove --window "$1" "$2" "$3" click 1; sleep "$4"; }

# Starts the studio and plays the clip with "Boucle" on, through the pointer, then waits $1 s; false when no clip
# played (the studio is left running).
play_looping() {
  PATH="$work/dialog:$PATH" TESSALY_SOUND=alsa "$bin/Tessaly" >/dev/null 2>&1 &
  pid=$!
  local main= i
  guest_login "$guest" || true
  for i in $(seq 300); do grep -qa "HalvorneFrameWnd 0x" "$trace" 2>/dev/null && break; sleep 0.1; done
  sleep 2
  main=$(xdotool search --class UIMainFrame | head -1)
  click "$main" 697 90 1     # "Vidéos"
  click "$main" 483 157 1    # "Ajouter ..."
  click "$main" 407 162 3    # "Ajouter des fichiers ..."
  click "$main" 491 227 1    # the folder's heading: its rows open
  click "$main" 520 256 1    # the clip's row
  click "$main" 583 462 0.5  # "Boucle"
  click "$main" 470 462 "$1"  # "Lecture"
  for i in $(seq 30); do grep -qa "WaveOut File Video opened" "$trace" && return 0; sleep 0.1; done
  return 1
}

# SIGTERM, and the time to the process's end: sets result (ms).
quit_now() {
  local t0 t1
  t0=$(date +%s%N)
  kill -TERM "$pid"
  wait "$pid" || true
  t1=$(date +%s%N)
  pid=
  result=$(( (t1 - t0) / 1000000 ))
}

# Whether the quit of the last run came at a loop point: when it began, the last "Relecture prête" came after the
# last end of a video load (the replay's own end).
at_loop_point() {
  awk '/Entered CHalvorneFrameWnd::DestroyApplication/ { exit }
       /Relecture pr/ { ready = NR }
       /Leaving LOAD_VIDEO/ { over = NR }
       END { exit !(ready > over) }' "$trace"
}

one_run() {  # $1: 1 to stop the sound server before the quit; sets result: the time in ms, or "-" when no clip played
  if ! play_looping 3; then
    stop_pid "$pid"; pid=
    result="-"
    return
  fi
  if [ "$1" = 1 ]; then kill -STOP "$pulse_pid"; sleep 0.5; fi
  quit_now
  if [ "$1" = 1 ]; then kill -CONT "$pulse_pid"; fi
}

if [ -n "$loop" ]; then
  times= longest=0 at_loop= longest_loop=0
  for _ in $(seq "$runs"); do
    if ! play_looping 0; then
      stop_pid "$pid"; pid=
      times="$times -"
      continue
    fi
    wait_ms=$((RANDOM % (2 * seconds * 1000)))
    sleep "$((wait_ms / 1000)).$(printf '%03d' $((wait_ms % 1000)))"
    quit_now
    times="$times $result"
    [ "$result" -gt "$longest" ] && longest=$result
    if at_loop_point; then
      at_loop="$at_loop $result"
      [ "$result" -gt "$longest_loop" ] && longest_loop=$result
    fi
    sleep 0.5
  done
  echo "quit (SIGTERM as the tray's \"Quitter\") to the process's end at random moments of a ${seconds} s" \
    "looping clip with sound (ms):$times"
  echo "  longest: $longest ms; at a loop point: $(wc -w <<<"$at_loop") of $runs quits" \
    "(ms:${at_loop:- none}), the longest $longest_loop ms"
  echo "  load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
  exit 0
fi

for frozen in 0 1; do
  times=
  for _ in $(seq "$runs"); do
    one_run $frozen  # not in a subshell: its end would run the clean-up
    times="$times $result"
    sleep 0.5
  done
  state=$([ $frozen = 1 ] && echo "stopped (kill -STOP)" || echo "running")
  echo "quit (SIGTERM as the tray's \"Quitter\") to the process's end, a clip with sound looping, sound server $state (ms):$times"
done
echo "  load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
