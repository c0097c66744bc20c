#!/usr/bin/env bash
# Static file serving of QX8_WWW against Debian's nginx-light (one worker),
# measured in the same run: a 20 KiB file over keep-alive connections, with
# wrk for N seconds at 1 and at 16 connections, over loopback only. Prints
# requests/s, median and 99th percentile latency, and QX8_WWW's rate as a
# share of nginx's. The service runs against a simulator on a free port.
# Usage: bench/service_files.sh [build/bin] [seconds]
# Then, with strace installed, the system calls each server makes per answer
# (strace -c over a short run at 1 connection; the counts, not the times,
# mean something under a tracer).
# With QX_BENCH_SUMMARY=FILE set, one tab-separated row per figure is
# appended to FILE for scripts/bench's table.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${1:-build/bin}
seconds=${2:-10}
for tool in wrk nginx python3; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/deps installs it)" >&2; exit 1; }
done
. bench/benchProcesses.sh "$bin"
chmod 755 "$work"  # nginx's worker may run as another user
free_port() { python3 tests/support/free_port.py "$@"; }

# The same 20 KiB file for both servers.
mkdir -p "$work/data/Quirolex/v8/Server/WWW/css" "$work/nginx/root/css"
head -c 20480 /dev/urandom | base64 -w 76 | head -c 20480 > "$work/nginx/root/css/bench.css"
chmod -R a+rX "$work/nginx"
cp "$work/nginx/root/css/bench.css" "$work/data/Quirolex/v8/Server/WWW/css/bench.css"

"$bin/qxsim" --port 0 --bind 127.0.0.1 --synthetic 10 > "$work/qxsim.out" 2>&1 &
pids+=($!)
for _ in $(seq 100); do grep -q '^catalogue:' "$work/qxsim.out" && break; sleep 0.1; done
sim_port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/qxsim.out")
[ -n "$sim_port" ] || { echo "qxsim did not start" >&2; exit 1; }

web_port=$(free_port)
printf '[QX8server]\nHost=127.0.0.1\nPort=%s\nTestRetries=1\nTestGap=0\n[QX8_WWWservice]\nPort=%s\n' \
  "$sim_port" "$web_port" > "$work/data/Quirolex/v8/Quirolex.ini"
QX_DATA_DIR=$work/data "$bin/QX8_WWW" > "$work/qx8www.out" 2>&1 &
qx_pid=$!
pids+=($!)
state=$work/data/Quirolex/v8/run/QX8_WWW.state
for _ in $(seq 200); do grep -q 'state=running' "$state" 2>/dev/null && break; sleep 0.05; done
grep -q 'state=running' "$state" || { echo "QX8_WWW did not start" >&2; cat "$work/qx8www.out" >&2; exit 1; }

nginx_port=$(free_port "$web_port")
cat > "$work/nginx/nginx.conf" <<CONF
worker_processes 1;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  client_body_temp_path $work/nginx/body;
  types { text/css css; }
  server {
    listen 127.0.0.1:$nginx_port;
    root $work/nginx/root;
  }
}
CONF
nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" -e "$work/nginx/error.log" &
nginx_pid=$!
pids+=($!)
for _ in $(seq 100); do curl -sf -o /dev/null "http://127.0.0.1:$nginx_port/css/bench.css" && break; sleep 0.05; done

for url in "http://127.0.0.1:$web_port/css/bench.css" "http://127.0.0.1:$nginx_port/css/bench.css"; do
  cmp -s <(curl -sf "$url") "$work/nginx/root/css/bench.css" || { echo "wrong file from $url" >&2; exit 1; }
done

load() {  # load URL CONNECTIONS -> "rps p50 p99 errors"
  local threads=$(( $2 < 2 ? 1 : 2 )) report
  report=$(wrk -t"$threads" -c"$2" -d"${seconds}s" --timeout 5s --latency "$1")
  echo "$(awk '$1 == "Requests/sec:" {print $2}' <<<"$report")" \
       "$(awk '$1 == "50%" {print $2}' <<<"$report")" \
       "$(awk '$1 == "99%" {print $2}' <<<"$report")" \
       "$(grep -cE 'Socket errors|Non-2xx' <<<"$report" || true)"
}

echo "20 KiB file, keep-alive, ${seconds}s per run, loopback, $(nproc) cores"
printf '%-6s %-8s %12s %10s %10s\n' conns server "requests/s" p50 p99
for conns in 1 16; do
  read -r q_rps q_p50 q_p99 q_err < <(load "http://127.0.0.1:$web_port/css/bench.css" "$conns")
  read -r n_rps n_p50 n_p99 n_err < <(load "http://127.0.0.1:$nginx_port/css/bench.css" "$conns")
  printf '%-6s %-8s %12s %10s %10s\n' "$conns" QX8_WWW "$q_rps" "$q_p50" "$q_p99"
  printf '%-6s %-8s %12s %10s %10s\n' "$conns" nginx "$n_rps" "$n_p50" "$n_p99"
  share=$(awk -v a="$q_rps" -v b="$n_rps" 'BEGIN {printf "%.2f", a / b}')
  echo "       QX8_WWW / nginx: $share of nginx's rate"
  [ -z "${QX_BENCH_SUMMARY:-}" ] ||
    printf 'static 20 KiB file, %s conn, req/s\t%.0f\tnginx %.0f\t%s\t-\n' \
      "$conns" "$q_rps" "$n_rps" "$share" >>"$QX_BENCH_SUMMARY"
  [ "$q_err$n_err" = "00" ] || echo "       wrk reported socket errors or non-2xx answers"
done

# syscalls NAME PID URL: system calls per answer of the process PID (all its
# threads) while wrk asks for URL at 1 connection for 2 s.
syscalls() {
  local out=$work/strace.$1 requests
  strace -c -f -p "$2" -o "$out" 2>/dev/null &
  local tracer=$!
  sleep 0.5
  requests=$(wrk -t1 -c1 -d2s "$3" | awk '$2 == "requests" && $3 == "in" {print $1}')
  kill -INT "$tracer"
  wait "$tracer" 2>/dev/null || true
  awk -v name="$1" -v n="$requests" '
    $NF == "total" { printf "%-8s %6.2f system calls per answer (%d answers traced)\n", name, $4 / n, n }
    $NF != "total" && $4 ~ /^[0-9]+$/ && NF >= 5 { calls[$NF] = $4 }
    END { for (c in calls) if (calls[c] / n >= 0.05) printf "           %-16s %6.2f\n", c, calls[c] / n }
  ' "$out"
}
if command -v strace >/dev/null; then
  echo "system calls per answer (strace -c -f, 1 connection):"
  syscalls QX8_WWW "$qx_pid" "http://127.0.0.1:$web_port/css/bench.css"
  # nginx answers in its one worker, a child of the master started here.
  syscalls nginx "$(pgrep -P "$nginx_pid")" "http://127.0.0.1:$nginx_port/css/bench.css"
fi
