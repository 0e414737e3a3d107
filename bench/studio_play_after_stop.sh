#!/usr/bin/env bash
# "Lecture" after "Stop" on the running studio, measured from outside as an operator and a reader see it: a
# 1280x720 H.264 clip with its sound is added to the video library through the page's own menu (a stand-in for
# zenity answers its path), chosen, then played and stopped; then "Lecture", "Stop", "Lecture" ... with real X
# clicks on the controls the program's control map places. A play counts when "Pause" shows and the published
# picture moves (tessaly-shmread reads the live section) within 4 s of the click. The trace tells how many loads
# ran. On a private Xvfb display; the null sound device. TESSALY_PLAYS sets the number of plays after a stop (20);
# BUILD names the build folder (build/release); KEEP=1 keeps the run's folder (its trace, control maps).
#
# TESSALY_PLAYS_STARTS=1 measures instead how each start begins (bench/studio_loops.sh's TESSALY_LOOPS_AFTER_STOP,
# BUILD then naming the bench build folder, build/bench by default): a 1280x720 H.264 clip whose first picture is
# white, then grey pictures with a white flash and a beep at each second (TESSALY_PLAYS_RATE pictures a second,
# 25; TESSALY_PLAYS_EXPOSE=1 exposes the window at each click), played TESSALY_PLAYS times with "Lecture" 0.2 s
# to 3 s after "Stop", through ALSA's default reaching a PulseAudio of the run's own (its null sink's monitor
# recorded), the studio's trace on, with a /dev/shm and a network of the run's own. Per start: the first picture
# published after the click, what aired before the clip's first picture (black: the logo alone) and the start's A/V
# offsets.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -n "${TESSALY_PLAYS_STARTS:-}" ]; then
  exec env TESSALY_LOOPS_AFTER_STOP="${TESSALY_PLAYS:-20}" bench/studio_loops.sh
fi
. bench/studio_env.sh
build=${BUILD:-build/release}
plays=${TESSALY_PLAYS:-20}
if [ ! -x "$build/bin/Tessaly" ] || [ ! -x "$build/bin/tessaly-shmread" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" --target studio
fi
bin=$(cd "$build/bin" && pwd)
shmread="$bin/tessaly-shmread"
work=$(mktemp -d)
xvfb_pid=
studio_pid=
cleanup() {
  stop_pid "$studio_pid"
  stop_pid "$xvfb_pid"
  if [ -n "${KEEP:-}" ]; then echo "kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc2=size=1280x720:rate=25:duration=10" \
  -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=10" -c:v libx264 -pix_fmt yuv420p -c:a aac \
  "$work/clip.mp4"

# The program in a folder of the run's own: its trace and settings beside it.
run="$work/run"
mkdir -p "$run/map" "$work/fakebin" "$work/xdg"
chmod 700 "$work/xdg"
cp "$bin/Tessaly" "$run/"
for item in libCorvinel.so libMirelune.so libSablewick.so libplat.so skin www plugin; do
  [ -e "$bin/$item" ] && ln -s "$bin/$item" "$run/$item"
done
install -m 600 deployment.ini.example "$run/deployment.ini"
guest=$(sed -n 's/^GuestAccount=\(.*\)$/\1/p' "$run/deployment.ini" | tr -d '\r')
printf '#!/bin/sh\nprintf "%%s\\n" "%s"\n' "$work/clip.mp4" > "$work/fakebin/zenity"
chmod 755 "$work/fakebin/zenity"

start_xvfb "$work/display"

(cd "$run" && PATH="$work/fakebin:$PATH" TESSALY_SOUND=null XDG_RUNTIME_DIR="$work/xdg" \
  TESSALY_CONTROL_MAP="$run/map" exec ./Tessaly) >/dev/null 2>&1 &
studio_pid=$!

place() {  # "left top right bottom" of a visible control of a window class's map
  awk -v n="$2" '$1 == n { print $2, $3, $4, $5; exit }' "$run/map/$1.map" 2>/dev/null || true
}
click() {  # window class, control name: a click in its middle once the map shows it
  local rect= id
  for _ in $(seq 100); do
    rect=$(place "$1" "$2")
    [ -n "$rect" ] && break
    sleep 0.1
  done
  [ -n "$rect" ] || { echo "no control $2" >&2; return 1; }
  id=$(window_of "$1" 50)
  eval "$(xdotool getwindowgeometry --shell "$id")"
  set -- $rect
  xdotool mousemove $((X + ($1 + $3) / 2)) $((Y + ($2 + $4) / 2)) click 1
}
picture_sum() { "$shmread" "$work/shot.bmp" >/dev/null 2>&1 && md5sum < "$work/shot.bmp" | cut -d' ' -f1; }
# Whether the picture moves: three different pictures among those read over 4 s.
moves() {
  local seen=() sum distinct
  for _ in $(seq 40); do
    sum=$(picture_sum || true)
    [ -n "$sum" ] && seen+=("$sum")
    distinct=$(printf '%s\n' "${seen[@]}" | sort -u | wc -l)
    [ "$distinct" -ge 3 ] && return 0
    sleep 0.1
  done
  return 1
}
# Whether a play runs: "Pause" shows within 4 s of the click, and the picture moves.
playing() {
  for _ in $(seq 40); do
    [ -n "$(place UIMainFrame pause_v_btn)" ] && { moves; return; }
    sleep 0.1
  done
  return 1
}

guest_login "$guest" || exit 1
[ -n "$(window_of UIMainFrame 300)" ] || { echo "no main window"; exit 1; }

click UIMainFrame option_4
click UIMainFrame sel_file_v_btn
[ -n "$(window_of MenuSearchFileWindow 300)" ] || { echo "no menu"; exit 1; }
click MenuSearchFileWindow file
# The folder's row, then the file's under it.
rows() {
  local list
  list=$(place UIMainFrame list_file_v)
  [ -n "$list" ] || return 0
  set -- $list
  awk -v t="$2" -v b="$4" '$1 == "nickname" && $3 >= t && $5 <= b { print $2, $3, $4, $5 }' "$run/map/UIMainFrame.map"
}
click_row() {
  local rect= id
  for _ in $(seq 100); do
    rect=$(rows | sed -n "$1p")
    [ -n "$rect" ] && break
    sleep 0.1
  done
  [ -n "$rect" ] || { echo "no row $1" >&2; return 1; }
  id=$(window_of UIMainFrame 50)
  eval "$(xdotool getwindowgeometry --shell "$id")"
  set -- $rect
  xdotool mousemove $((X + ($1 + $3) / 2)) $((Y + ($2 + $4) / 2)) click 1
}
click_row 1
click_row 2

click UIMainFrame play_v_btn
playing || echo "the first play did not run"
ran=0
for i in $(seq "$plays"); do
  click UIMainFrame stop_v_btn
  sleep 1
  click UIMainFrame play_v_btn
  if playing; then ran=$((ran + 1)); fi
  sleep 0.5
done
click UIMainFrame stop_v_btn
sleep 0.5
loads=$(grep -c "Entered LOAD_VIDEO" "$run/report/trace.log" || true)
echo "Play after Stop, 1280x720 H.264 clip: $ran of $plays plays ran ($loads loads in the trace)"
echo "  load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
