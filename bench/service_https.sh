#!/usr/bin/env bash
# What HTTPS costs, measured in one run on loopback with wrk:
#  1. the search page over one kept connection: QX8_WWW with TLS against the
#     same QX8_WWW setup without (two instances, one simulator); p50 and
#     their difference;
#  2. a new TLS 1.3 handshake per request (Connection: close) at 16
#     connections for a small file: QX8_WWW against Debian's nginx-light
#     (one worker) terminating TLS with the same certificate; the ratio of
#     requests/s.
# The certificate (P-256, a test authority) is made here with openssl.
# Usage: bench/service_https.sh [build/bin] [seconds]
# With QX_BENCH_SUMMARY=FILE set, one tab-separated row per figure is
# appended to FILE for scripts/bench's table.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${1:-build/bin}
seconds=${2:-10}
for tool in wrk nginx python3 openssl curl; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/deps installs it)" >&2; exit 1; }
done
. bench/benchProcesses.sh "$bin"
chmod 755 "$work"  # nginx's worker may run as another user
free_port() { python3 tests/support/free_port.py "$@"; }

tls=$work/tls
mkdir -p "$tls"
ec="-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
openssl req -x509 $ec -days 30 -subj '/CN=bench authority' -keyout "$tls/ca.key" -out "$tls/ca.pem" 2>/dev/null
openssl req -x509 $ec -days 30 -subj /CN=localhost -addext subjectAltName=DNS:localhost,IP:127.0.0.1 \
  -CA "$tls/ca.pem" -CAkey "$tls/ca.key" -keyout "$tls/privkey.pem" -out "$tls/leaf.pem" 2>/dev/null
cat "$tls/leaf.pem" "$tls/ca.pem" > "$tls/fullchain.pem"
chmod 600 "$tls/privkey.pem"  # the service refuses a key others may read
chmod 644 "$tls/fullchain.pem"

"$bin/qxsim" --port 0 --bind 127.0.0.1 --synthetic 200 > "$work/qxsim.out" 2>&1 &
pids+=($!)
for _ in $(seq 100); do grep -q '^catalogue:' "$work/qxsim.out" && break; sleep 0.1; done
sim_port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/qxsim.out")
[ -n "$sim_port" ] || { echo "qxsim did not start" >&2; exit 1; }

# The same 2 KiB file in both web roots.
head -c 2048 /dev/zero | tr '\0' 'a' > "$work/small.css"
start_service() {  # start_service NAME PORT [tls]
  local data=$work/$1
  mkdir -p "$data/Quirolex/v8/Server/WWW/css"
  cp "$work/small.css" "$data/Quirolex/v8/Server/WWW/css/small.css"
  {
    printf '[QX8server]\nHost=127.0.0.1\nPort=%s\nTestRetries=1\nTestGap=0\n[QX8_WWWservice]\nPort=%s\n' "$sim_port" "$2"
    [ "${3:-}" != tls ] || printf 'TLSCertFile=%s\nTLSKeyFile=%s\n' "$tls/fullchain.pem" "$tls/privkey.pem"
  } > "$data/Quirolex/v8/Quirolex.ini"
  QX_DATA_DIR=$data "$bin/QX8_WWW" > "$work/$1.out" 2>&1 &
  pids+=($!)
  for _ in $(seq 200); do grep -q 'state=running' "$data/Quirolex/v8/run/QX8_WWW.state" 2>/dev/null && return 0; sleep 0.05; done
  echo "QX8_WWW ($1) did not start" >&2; cat "$work/$1.out" >&2; exit 1
}
plain_port=$(free_port)
tls_port=$(free_port "$plain_port")
start_service plain "$plain_port"
start_service tls "$tls_port" tls

nginx_port=$(free_port "$plain_port" "$tls_port")
mkdir -p "$work/nginx/root/css"
cp "$work/small.css" "$work/nginx/root/css/small.css"
chmod -R a+rX "$work/nginx"
chmod 755 "$tls"  # nginx's master reads the key as root
cat > "$work/nginx/nginx.conf" <<CONF
worker_processes 1;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $work/nginx/body;
  types { text/css css; }
  server {
    listen 127.0.0.1:$nginx_port ssl;
    ssl_certificate $tls/fullchain.pem;
    ssl_certificate_key $tls/privkey.pem;
    ssl_protocols TLSv1.2 TLSv1.3;
    ssl_session_cache off;
    ssl_session_tickets off;
    root $work/nginx/root;
  }
}
CONF
nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" -e "$work/nginx/error.log" &
pids+=($!)
for _ in $(seq 100); do curl -sf --cacert "$tls/ca.pem" -o /dev/null "https://127.0.0.1:$nginx_port/css/small.css" && break; sleep 0.05; done

page="/SEARCH?srchtext=history&srchfield=title"
for url in "http://127.0.0.1:$plain_port$page" "https://127.0.0.1:$tls_port$page" \
           "https://127.0.0.1:$tls_port/css/small.css" "https://127.0.0.1:$nginx_port/css/small.css"; do
  curl -sf --cacert "$tls/ca.pem" -o /dev/null "$url" || { echo "no answer from $url" >&2; exit 1; }
done

load() {  # load URL CONNECTIONS [wrk options] -> "rps p50 errors"
  local url=$1 conns=$2 threads report
  shift 2
  threads=$(( conns < 2 ? 1 : 2 ))
  report=$(wrk -t"$threads" -c"$conns" -d"${seconds}s" --timeout 5s --latency "$@" "$url")
  echo "$(awk '$1 == "Requests/sec:" {print $2}' <<<"$report")" \
       "$(awk '$1 == "50%" {print $2}' <<<"$report")" \
       "$(grep -cE 'Socket errors|Non-2xx' <<<"$report" || true)"
}
ms() {  # wrk's "812.00us" / "1.20ms" / "1.5s" -> milliseconds
  awk -v t="$1" 'BEGIN { v = t + 0; if (t ~ /us$/) v /= 1000; else if (t ~ /ms$/) v += 0; else if (t ~ /s$/) v *= 1000; printf "%.3f", v }'
}

echo "search page, one kept connection, ${seconds}s per run, loopback, $(nproc) cores"
read -r h_rps h_p50 h_err < <(load "http://127.0.0.1:$plain_port$page" 1)
read -r s_rps s_p50 s_err < <(load "https://127.0.0.1:$tls_port$page" 1)
diff_ms=$(awk -v a="$(ms "$s_p50")" -v b="$(ms "$h_p50")" 'BEGIN {printf "%.3f", a - b}')
printf '  %-6s %12s %10s\n' "" "requests/s" p50
printf '  %-6s %12s %10s\n' HTTP "$h_rps" "$h_p50" HTTPS "$s_rps" "$s_p50"
echo "  p50 HTTPS - HTTP: $diff_ms ms"
[ "$h_err$s_err" = "00" ] || echo "  wrk reported socket errors or non-2xx answers"

echo "2 KiB file, a new TLS handshake per request (Connection: close), 16 connections"
read -r q_rps q_p50 q_err < <(load "https://127.0.0.1:$tls_port/css/small.css" 16 -H "Connection: close")
read -r n_rps n_p50 n_err < <(load "https://127.0.0.1:$nginx_port/css/small.css" 16 -H "Connection: close")
share=$(awk -v a="$q_rps" -v b="$n_rps" 'BEGIN {printf "%.2f", a / b}')
printf '  %-8s %12s %10s\n' "" "requests/s" p50
printf '  %-8s %12s %10s\n' QX8_WWW "$q_rps" "$q_p50" nginx "$n_rps" "$n_p50"
echo "  QX8_WWW / nginx: $share"
[ "$q_err$n_err" = "00" ] || echo "  wrk reported socket errors or non-2xx answers"
proto=$(curl -sS -v --cacert "$tls/ca.pem" -o /dev/null "https://127.0.0.1:$tls_port/css/small.css" 2>&1 | grep -o 'SSL connection using [^ ]* / [^ ]*' || true)
echo "  ($proto)"

if [ -n "${QX_BENCH_SUMMARY:-}" ]; then
  printf 'search page p50, kept connection, HTTPS - HTTP (ms)\t%s\tHTTP %s\t-\t-\n' "$diff_ms" "$h_p50" >>"$QX_BENCH_SUMMARY"
  printf 'new TLS handshake per request, 16 conn, req/s\t%.0f\tnginx %.0f\t%s\t-\n' "$q_rps" "$n_rps" "$share" >>"$QX_BENCH_SUMMARY"
fi
