#!/usr/bin/env bash
# The studio's sound through the main window's buttons (studio_sound), first on the null device, then on ALSA's
# default reaching a PulseAudio of this run's own (a null sink whose monitor parec records): a video's A/V offset
# and silences over 60 s (mp4, avi, ogg, mpg, wmv and mkv clips whose pictures flash and whose sound beeps at each
# second over a steady tone, so that any silence is a dropout), the
# first sound after "Lecture", the silence between the repetitions of a 3 s jingle with "Boucle" on, and the
# message loop's longest step while a video with sound loops. The clips are made with the ffmpeg program.
# Through PulseAudio also: the A/V offset over the first 4 s of 20 starts, and a looping clip whose server is
# stopped (kill -STOP): how long the picture stands still over three loop points, and "Stop" to the page's change
# (the live section read by tessaly-shmread, outside the studio); the quit, from its signal to the end of the
# studio's process, five times with the server running and five with it stopped.
# TESSALY_SOUND_SECONDS shortens the A/V runs (62 by default); TESSALY_SOUND_AV_ONLY=1 runs the A/V runs alone;
# BUILD names the build folder (build/bench).
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/studio_env.sh
build=${BUILD:-build/bench}
build_bench "$build" "$build/bin/studio_sound" studio_sound Tessaly tessaly-shmread
bench=$(cd "$build/bin" && pwd)/studio_sound
seconds=${TESSALY_SOUND_SECONDS:-62}
work=$(mktemp -d)
pulse_pid=
cleanup() {
  stop_pid "$pulse_pid"
  rm -rf "$work"
}
trap cleanup EXIT

ff() { ffmpeg -nostdin -loglevel error -y "$@"; }
flash="color=c=black:s=320x180:r=25:d=$seconds,drawbox=c=white:t=fill:enable='lt(mod(t\,1)\,0.04)'"
beep="aevalsrc='0.1*sin(2*PI*220*t)+if(lt(mod(t\,1)\,0.1)\,0.6*sin(2*PI*1000*t)\,0)':s=44100:d=$seconds"
ff -f lavfi -i "$flash" -f lavfi -i "$beep" -ac 2 -c:v libx264 -pix_fmt yuv420p -c:a aac "$work/av.mp4"
ff -f lavfi -i "$flash" -f lavfi -i "$beep" -ac 2 -c:v mpeg4 -c:a libmp3lame "$work/av.avi"
ff -f lavfi -i "$flash" -f lavfi -i "$beep" -ac 2 -c:v libtheora -q:v 7 -c:a libvorbis "$work/av.ogg"
ff -f lavfi -i "$flash" -f lavfi -i "$beep" -ac 2 -c:v mpeg2video -c:a mp2 -f mpeg "$work/av.mpg"
ff -f lavfi -i "$flash" -f lavfi -i "$beep" -ac 2 -c:v wmv2 -c:a wmav2 "$work/av.wmv"
ff -f lavfi -i "$flash" -f lavfi -i "$beep" -ac 2 -c:v libx264 -pix_fmt yuv420p -c:a flac "$work/av.mkv"
ff -i "$work/av.mp4" -t 3 -c copy "$work/loop.mp4"
# Loop points: 1 s whose pictures brighten frame by frame, a steady tone with a beep at the start.
ff -f lavfi -i "color=c=black:s=320x180:r=25:d=1,geq=lum='8+9*N':cb=128:cr=128" \
  -f lavfi -i "aevalsrc='0.15*sin(2*PI*220*t)+if(lt(t\,0.1)\,0.6*sin(2*PI*1000*t)\,0)':s=44100:d=1" \
  -ac 2 -c:v libx264 -pix_fmt yuv420p -c:a aac "$work/ramp.mp4"
ff -f lavfi -i "sine=frequency=440:sample_rate=44100:d=3" -af volume=4 -ac 2 "$work/jingle.wav"
# Two seconds whose every picture differs, over a tone.
ff -f lavfi -i "testsrc2=size=320x180:rate=25:duration=2" -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=2" \
  -ac 2 -c:v libx264 -pix_fmt yuv420p -c:a aac "$work/short.mp4"

# The machine's load goes with the figures (other builds may share it).
load() { echo "  load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"; }

run() {
  for f in mp4 avi ogg mpg wmv mkv; do
    "$bench" --mode av --file "$work/av.$f" --seconds "$seconds" "$@"
    load
  done
  [ -n "${TESSALY_SOUND_AV_ONLY:-}" ] && return
  "$bench" --mode start --file "$work/jingle.wav" "$@"
  "$bench" --mode loop --file "$work/jingle.wav" --seconds 20 "$@"
  "$bench" --mode looptick --file "$work/loop.mp4" --seconds 20 "$@"
  "$bench" --mode looppoint --file "$work/ramp.mp4" --seconds 23 "$@"
}

echo "== null device"
TESSALY_SOUND=null run

# A PulseAudio of this run only: its own home, runtime folder and socket, a null sink as its only output. ALSA's
# default reaches it through the pulse plug-in (libasound2-plugins) while it runs.
if ! command -v pulseaudio >/dev/null || ! command -v parec >/dev/null; then
  echo "== PulseAudio: not installed (scripts/bench-packages.txt), skipped"
  exit 0
fi
start_pulse "$work"
echo "== ALSA default through PulseAudio (null sink, monitor recorded)"
TESSALY_SOUND=alsa run --monitor bench.monitor
for late in 0 300 900; do
  TESSALY_SOUND=alsa "$bench" --mode starts --file "$work/av.mp4" --seconds 20 --late-ms "$late" --monitor bench.monitor
  load
done
TESSALY_SOUND=alsa "$bench" --mode frozen --file "$work/short.mp4" --seconds 2 --pulse-pid "$pulse_pid" \
  --monitor bench.monitor
load
TESSALY_SOUND=alsa "$bench" --mode quit --file "$work/av.mp4" --pulse-pid "$pulse_pid"
load
