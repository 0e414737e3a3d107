#!/usr/bin/env bash
# The trace beside a busy disk: the studio's sound bench (studio_sound) with its trace written to a file on the
# disk that another process keeps writing to (stress-ng --hdd 2 in the same folder), against the same runs with
# no disk load: a flashing and beeping mp4 through a PulseAudio of this run's own (silences, A/V offset) and a 3 s
# clip looping (longest time without a published picture, longest message-loop step).
# TRACE_DIR names the folder on the disk under test (a folder under the build by default); RUNS repeats each
# measure (2); SECONDS_AV the A/V run's length (40); BUILD the build folder (build/bench).
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/studio_env.sh
build=${BUILD:-build/bench}
build_bench "$build" "$build/bin/studio_sound" studio_sound Tessaly tessaly-shmread
command -v stress-ng >/dev/null || { echo "stress-ng is not installed (scripts/bench-packages.txt)"; exit 1; }
bench=$(cd "$build/bin" && pwd)/studio_sound
runs=${RUNS:-2}
seconds=${SECONDS_AV:-40}
disk=${TRACE_DIR:-$(pwd)/$build/trace-disk}
mkdir -p "$disk"
work=$(mktemp -d)
pulse_pid= stress_pid=
cleanup() {
  stop_pid "$stress_pid"
  stop_pid "$pulse_pid"
  rm -rf "$work" "$disk"/stress-ng-* 2>/dev/null || true
}
trap cleanup EXIT

ff() { ffmpeg -nostdin -loglevel error -y "$@"; }
ff -f lavfi -i "color=c=black:s=320x180:r=25:d=$seconds,drawbox=c=white:t=fill:enable='lt(mod(t\,1)\,0.04)'" \
  -f lavfi -i "aevalsrc='0.1*sin(2*PI*220*t)+if(lt(mod(t\,1)\,0.1)\,0.6*sin(2*PI*1000*t)\,0)':s=44100:d=$seconds" \
  -ac 2 -c:v libx264 -pix_fmt yuv420p -c:a aac "$work/av.mp4"
ff -i "$work/av.mp4" -t 3 -c copy "$work/loop.mp4"

start_pulse "$work"
load() { echo "  load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"; }
measure() {
  for _ in $(seq "$runs"); do
    STUDIO_SOUND_TRACE="$disk/trace.log" TESSALY_SOUND=alsa "$bench" --mode av --file "$work/av.mp4" \
      --seconds "$seconds" --monitor bench.monitor
    load
    STUDIO_SOUND_TRACE="$disk/trace.log" TESSALY_SOUND=alsa "$bench" --mode looptick --file "$work/loop.mp4" \
      --seconds 20 --monitor bench.monitor
    load
  done
}
echo "== trace on $disk, no disk load"
measure
echo "== trace on $disk, stress-ng --hdd 2 writing beside it"
(cd "$disk" && exec stress-ng --hdd 2 --temp-path "$disk" --timeout 0 >/dev/null 2>&1) &
stress_pid=$!
sleep 2
measure
