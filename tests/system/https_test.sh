#!/usr/bin/env bash
# QX8_WWW speaking HTTPS on loopback, judged by real clients: a test
# authority and a server certificate for localhost/127.0.0.1 (valid a year)
# made here with openssl; one qxsim; QX8_WWW with TLSCertFile, TLSKeyFile
# and HTTPRedirectPort on ports chosen at run time. Checks with curl that
# the search page reads over HTTPS with HSTS, that TLS 1.0/1.1 and plain
# HTTP on the TLS port are refused, that the redirect port answers 308 to
# the HTTPS address and /health itself; that a key readable by everyone
# stops the start with the reason; then runs testssl.sh (--add-ca, JSON,
# loopback only, no DNS) and fails on any MEDIUM, HIGH or CRITICAL finding
# but the test authority's missing revocation service (see below for the
# one other exception and its own check).
# Usage: https_test.sh BUILD_DIR [--no-testssl]
# Exits 77 (skipped) when openssl, curl, python3 or testssl is missing.
set -euo pipefail
exec </dev/null
build=$(cd "${1:?BUILD_DIR}" && pwd)
run_testssl=1
[ "${2:-}" = --no-testssl ] && run_testssl=0
here=$(cd "$(dirname "$0")" && pwd)
for tool in openssl curl python3; do
  command -v $tool >/dev/null || { echo "SKIPPED: $tool is missing"; exit 77; }
done
testssl=$(command -v testssl || command -v testssl.sh || true)
[ "$run_testssl" = 0 ] || [ -n "$testssl" ] || { echo "SKIPPED: testssl.sh is missing (Debian package testssl.sh)"; exit 77; }

work=$(mktemp -d /tmp/qx-https.XXXXXX)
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
has() { grep -q -- "$2" "$1"; }
lacks() { ! grep -q -- "$2" "$1"; }

# --- the certificates ------------------------------------------------------
tls=$work/tls
mkdir -p "$tls"
ec="-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
openssl req -x509 $ec -days 30 -subj '/CN=Quirolex test authority' \
  -keyout "$tls/ca.key" -out "$tls/ca.pem" 2>/dev/null
openssl req -x509 $ec -days 365 -subj /CN=localhost \
  -addext subjectAltName=DNS:localhost,IP:127.0.0.1 -addext basicConstraints=critical,CA:FALSE \
  -addext extendedKeyUsage=serverAuth -CA "$tls/ca.pem" -CAkey "$tls/ca.key" \
  -keyout "$tls/privkey.pem" -out "$tls/leaf.pem" 2>/dev/null
cat "$tls/leaf.pem" "$tls/ca.pem" > "$tls/fullchain.pem"
chmod 600 "$tls/privkey.pem"

# --- the main server and the service ---------------------------------------
"$build/bin/qxsim" --bind 127.0.0.1 --port 0 > "$work/sim.out" &
pids+=($!)
for _ in $(seq 100); do grep -q '^catalogue:' "$work/sim.out" 2>/dev/null && break; sleep 0.1; done
sim_port=$(sed -n 's/^listening on 127.0.0.1:\([0-9]*\)$/\1/p' "$work/sim.out")
[ -n "$sim_port" ] || { cat "$work/sim.out"; echo "FAIL: qxsim did not start"; exit 1; }

data=$work/data
mkdir -p "$data/Quirolex/v8"
settings() {  # settings HTTPS_PORT REDIRECT_PORT
  printf '[QX8server]\r\nHost=127.0.0.1\r\nPort=%s\r\nTestRetries=1\r\nTestGap=0\r\n' "$sim_port"
  printf '[QX8_WWWservice]\r\nPort=%s\r\nHTTPRedirectPort=%s\r\n' "$1" "$2"
  printf 'TLSCertFile=%s\r\nTLSKeyFile=%s\r\n' "$tls/fullchain.pem" "$tls/privkey.pem"
}
# A key readable by everyone: no start, and the reason on standard error.
chmod 644 "$tls/privkey.pem"
settings "$(python3 "$here/../support/free_port.py")" 0 > "$data/Quirolex/v8/Quirolex.ini"
set +e
env -u QX_EXTERNAL_IP_URL QX_DATA_DIR="$data" timeout 60 "$build/bin/QX8_WWW" > "$work/refused.out" 2>&1
refused=$?
set -e
check "a key readable by everyone: the service does not start (exit $refused)" test "$refused" -ne 0 -a "$refused" -ne 124
check "... and says why on standard error" has "$work/refused.out" "chmod 600"
sed 's/^/      /' "$work/refused.out" | grep -i "key file" | head -2
chmod 600 "$tls/privkey.pem"

# Ports are drawn below the ephemeral range; one taken before the bind
# ends the service at once, and another pair is drawn.
for attempt in 1 2 3; do
  port=$(python3 "$here/../support/free_port.py")
  redirect=$(python3 "$here/../support/free_port.py" "$port")
  settings "$port" "$redirect" > "$data/Quirolex/v8/Quirolex.ini"
  env -u QX_EXTERNAL_IP_URL QX_DATA_DIR="$data" "$build/bin/QX8_WWW" > "$work/service.out" 2>&1 &
  service=$!
  up=0
  for _ in $(seq 300); do
    curl -fsS -o /dev/null -m 5 --cacert "$tls/ca.pem" "https://127.0.0.1:$port/health" 2>/dev/null && { up=1; break; }
    kill -0 "$service" 2>/dev/null || break
    sleep 0.1
  done
  [ "$up" = 1 ] && { pids+=($service); break; }
  kill "$service" 2>/dev/null || true
  wait "$service" 2>/dev/null || true
  [ "$attempt" -lt 3 ] || { cat "$work/service.out"; echo "FAIL: QX8_WWW did not answer over HTTPS"; exit 1; }
done
https=https://127.0.0.1:$port
echo "  service: $https (redirect port $redirect)"

# --- real clients ------------------------------------------------------------
curl -sS -v --cacert "$tls/ca.pem" -o "$work/search.html" "$https/SEARCH?srchtext=history" 2> "$work/curl-v.txt" || true
grep -E '^\* SSL connection|^\* ALPN|^< HTTP|^< Strict-Transport-Security|^< Content-Security' "$work/curl-v.txt" | sed 's/^/      /'
check "TLS 1.3 by default" has "$work/curl-v.txt" "SSL connection using TLSv1.3"
check "HSTS on the search page" grep -qi '^< Strict-Transport-Security: max-age=31536000' "$work/curl-v.txt"
check "the search page over HTTPS" grep -q '<form' "$work/search.html"
curl -sS -v --cacert "$tls/ca.pem" -o /dev/null "$https/css/style.css" 2> "$work/css-v.txt" || true
check "HSTS on a file" grep -qi '^< Strict-Transport-Security: max-age=31536000' "$work/css-v.txt"
curl -sS -v --tls-max 1.2 --cacert "$tls/ca.pem" -o /dev/null "$https/" 2> "$work/tls12.txt" || true
check "TLS 1.2 with an AEAD suite" grep -Eq 'SSL connection using TLSv1.2 / ECDHE-[A-Z]+-(AES[0-9]+-GCM|CHACHA20)' "$work/tls12.txt"
grep '^\* SSL connection' "$work/tls12.txt" | sed 's/^/      /'

# The client allows the old protocol and sends its hello; the server
# closes without choosing anything.
for old in tls1 tls1_1; do
  openssl s_client -$old -cipher DEFAULT@SECLEVEL=0 -connect "127.0.0.1:$port" > "$work/$old.txt" 2>&1 || true
  check "-$old refused by the server" \
    bash -c "grep -q 'Cipher is (NONE)' '$work/$old.txt' && grep -Eq 'read 0 bytes and written [1-9]' '$work/$old.txt'"
  grep -E 'written|Cipher is' "$work/$old.txt" | head -2 | sed 's/^/      /'
done
plain=$(curl -sS -o /dev/null -w '%{http_code}' -m 10 "http://127.0.0.1:$port/" 2>&1 || true)
echo "      plain HTTP on the TLS port: $plain"
check "plain HTTP on the TLS port gets no HTTP answer" test "${plain: -3}" = 000

curl -sS -D "$work/redirect.txt" -o /dev/null -m 10 "http://127.0.0.1:$redirect/SEARCH?srchtext=a%20b" || true
sed 's/^/      /' "$work/redirect.txt" | grep -Ei '^ *(HTTP|Location)'
check "308 from the redirect port" grep -Eq '^HTTP/1.1 308' "$work/redirect.txt"
check "... to the same path on the HTTPS address" \
  grep -qi "^Location: https://127.0.0.1:$port/SEARCH?srchtext=a%20b" "$work/redirect.txt"
health=$(curl -sS -o /dev/null -w '%{http_code}' -m 10 "http://127.0.0.1:$redirect/health" || true)
check "/health answered on the redirect port ($health)" test "$health" = 200

# --- testssl.sh ----------------------------------------------------------------
if [ "$run_testssl" = 1 ]; then
  start=$(date +%s)
  # Loopback only: --ip pins the address, --nodns none makes no look-up,
  # and testssl's phone-out checks (CRL/OCSP fetches) stay off.
  timeout 900 "$testssl" --quiet --color 0 --warnings off --nodns none --ip 127.0.0.1 \
    --add-ca "$tls/ca.pem" --jsonfile "$work/testssl.json" --logfile "$work/testssl.log" \
    "https://localhost:$port/" > /dev/null 2>&1 || true
  echo "  testssl.sh took $(( $(date +%s) - start )) s"
  grep -E '^ (SSLv[23]|TLS 1(\.[123])?) |^ x[0-9a-f]+ |Strong encryption|Obsolete CBC|PFS is offered|Strict Transport|Client-Initiated|BREACH|LUCKY13' \
    "$work/testssl.log" | sed 's/^/      /' || true
  # A server that drops a connection at a client's renegotiation request
  # is what testssl's "Secure Client-Initiated Renegotiation" asks for; its
  # check reads only the exit code of a client fed four "R" lines, which is
  # 0 when the server closed the connection at the first. Allowed only when
  # this check shows the server closes at the first request.
  ( echo R; sleep 1; echo R ) | openssl s_client -tls1_2 -connect "127.0.0.1:$port" -CAfile "$tls/ca.pem" \
    > "$work/renego.txt" 2>&1 || true
  renego_closed=0
  python3 - "$work/renego.txt" <<'EOF' && renego_closed=1
import sys
lines = [l.strip() for l in open(sys.argv[1], errors="replace")]
# RENEGOTIATING once, then the server's close; no second renegotiation.
i = lines.index("RENEGOTIATING")
sys.exit(0 if "closed" in lines[i + 1:i + 3] and lines.count("RENEGOTIATING") == 1 else 1)
EOF
  check "the server closes a connection that asks to renegotiate" test "$renego_closed" = 1
  python3 - "$work/testssl.json" "$renego_closed" <<'EOF' > "$work/findings.txt" || fails=$((fails + 1))
import json, sys
findings = json.load(open(sys.argv[1]))
renego_closed = sys.argv[2] == "1"
allowed = {"cert_revocation"}  # the test authority has no CRL or OCSP service
if renego_closed:
    allowed.add("secure_client_renego")
bad = 0
for f in findings:
    if f["severity"] in ("MEDIUM", "HIGH", "CRITICAL"):
        mark = "allowed" if f["id"] in allowed else "FINDING"
        bad += f["id"] not in allowed
        print(f"      {mark}: {f['severity']} {f['id']}: {f['finding']}")
print(f"      {len(findings)} results, {bad} not allowed of severity MEDIUM or above")
sys.exit(1 if bad else 0)
EOF
  cat "$work/findings.txt"
  grep -q ' 0 not allowed' "$work/findings.txt" && echo "  ok   testssl.sh: nothing of MEDIUM or above but the allowed" ||
    echo "  FAIL testssl.sh findings"
fi

[ "$fails" = 0 ] || { echo "FAIL: $fails checks"; tail -20 "$work/service.out"; exit 1; }
echo "PASS"
