#!/usr/bin/env bash
# B5: the live mixer's soak on two cores (see bench/preview_soak_main.cpp), with an MP3 soundtrack playing.
# TESSALY_SOAK_SECONDS shortens it.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${PREVIEW_SOAK_BIN:-build/bench/bench/preview_soak}
if [ ! -x "$bin" ]; then
  cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSALY_BENCH=ON -DTESSALY_TESTS=OFF >/dev/null
  cmake --build build/bench --target preview_soak
fi
seconds=${TESSALY_SOAK_SECONDS:-30}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
ffmpeg -v error -y -f lavfi -i "testsrc2=size=1280x720:rate=25" -t $((seconds + 5)) -c:v mpeg4 -q:v 4 \
  "$dir/main-720p.avi"
ffmpeg -v error -y -f lavfi -i "sine=frequency=440:sample_rate=44100" -t $((seconds + 5)) -ac 2 -c:a libmp3lame \
  -b:a 128k "$dir/soundtrack.mp3"
cores=()
if command -v taskset >/dev/null && [ "$(nproc)" -ge 2 ]; then cores=(taskset -c 0,1); fi
TESSALY_SOUND=null "${cores[@]}" "$bin" --seconds "$seconds" --video "$dir/main-720p.avi" \
  --sound "$dir/soundtrack.mp3"
