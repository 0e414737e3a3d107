#!/usr/bin/env bash
# Web server throughput on loopback: our server (10 workers) against nginx (one worker) on the same folder,
# measured with wrk in the same run. 1 KB, 64 KB and 1 MB files; keep-alive and close; 10, 50, 100 and 400
# connections. Then the same client probes against both: silent sockets, slow heads, clients that never read,
# idle kept-alive connections and a burst of 1,000 connections.
# PROBE_SECONDS sets how long each probe with a load runs (10 by default); FILES, MODES, CONNS and PROBES pick
# a part of the table.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build/bench}
DURATION=${DURATION:-3s}
PROBE_SECONDS=${PROBE_SECONDS:-10}
FILES=${FILES-1k.bin 64k.bin 1m.bin}
MODES=${MODES-keep-alive close}
CONNS=${CONNS-10 50 100 400}
PROBES=${PROBES-silent slow stall idle burst}
SERVER="$BUILD/bench/http_server_main"
PROBE="$BUILD/bench/http_probe_main"
if [ ! -x "$SERVER" ] || [ ! -x "$PROBE" ]; then
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSALY_BENCH=ON -DTESSALY_TESTS=OFF >/dev/null
  cmake --build "$BUILD" --target http_server_main http_probe_main >/dev/null
fi
for tool in wrk nginx; do
  command -v "$tool" >/dev/null || [ -x "/usr/sbin/$tool" ] || { echo "missing $tool (scripts/bench-packages.txt)"; exit 1; }
done
NGINX=$(command -v nginx || echo /usr/sbin/nginx)

WORK=$(mktemp -d /tmp/tessaly_http_bench.XXXXXX)
chmod 755 "$WORK"
mkdir -p "$WORK/www" "$WORK/nginx"
head -c 1024 /dev/urandom >"$WORK/www/1k.bin"
head -c 65536 /dev/urandom >"$WORK/www/64k.bin"
head -c 1048576 /dev/urandom >"$WORK/www/1m.bin"
truncate -s 64M "$WORK/www/64m.bin"
chmod 755 "$WORK/www"; chmod 644 "$WORK/www"/*

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'; }
OUR_PORT=$(free_port)
NGINX_PORT=$(free_port)

USER_LINE=""
[ "$(id -u)" = 0 ] && USER_LINE="user root;"
cat >"$WORK/nginx/nginx.conf" <<CONF
$USER_LINE
worker_processes 1;
worker_rlimit_nofile 8192;
daemon off;
pid $WORK/nginx/nginx.pid;
error_log $WORK/nginx/error.log;
events { worker_connections 4096; }
http {
  access_log off;
  sendfile on;
  client_body_temp_path $WORK/nginx/body;
  proxy_temp_path $WORK/nginx/proxy;
  fastcgi_temp_path $WORK/nginx/fastcgi;
  uwsgi_temp_path $WORK/nginx/uwsgi;
  scgi_temp_path $WORK/nginx/scgi;
  server { listen 127.0.0.1:$NGINX_PORT; root $WORK/www; }
}
CONF

ulimit -n 8192 2>/dev/null || true
"$SERVER" "$WORK/www" "$OUR_PORT" 10 >"$WORK/ours.log" 2>&1 &
OUR_PID=$!
"$NGINX" -p "$WORK/nginx" -c "$WORK/nginx/nginx.conf" 2>"$WORK/nginx/start.log" &
NGINX_PID=$!
cleanup() {
  kill "$OUR_PID" 2>/dev/null || true
  kill "$NGINX_PID" 2>/dev/null || true
  wait "$OUR_PID" 2>/dev/null || true
  wait "$NGINX_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

wait_port() {
  for _ in $(seq 1 100); do
    if python3 -c "import socket,sys; s=socket.socket(); s.settimeout(0.2); sys.exit(s.connect_ex(('127.0.0.1',$1)))"; then return 0; fi
    sleep 0.1
  done
  echo "server on port $1 did not start"; exit 1
}
wait_port "$OUR_PORT"
wait_port "$NGINX_PORT"

# Prints "requests/s p99 errors" for one wrk run.
measure() {
  local port=$1 file=$2 conns=$3 mode=$4
  local extra=()
  [ "$mode" = close ] && extra=(-H "Connection: close")
  local threads=2
  local out
  out=$(wrk -t"$threads" -c"$conns" -d"$DURATION" --latency "${extra[@]}" "http://127.0.0.1:$port/$file" 2>&1)
  local rps p99 errs non2xx
  rps=$(awk '/^Requests\/sec:/ {print $2}' <<<"$out")
  p99=$(awk '$1=="99%" {print $2}' <<<"$out")
  errs=$(awk '/Socket errors:/ {gsub(",",""); print $4+$6+$8+$10}' <<<"$out")
  non2xx=$(awk '/Non-2xx/ {print $NF}' <<<"$out")
  echo "${rps:-0} ${p99:--} $(( ${errs:-0} + ${non2xx:-0} ))"
}

printf '| file | mode | conns | ours req/s | ours p99 | ours errors | nginx req/s | nginx p99 | nginx errors | ours/nginx |\n'
printf '|---|---|---|---|---|---|---|---|---|---|\n'
for file in $FILES; do
  for mode in $MODES; do
    for conns in $CONNS; do
      read -r o_rps o_p99 o_err <<<"$(measure "$OUR_PORT" "$file" "$conns" "$mode")"
      read -r n_rps n_p99 n_err <<<"$(measure "$NGINX_PORT" "$file" "$conns" "$mode")"
      ratio=$(awk -v a="$o_rps" -v b="$n_rps" 'BEGIN { if (b > 0) printf "%.0f%%", 100*a/b; else print "-" }')
      printf '| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n' "$file" "$mode" "$conns" "$o_rps" "$o_p99" "$o_err" \
        "$n_rps" "$n_p99" "$n_err" "$ratio"
    done
  done
done

[ -n "$PROBES" ] || exit 0
echo
printf '| probe | ours | nginx |\n'
printf '|---|---|---|\n'
for probe in $PROBES; do
  ours=$("$PROBE" "$OUR_PORT" "$probe" "$PROBE_SECONDS")
  theirs=$("$PROBE" "$NGINX_PORT" "$probe" "$PROBE_SECONDS")
  printf '| %s | %s | %s |\n' "$probe" "$ours" "$theirs"
done
