#!/usr/bin/env bash
# The TLS recipe of docs/DEPLOY.md on loopback: one QX8_WWW (plain HTTP) and
# one qxsim behind Debian's nginx running docs/nginx-quirolex-www-tls.conf
# with a private prefix, ports chosen at run time and a certificate made
# here (a test authority, a server certificate for localhost/127.0.0.1).
# Checks: the search page over HTTPS through nginx with HSTS exactly once,
# pages not compressed over TLS, /config refused, TLS 1.1 refused, the
# plain port's 308 to HTTPS and its /health.
# Usage: nginx_tls_recipe_test.sh BUILD_DIR RECIPE_CONF
# Exits 77 (skipped) when nginx, openssl, curl or python3 is missing.
set -euo pipefail
exec </dev/null
build=$(cd "${1:?BUILD_DIR}" && pwd)
recipe=${2:?RECIPE_CONF}
here=$(cd "$(dirname "$0")" && pwd)
nginx=/usr/sbin/nginx
[ -x "$nginx" ] || { echo "SKIPPED: nginx is missing (Debian package nginx-light, in scripts/deps)"; exit 77; }
for tool in openssl curl python3; do
  command -v $tool >/dev/null || { echo "SKIPPED: $tool is missing"; exit 77; }
done

work=$(mktemp -d /tmp/qx-nginx-tls.XXXXXX)
chmod 755 "$work"   # nginx's workers run as another user when started by root
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM INT HUP
fails=0
check() {
  local what=$1; shift
  if "$@"; then echo "  ok   $what"; else echo "  FAIL $what"; fails=$((fails + 1)); fi
}
free_port() { python3 "$here/../support/free_port.py" "$@"; }

tls=$work/tls
mkdir -p "$tls"
ec="-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
openssl req -x509 $ec -days 30 -subj '/CN=Quirolex test authority' -keyout "$tls/ca.key" -out "$tls/ca.pem" 2>/dev/null
openssl req -x509 $ec -days 30 -subj /CN=localhost -addext subjectAltName=DNS:localhost,IP:127.0.0.1 \
  -CA "$tls/ca.pem" -CAkey "$tls/ca.key" -keyout "$tls/privkey.pem" -out "$tls/leaf.pem" 2>/dev/null
cat "$tls/leaf.pem" "$tls/ca.pem" > "$tls/fullchain.pem"

"$build/bin/qxsim" --bind 127.0.0.1 --port 0 --synthetic 200 > "$work/sim.out" &
pids+=($!)
for _ in $(seq 100); do grep -q '^catalogue:' "$work/sim.out" 2>/dev/null && break; sleep 0.1; done
sim_port=$(sed -n 's/^listening on 127.0.0.1:\([0-9]*\)$/\1/p' "$work/sim.out")
[ -n "$sim_port" ] || { cat "$work/sim.out"; echo "FAIL: qxsim did not start"; exit 1; }

port=$(free_port)
mkdir -p "$work/data/Quirolex/v8"
printf '[QX8server]\r\nHost=127.0.0.1\r\nPort=%s\r\nTestRetries=1\r\nTestGap=0\r\n[QX8_WWWservice]\r\nPort=%s\r\nTrustedProxies=127.0.0.1\r\n' \
  "$sim_port" "$port" > "$work/data/Quirolex/v8/Quirolex.ini"
env -u QX_EXTERNAL_IP_URL QX_DATA_DIR="$work/data" "$build/bin/QX8_WWW" > "$work/service.out" 2>&1 &
pids+=($!)
for _ in $(seq 300); do curl -fs -o /dev/null -m 5 "http://127.0.0.1:$port/health" && break; sleep 0.1; done

https_port=$(free_port "$port")
http_port=$(free_port "$port" "$https_port")
sed -e "s/127\.0\.0\.1:8181 /127.0.0.1:$port /" -e "/127\.0\.0\.1:8182 /d" \
    -e "s/^\(\s*\)listen 443 ssl;/\1listen 127.0.0.1:$https_port ssl;/" \
    -e "s/^\(\s*\)listen 80;/\1listen 127.0.0.1:$http_port;/" \
    -e "s|/etc/letsencrypt/live/catalogue.school.example/|$tls/|" "$recipe" > "$work/site.conf"
grep -q "listen 127.0.0.1:$https_port ssl;" "$work/site.conf" && grep -q "listen 127.0.0.1:$http_port;" "$work/site.conf" &&
  grep -q "$tls/privkey.pem" "$work/site.conf" ||
  { echo "FAIL: the recipe's listen or certificate lines were not where expected"; exit 1; }
mkdir -p "$work/nginx/tmp" "$work/nginx/logs"
cat > "$work/nginx/nginx.conf" <<EOF
daemon off;
worker_processes 1;
pid $work/nginx/nginx.pid;
error_log $work/nginx/logs/error.log;
events { worker_connections 512; }
http {
  client_body_temp_path $work/nginx/tmp/body;
  proxy_temp_path $work/nginx/tmp/proxy;
  fastcgi_temp_path $work/nginx/tmp/fastcgi;
  uwsgi_temp_path $work/nginx/tmp/uwsgi;
  scgi_temp_path $work/nginx/tmp/scgi;
  access_log off;
  include $work/site.conf;
}
EOF
"$nginx" -e "$work/nginx/logs/error.log" -p "$work/nginx" -c "$work/nginx/nginx.conf" &
pids+=($!)
front=https://localhost:$https_port
resolve="--resolve localhost:$https_port:127.0.0.1 --resolve localhost:$http_port:127.0.0.1"
for _ in $(seq 100); do curl -fs -o /dev/null $resolve --cacert "$tls/ca.pem" "$front/health" && break; sleep 0.1; done

curl -sS -v $resolve --cacert "$tls/ca.pem" --compressed -o "$work/search.html" "$front/SEARCH?srchtext=history" \
  2> "$work/curl.txt" || true
grep -E '^\* SSL connection|^< HTTP|^< Strict|^< Content-Encoding' "$work/curl.txt" | sed 's/^/      /'
check "the search page through nginx over HTTPS" grep -q '<form' "$work/search.html"
check "HSTS exactly once" test "$(grep -ci '^< Strict-Transport-Security: max-age=31536000' "$work/curl.txt")" = 1
check "the page is not compressed over TLS" bash -c "! grep -qi '^< Content-Encoding' '$work/curl.txt'"
got=$(curl -s -o /dev/null -w '%{http_code}' $resolve --cacert "$tls/ca.pem" "$front/config?port=1" || true)
check "/config refused through nginx ($got)" test "$got" = 403
openssl s_client -tls1_1 -cipher DEFAULT@SECLEVEL=0 -connect "127.0.0.1:$https_port" > "$work/tls11.txt" 2>&1 || true
check "TLS 1.1 refused" grep -q 'Cipher is (NONE)' "$work/tls11.txt"
curl -sS -D "$work/redirect.txt" -o /dev/null $resolve "http://localhost:$http_port/SEARCH?srchtext=x" || true
check "308 from the plain port to the same path over HTTPS" \
  bash -c "grep -q '^HTTP/1.1 308' '$work/redirect.txt' && grep -qi '^Location: https://localhost/SEARCH?srchtext=x' '$work/redirect.txt'"
grep -Ei '^(HTTP|Location)' "$work/redirect.txt" | sed 's/^/      /'
got=$(curl -s -o /dev/null -w '%{http_code}' $resolve "http://localhost:$http_port/health" || true)
check "/health on the plain port ($got)" test "$got" = 200

echo "nginx TLS recipe: $fails check(s) failed"
[ "$fails" -eq 0 ]
