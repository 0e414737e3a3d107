#!/usr/bin/env bash
# A failed play while a clip loops, on the running studio measured from outside (studio_loops --gone): a ramp clip
# of 1 s and a second clip are listed on "Vidéos" through the page's own menu, the second deleted from disk, the
# first played with "Boucle" on; then the deleted clip's row is selected and its own play button clicked. Reports
# the longest time without a new picture from the click to 10 s after it, the LOAD_VIDEO in the trace, the boxes
# open, and whether the page still reaches the clip ("Pause", "Stop"). On a private Xvfb display and a private
# /dev/shm, the null sound device. BUILD names the build folder (build/bench).
set -euo pipefail
script=$(realpath "$0")
cd "$(dirname "$script")/.."
. bench/studio_env.sh
build=${BUILD:-build/bench}
build_bench "$build" "$build/bench/studio_loops" studio_loops Tessaly
bin=$(cd "$build/bin" && pwd)
if [ ! -f "$bin/deployment.ini" ]; then install -m 600 deployment.ini.example "$bin/deployment.ini"; fi

own_shm STUDIO_FAILED_PLAY_INSIDE "$script" "$@"

work=$(mktemp -d)
xvfb_pid=
cleanup() {
  stop_pid "$xvfb_pid"
  rm -rf "$work"
}
trap cleanup EXIT

# Levels 24 to 216: every picture's grey differs from the next one's on air.
ffmpeg -nostdin -loglevel error -y -f lavfi -i "color=c=black:s=320x180:r=25:d=1,geq=lum='24+8*N':cb=128:cr=128" \
  -f lavfi -i "sine=frequency=220:sample_rate=44100:duration=1" -ac 2 -c:v libx264 -pix_fmt yuv420p -c:a aac \
  "$work/ramp.mp4"
cp "$work/ramp.mp4" "$work/à supprimer.mp4"

start_xvfb "$work/display"

TESSALY_SOUND=null "$build/bench/studio_loops" --program "$bin" --video "$work/ramp.mp4" --gone "$work/à supprimer.mp4"
