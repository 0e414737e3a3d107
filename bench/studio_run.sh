#!/usr/bin/env bash
# The studio's run: start to the login window, guest login to the main window with the live picture, shutdown,
# and the running studio idle with the colour bank live (CPU, resident memory, publications per second).
# On a private Xvfb display unless DISPLAY is set. TESSALY_IDLE_SECONDS (60) and TESSALY_START_RUNS (5) adjust it.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/studio_env.sh
if [ ! -x build/bench/bench/studio_start ] || [ ! -x build/bench/bin/studio_idle ]; then
  cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSALY_BENCH=ON -DTESSALY_TESTS=OFF >/dev/null
  cmake --build build/bench --target studio_start studio_idle
fi
bin=build/bench/bin
if [ ! -f "$bin/deployment.ini" ]; then install -m 600 deployment.ini.example "$bin/deployment.ini"; fi
guest=$(sed -n 's/^GuestAccount=\(.*\)$/\1/p' "$bin/deployment.ini" | tr -d '\r')
xvfb_pid=
if [ -z "${DISPLAY:-}" ]; then
  dispfile=$(mktemp)
  start_xvfb "$dispfile"
  rm -f "$dispfile"
fi
trap 'stop_pid "$xvfb_pid"' EXIT
TESSALY_SOUND=null build/bench/bench/studio_start "$bin/Tessaly" "${guest:-invite}"
TESSALY_SOUND=null "$bin/studio_idle"
