#!/usr/bin/env bash
# Loop points of the running studio measured from outside (studio_loops): ramp clips of 1 s (a brighter picture
# each frame, a steady tone with a beep at the start) in mp4 with and without B-frames, avi, ogg, wmv and mkv, and
# a PCM sound file, each played with "Boucle" on. On a private Xvfb display, a private PulseAudio whose null sink's
# monitor parec records (the studio plays through ALSA's default, which reaches it), and a private /dev/shm (the
# live section of this run only), all stopped at the end. TESSALY_LOOPS_SECONDS sets each clip's play (22 s);
# BUILD names the build folder (build/bench).
set -euo pipefail
script=$(realpath "$0")
cd "$(dirname "$script")/.."
build=${BUILD:-build/bench}
if [ ! -x "$build/bench/studio_loops" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSALY_BENCH=ON -DTESSALY_TESTS=OFF >/dev/null
  cmake --build "$build" --target studio_loops Tessaly
fi
bin=$(cd "$build/bin" && pwd)
if [ ! -f "$bin/deployment.ini" ]; then install -m 600 deployment.ini.example "$bin/deployment.ini"; fi

if [ -z "${STUDIO_LOOPS_INSIDE:-}" ]; then
  # The run's own /dev/shm: another studio publishing on this machine does not mix its pictures in.
  exec unshare --mount --propagation private env STUDIO_LOOPS_INSIDE=1 bash -c \
    'mount -t tmpfs -o mode=1777 tmpfs /dev/shm && exec "$0" "$@"' "$script" "$@"
fi

seconds=${TESSALY_LOOPS_SECONDS:-22}
work=$(mktemp -d)
pulse_pid=
xvfb_pid=
cleanup() {
  if [ -n "$pulse_pid" ]; then kill "$pulse_pid" 2>/dev/null || true; wait "$pulse_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

ff() { ffmpeg -nostdin -loglevel error -y "$@"; }
# Levels 24 to 216: every picture's grey differs from the next one's on air.
ramp="color=c=black:s=320x180:r=25:d=1,geq=lum='24+8*N':cb=128:cr=128"
tone="aevalsrc='0.15*sin(2*PI*220*t)+if(lt(t\,0.1)\,0.6*sin(2*PI*1000*t)\,0)':s=44100:d=1"
clip() { ff -f lavfi -i "$ramp" -f lavfi -i "$tone" -ac 2 "$@"; }
clip -c:v libx264 -pix_fmt yuv420p -c:a aac "$work/ramp-bframes.mp4"
clip -c:v libx264 -bf 0 -pix_fmt yuv420p -c:a aac "$work/ramp-no-bframes.mp4"
clip -c:v mpeg4 -c:a libmp3lame "$work/ramp.avi"
clip -c:v libtheora -q:v 7 -c:a libvorbis "$work/ramp.ogg"
clip -c:v wmv2 -c:a wmav2 "$work/ramp.wmv"
clip -c:v libx264 -pix_fmt yuv420p -c:a flac "$work/ramp.mkv"
sound="$work/Noël – fin.wav"
ff -f lavfi -i "$tone" -ac 2 -c:a pcm_s16le "$sound"

dispfile="$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dispfile" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$dispfile" ] && break; sleep 0.1; done
export DISPLAY=":$(tr -d '[:space:]' < "$dispfile")"

mkdir -p "$work/home" "$work/run" "$work/xdg"
chmod 700 "$work/run" "$work/xdg"
export HOME="$work/home" PULSE_RUNTIME_PATH="$work/run" XDG_RUNTIME_DIR="$work/xdg" PULSE_SERVER="unix:$work/run/native"
pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
  -L "module-native-protocol-unix auth-anonymous=1 socket=$work/run/native" \
  -L "module-null-sink sink_name=bench rate=44100" >"$work/pulse.log" 2>&1 &
pulse_pid=$!
for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done

TESSALY_SOUND=alsa "$build/bench/studio_loops" --program "$bin" --seconds "$seconds" --monitor bench.monitor \
  --video "$work/ramp-bframes.mp4" --video "$work/ramp-no-bframes.mp4" --video "$work/ramp.avi" \
  --video "$work/ramp.ogg" --video "$work/ramp.wmv" --video "$work/ramp.mkv" --sound "$sound"
