#!/usr/bin/env bash
# Decode-and-convert rate of the video file library against Debian's single-threaded ffmpeg on the same generated
# 1280x720 and 1920x1080 25 fps files (mpeg4, and h264 when this FFmpeg has libx264), plus a backward seek to 10 s.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${VIDEOLIB_BENCH_BIN:-build/bench/bench/videolib_bench}
if [ ! -x "$bin" ]; then
  cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSALY_BENCH=ON -DTESSALY_TESTS=OFF >/dev/null
  cmake --build build/bench --target videolib_bench
fi
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
files=()
for entry in 1280x720:mpeg4:mpeg4-720p.avi 1920x1080:mpeg4:mpeg4-1080p.avi \
            1280x720:libx264:h264-720p.mp4 1920x1080:libx264:h264-1080p.mp4; do
  IFS=: read -r size codec name <<<"$entry"
  if ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=$size:rate=25:duration=12" \
       -c:v "$codec" -g 50 -pix_fmt yuv420p "$dir/$name"; then
    files+=("$dir/$name")
  else
    echo "skipped $name: no $codec encoder"
  fi
done
echo "target: ratio >= 0.80 (ours: nextFrame + BGRA picture after opening; ffmpeg: its -benchmark rtime, and utime+stime for the CPU columns; both single-threaded; ratios: medians of 9 interleaved pairs)"
"$bin" --compare "${files[@]}"
