#!/usr/bin/env bash
# Web server throughput on loopback: our server (10 workers) against nginx (one worker) on the same folder,
# measured with wrk in the same run. 1 KB, 64 KB and 1 MB files; keep-alive and close; 10, 50, 100 and 400
# connections. Then the same client probes against both: silent sockets, slow heads, clients that never read,
# idle kept-alive connections and a burst of 1,000 connections; ten requests naming hosts that no resolver
# answers for (a fresh pair of servers in a network namespace of their own, whose resolver on 127.0.0.1 reads
# queries and never answers); and 1,100 silent connections to a fresh pair of servers limited to 1,024
# descriptors, ours serving RTSP from the same process as the studio does (a DESCRIBE follows the GETs); and 300
# clients of 64 MB that never read to such a pair, then GETs.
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
PROBES=${PROBES-silent slow stall idle burst resolver flood readers}
SERVER="$BUILD/bench/http_server_main"
PROBE="$BUILD/bench/http_probe_main"
if [ ! -x "$SERVER" ] || [ ! -x "$PROBE" ]; then
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSALY_BENCH=ON -DTESSALY_TESTS=OFF >/dev/null
  cmake --build "$BUILD" --target http_server_main http_probe_main >/dev/null
fi
for tool in wrk nginx unshare ip; do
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
# nginx_conf DIR PORT FILES CONNECTIONS: a configuration in DIR serving the folder on 127.0.0.1:PORT with FILES
# descriptors and CONNECTIONS connections.
nginx_conf() {
  mkdir -p "$1"
  cat >"$1/nginx.conf" <<CONF
$USER_LINE
worker_processes 1;
worker_rlimit_nofile $3;
daemon off;
pid $1/nginx.pid;
error_log $1/error.log;
events { worker_connections $4; }
http {
  access_log off;
  sendfile on;
  client_body_temp_path $1/body;
  proxy_temp_path $1/proxy;
  fastcgi_temp_path $1/fastcgi;
  uwsgi_temp_path $1/uwsgi;
  scgi_temp_path $1/scgi;
  server { listen 127.0.0.1:$2; root $WORK/www; }
}
CONF
}
nginx_conf "$WORK/nginx" "$NGINX_PORT" 8192 4096

ulimit -n 8192 2>/dev/null || true
"$SERVER" "$WORK/www" "$OUR_PORT" 10 >"$WORK/ours.log" 2>&1 &
OUR_PID=$!
"$NGINX" -p "$WORK/nginx" -c "$WORK/nginx/nginx.conf" 2>"$WORK/nginx/start.log" &
NGINX_PID=$!
EXTRA_PIDS=()  # the limited probes' servers while they run
cleanup() {
  kill "$OUR_PID" 2>/dev/null || true
  kill "$NGINX_PID" 2>/dev/null || true
  for pid in "${EXTRA_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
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

# CPU seconds a process and its children have used so far.
cpu_seconds() {
  local ticks=0 pid
  for pid in "$1" $(pgrep -P "$1" || true); do
    ticks=$((ticks + $(awk '{print $14 + $15}' "/proc/$pid/stat" 2>/dev/null || echo 0)))
  done
  awk -v t="$ticks" -v hz="$(getconf CLK_TCK)" 'BEGIN { printf "%.2f", t / hz }'
}

# The resolver probe, run inside a network and mount namespace of its own (loopback only): a resolver on
# 127.0.0.1:53 that never answers stands in /etc/resolv.conf, and a fresh pair of servers is probed there.
resolver_probe() {
  printf 'nameserver 127.0.0.1\noptions timeout:5 attempts:2\n' >"$WORK/resolv.conf"
  nginx_conf "$WORK/nginx-ns" "$NGINX_PORT" 8192 4096
  cat >"$WORK/resolver.sh" <<'INNER'
set -euo pipefail
ip link set lo up
mount --bind "$WORK/resolv.conf" /etc/resolv.conf
python3 -c 'import socket
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("127.0.0.1", 53))
while True: s.recv(4096)' &
SINK=$!
"$SERVER" "$WORK/www" "$OUR_PORT" 10 >"$WORK/ours-ns.log" 2>&1 &
OURS=$!
"$NGINX" -p "$WORK/nginx-ns" -c "$WORK/nginx-ns/nginx.conf" 2>"$WORK/nginx-ns/start.log" &
THEIRS=$!
for port in "$OUR_PORT" "$NGINX_PORT"; do
  for _ in $(seq 1 100); do
    python3 -c "import socket,sys; s=socket.socket(); s.settimeout(0.2); sys.exit(s.connect_ex(('127.0.0.1',$port)))" && break
    sleep 0.1
  done
done
"$PROBE" "$OUR_PORT" resolver "$PROBE_SECONDS"
"$PROBE" "$NGINX_PORT" resolver "$PROBE_SECONDS"
kill "$OURS" "$THEIRS" "$SINK"
wait "$OURS" "$THEIRS" "$SINK" 2>/dev/null || true
INNER
  local ns=(unshare --net --mount)
  [ "$(id -u)" = 0 ] || ns=(unshare --user --map-root-user --net --mount)
  WORK="$WORK" SERVER="$SERVER" PROBE="$PROBE" NGINX="$NGINX" OUR_PORT="$OUR_PORT" NGINX_PORT="$NGINX_PORT" \
    PROBE_SECONDS="$PROBE_SECONDS" "${ns[@]}" bash "$WORK/resolver.sh"
}

# A probe against a fresh pair of servers limited to 1,024 descriptors, ours serving RTSP beside the web, with
# the CPU time each server took during the probe.
limited_probe() {
  local probe=$1 our_port nginx_port rtsp_port ours_pid nginx_pid before ours theirs
  our_port=$(free_port)
  nginx_port=$(free_port)
  rtsp_port=$(free_port)
  # Debian's own setting of 768 connections, within the limit: past it nginx reuses its idle connections.
  nginx_conf "$WORK/nginx-$probe" "$nginx_port" 1024 768
  bash -c 'ulimit -n 1024; exec "$@"' _ "$SERVER" "$WORK/www" "$our_port" 10 "$rtsp_port" >"$WORK/ours-$probe.log" 2>&1 &
  ours_pid=$!
  bash -c 'ulimit -n 1024; exec "$@"' _ "$NGINX" -p "$WORK/nginx-$probe" -c "$WORK/nginx-$probe/nginx.conf" \
    2>"$WORK/nginx-$probe/start.log" &
  nginx_pid=$!
  EXTRA_PIDS=("$ours_pid" "$nginx_pid")
  wait_port "$our_port"
  wait_port "$nginx_port"
  before=$(cpu_seconds "$ours_pid")
  ours=$("$PROBE" "$our_port" "$probe" "$PROBE_SECONDS" "$rtsp_port")
  ours="$ours; server CPU $(awk -v a="$(cpu_seconds "$ours_pid")" -v b="$before" 'BEGIN { printf "%.2f", a - b }') s"
  before=$(cpu_seconds "$nginx_pid")
  theirs=$("$PROBE" "$nginx_port" "$probe" "$PROBE_SECONDS")
  theirs="$theirs; server CPU $(awk -v a="$(cpu_seconds "$nginx_pid")" -v b="$before" 'BEGIN { printf "%.2f", a - b }') s"
  kill "$ours_pid" "$nginx_pid" 2>/dev/null || true
  wait "$ours_pid" "$nginx_pid" 2>/dev/null || true
  printf '%s\n%s\n' "$ours" "$theirs"
}
flood_probe() { limited_probe flood; }
readers_probe() { limited_probe readers; }

[ -n "$PROBES" ] || exit 0
echo
printf '| probe | ours | nginx |\n'
printf '|---|---|---|\n'
for probe in $PROBES; do
  case "$probe" in
    resolver | flood | readers)
      "${probe}_probe" >"$WORK/$probe.out"
      { read -r ours; read -r theirs; } <"$WORK/$probe.out"
      ;;
    *)
      ours=$("$PROBE" "$OUR_PORT" "$probe" "$PROBE_SECONDS")
      theirs=$("$PROBE" "$NGINX_PORT" "$probe" "$PROBE_SECONDS")
      ;;
  esac
  printf '| %s | %s | %s |\n' "$probe" "$ours" "$theirs"
done
