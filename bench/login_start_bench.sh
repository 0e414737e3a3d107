#!/usr/bin/env bash
# The studio's start to its login window mapped, warm and cold, on a private Xvfb display.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${LOGIN_BENCH_BIN:-build/bench/bench/login_start_bench}
if [ ! -x "$bin" ]; then
  cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSALY_BENCH=ON -DTESSALY_TESTS=OFF >/dev/null
  cmake --build build/bench --target login_start_bench Tessaly
fi
xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$bin" --benchmark_counters_tabular=true "$@"
