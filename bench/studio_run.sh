#!/usr/bin/env bash
# The studio's run: start to the login window, guest login to the main window with the live picture, shutdown,
# and the running studio idle with the colour bank live (CPU, resident memory, publications per second).
# On a private Xvfb display unless DISPLAY is set. TESSALY_IDLE_SECONDS (60) and TESSALY_START_RUNS (5) adjust it.
set -euo pipefail
cd "$(dirname "$0")/.."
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
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dispfile" 2>/dev/null &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$dispfile" ] && break; sleep 0.1; done
  export DISPLAY=":$(tr -d '[:space:]' < "$dispfile")"
  rm -f "$dispfile"
fi
trap '[ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true' EXIT
TESSALY_SOUND=null build/bench/bench/studio_start "$bin/Tessaly" "${guest:-invite}"
TESSALY_SOUND=null "$bin/studio_idle"
