#!/usr/bin/env bash
# The running studio's own web server against nginx: the real program (its trace on, report/trace.log beside it),
# logged in as the guest on a private Xvfb display, serves a 1 KB file from its web folder; nginx (one worker, as
# in http_server_bench.sh) serves the same file. Both are pinned to the same cores (SERVER_CORES, "0,1"), wrk to
# others (WRK_CORES, "2,3"). Five runs each of `wrk -t2 -c10 -d10s`, the client keeping its connections and with
# "Connection: close" (a new connection per request), then one connection's latency. Prints each run and the
# ratios of the medians, with the CPU time each server spent a request (the studio's includes its other threads,
# which weigh only at low rates). The studio's server keeps no connection alive (its option is off): with a client
# that would keep them, each of its requests still comes on a new connection. The whole run is inside network,
# IPC and mount namespaces of its own (its own loopback, port 8080 and /dev/shm). RUNS, SECONDS_PER_RUN, BUILD
# (build/release) and KEEP=1 (keep the run's folder and its trace) adjust it; NO_TRACE=1 runs the studio without
# its trace (a file stands where its folder would be), to tell what the trace costs.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${TESSALY_WEB_BENCH_NS:-}" ]; then
  export TESSALY_WEB_BENCH_NS=1
  exec unshare -n -i -m --propagation private bash -c \
    'ip link set lo up && mount -t tmpfs tmpfs /dev/shm && exec bash "$0"' "$0"
fi
. bench/studio_env.sh
build=${BUILD:-build/release}
runs=${RUNS:-5}
seconds=${SECONDS_PER_RUN:-10}
server_cores=${SERVER_CORES:-0,1}
wrk_cores=${WRK_CORES:-2,3}
if [ ! -x "$build/bin/Tessaly" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" --target studio
fi
for tool in wrk xdotool taskset Xvfb; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/bench-packages.txt)"; exit 1; }
done
NGINX=$(command -v nginx || echo /usr/sbin/nginx)
[ -x "$NGINX" ] || { echo "missing nginx (scripts/bench-packages.txt)"; exit 1; }
bin=$(cd "$build/bin" && pwd)
work=$(mktemp -d)
chmod 755 "$work"
xvfb_pid=
studio_pid=
nginx_pid=
cleanup() {
  stop_pid "$nginx_pid"
  stop_pid "$studio_pid"
  stop_pid "$xvfb_pid"
  if [ -n "${KEEP:-}" ]; then echo "kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

# The program in a folder of the run's own: its trace and settings beside it, its web folder a copy.
run="$work/run"
mkdir -p "$run" "$work/xdg" "$work/nginx"
chmod 700 "$work/xdg"
cp "$bin/Tessaly" "$run/"
for item in libCorvinel.so libMirelune.so libSablewick.so libplat.so skin plugin; do
  [ -e "$bin/$item" ] && ln -s "$bin/$item" "$run/$item"
done
cp -r "$bin/www" "$run/www"
web="$run/www/TessalyWeb"
head -c 1024 /dev/urandom >"$web/1k.bin"
chmod -R a+rX "$run/www"
install -m 600 deployment.ini.example "$run/deployment.ini"
[ -n "${NO_TRACE:-}" ] && touch "$run/report"
guest=$(sed -n 's/^GuestAccount=\(.*\)$/\1/p' "$run/deployment.ini" | tr -d '\r')

start_xvfb "$work/display"
(cd "$run" && TESSALY_SOUND=null XDG_RUNTIME_DIR="$work/xdg" exec taskset -c "$server_cores" ./Tessaly) \
  >"$work/studio.log" 2>&1 &
studio_pid=$!

guest_login "$guest" || exit 1
[ -n "$(window_of UIMainFrame 300)" ] || { echo "no main window"; exit 1; }

wait_port() {
  for _ in $(seq 100); do
    python3 -c "import socket,sys; s=socket.socket(); s.settimeout(0.2); sys.exit(s.connect_ex(('127.0.0.1',$1)))" \
      && return 0
    sleep 0.1
  done
  echo "nothing listens on port $1"
  exit 1
}
wait_port 8080

user_line=""
[ "$(id -u)" = 0 ] && user_line="user root;"
cat >"$work/nginx/nginx.conf" <<CONF
$user_line
worker_processes 1;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  sendfile on;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  server { listen 127.0.0.1:8081; root $web; }
}
CONF
taskset -c "$server_cores" "$NGINX" -p "$work/nginx" -c "$work/nginx/nginx.conf" 2>"$work/nginx/start.log" &
nginx_pid=$!
wait_port 8081

# Both serve the same bytes.
cmp -s <(python3 -c "import urllib.request; print(urllib.request.urlopen('http://127.0.0.1:8080/1k.bin').read().hex())") \
  <(python3 -c "import urllib.request; print(urllib.request.urlopen('http://127.0.0.1:8081/1k.bin').read().hex())") \
  || { echo "the two servers do not serve the same file"; exit 1; }

# CPU time (in clock ticks) a process and its children have used so far.
cpu_ticks() {
  local ticks=0 pid
  for pid in "$1" $(pgrep -P "$1" || true); do
    ticks=$((ticks + $(awk '{print $14 + $15}' "/proc/$pid/stat" 2>/dev/null || echo 0)))
  done
  echo "$ticks"
}
# "requests/s errors latency server-CPU-us-a-request" of one wrk run; $1 the port, $2 the connections, the rest
# wrk's extra arguments.
measure() {
  local port=$1 conns=$2 out rps errs non2xx pid before after cpu
  shift 2
  pid=$studio_pid
  [ "$port" = 8081 ] && pid=$nginx_pid
  before=$(cpu_ticks "$pid")
  out=$(taskset -c "$wrk_cores" wrk -t"$(( conns < 2 ? 1 : 2 ))" -c"$conns" -d"${seconds}s" --latency "$@" \
    "http://127.0.0.1:$port/1k.bin" 2>&1)
  rps=$(awk '/^Requests\/sec:/ {print $2}' <<<"$out")
  errs=$(awk '/Socket errors:/ {gsub(",",""); print $4+$6+$8+$10}' <<<"$out")
  non2xx=$(awk '/Non-2xx/ {print $NF}' <<<"$out")
  lat=$(awk '$1=="Latency" {print $2; exit}' <<<"$out")
  after=$(cpu_ticks "$pid")
  cpu=$(awk -v t=$((after - before)) -v hz="$(getconf CLK_TCK)" -v r="${rps:-0}" -v s="$seconds" \
    'BEGIN { printf "%.0f", (r > 0) ? 1e6 * t / hz / (r * s) : 0 }')
  echo "${rps:-0} $(( ${errs:-0} + ${non2xx:-0} )) ${lat:--} $cpu"
}
median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }

echo "== studio web server (port 8080, trace $([ -n "${NO_TRACE:-}" ] && echo off || echo on)) against nginx (port 8081, one worker); servers on cores" \
  "$server_cores, wrk on $wrk_cores; 1 KB file, wrk -c10 -d${seconds}s, $runs runs"
for mode in keep-alive close; do
  extra=()
  [ "$mode" = close ] && extra=(-H "Connection: close")
  ours=""; theirs=""
  for i in $(seq "$runs"); do
    read -r o_rps o_err _ o_cpu <<<"$(measure 8080 10 "${extra[@]}")"
    read -r n_rps n_err _ n_cpu <<<"$(measure 8081 10 "${extra[@]}")"
    printf '  %-10s run %d: studio %9s req/s (%s errors, %4s us CPU a request)   nginx %9s req/s (%s errors, %4s us CPU a request)\n' \
      "$mode" "$i" "$o_rps" "$o_err" "$o_cpu" "$n_rps" "$n_err" "$n_cpu"
    ours="$ours $o_rps"; theirs="$theirs $n_rps"
  done
  o_med=$(median <<<"$ours"); n_med=$(median <<<"$theirs")
  awk -v m="$mode" -v a="$o_med" -v b="$n_med" \
    'BEGIN { printf "  %-10s median: studio %.0f req/s, nginx %.0f req/s, studio/nginx %.3fx\n", m, a, b, (b > 0 ? a / b : 0) }'
done
read -r o_rps _ o_lat _ <<<"$(measure 8080 1)"
read -r n_rps _ n_lat _ <<<"$(measure 8081 1)"
echo "  one connection: studio $o_lat a request ($o_rps req/s), nginx $n_lat a request ($n_rps req/s)"
echo "  trace: $(cat "$run/report/trace.log" 2>/dev/null | wc -l) lines; load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
