#!/usr/bin/env bash
# The video file source's pictures against Debian's single-threaded ffmpeg (mpeg4 720p, h264 1080p), and the
# screen capture of a 1920x1080 Xvfb screen.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${SOURCES_BENCH_BIN:-build/bench/bench/sources_bench}
if [ ! -x "$bin" ]; then
  cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSALY_BENCH=ON -DTESSALY_TESTS=OFF >/dev/null
  cmake --build build/bench --target sources_bench
fi
"$bin" --compare
if command -v xvfb-run >/dev/null; then
  xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" "$bin" --benchmark_filter=X11ScreenCapture
fi
