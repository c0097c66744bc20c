#!/usr/bin/env bash
# The harvest of a simulated catalogue: qxsim --synthetic TITLES with
# --latency-ms 5 (a desktop PC as main server), QX8_WWW with HarvestRate=RATE,
# until /health reports the pass complete (bounded by 3x the ideal time).
# Prints the time against the reference measured in the same run (the same
# requests made bare at RATE a second on one connection, scaled to TITLES;
# the service's start and the gap's requests are in its time, not in the
# reference's), requests per title, the copy's file size per title and the
# service's peak RSS (sampled every 0.5 s). Loopback only.
# Usage: bench/harvest.sh [build/bin] [titles] [rate]
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${1:-build/bin}
titles=${2:-3000}
rate=${3:-100}
. bench/benchProcesses.sh "$bin"
calc() { awk "BEGIN { print $* }"; }

"$bin/qxsim" --port 0 --bind 127.0.0.1 --synthetic "$titles" --latency-ms 5 > "$work/qxsim.out" 2>&1 &
pids+=($!)
for _ in $(seq 300); do grep -q '^catalogue:' "$work/qxsim.out" && break; sleep 0.1; done
sim_port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/qxsim.out")
[ -n "$sim_port" ] || { echo "qxsim did not start" >&2; exit 1; }

# Reference: the same record requests made bare, one after the other on one
# kept connection (200 of them), paced at RATE a second from each start.
ref_each=$(python3 - "$sim_port" "$rate" <<'PY'
import http.client, sys, time
port, rate = int(sys.argv[1]), int(sys.argv[2])
conn = http.client.HTTPConnection("127.0.0.1", port)
start = time.monotonic()
for i in range(1, 201):
    asked = time.monotonic()
    conn.request("GET", "/resourceget?id=%d" % i)
    conn.getresponse().read()
    time.sleep(max(0.0, asked + 1.0 / rate - time.monotonic()))
print((time.monotonic() - start) / 200)
PY
)
curl -sf -o /dev/null "http://127.0.0.1:$sim_port/_sim/clear"

web_port=$(python3 tests/support/free_port.py)
mkdir -p "$work/data/Quirolex/v8"
printf '[QX8server]\nHost=127.0.0.1\nPort=%s\nTestRetries=1\nTestGap=0\n[QX8_WWWservice]\nPort=%s\nHarvestRate=%s\nHarvestGap=100\n' \
  "$sim_port" "$web_port" "$rate" > "$work/data/Quirolex/v8/Quirolex.ini"
start=$(date +%s.%N)
QX_DATA_DIR=$work/data "$bin/QX8_WWW" > "$work/qx8www.out" 2>&1 &
service=$!
pids+=($service)
ideal=$(calc "$titles / $rate")
limit=$(calc "$ideal * 3 + 30")
peak=0
health=""
while (( $(calc "$(date +%s.%N) - $start < $limit") )); do
  rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$service/status" 2>/dev/null || echo 0)
  (( rss > peak )) && peak=$rss
  health=$(curl -sf "http://127.0.0.1:$web_port/health" || true)
  grep -q '"lastComplete":"' <<<"$health" && break
  sleep 0.5
done
took=$(calc "$(date +%s.%N) - $start")
grep -q '"lastComplete":"' <<<"$health" || { echo "the pass did not end within ${limit}s: $health" >&2; exit 1; }
requests=$(curl -sf "http://127.0.0.1:$sim_port/_sim/count?command=resourceget")
held=$(sed -n 's/.*"copy":{"titles":\([0-9]*\).*/\1/p' <<<"$health")
kill -TERM "$service"; wait "$service" 2>/dev/null || true
size=0
for f in "$work/data/Quirolex/v8/Store/catalogue.sqlite"*; do size=$((size + $(stat -c %s "$f"))); done
reference=$(calc "$titles * $ref_each")
printf 'harvest of %d titles at HarvestRate=%d, main server latency 5 ms, %d cores\n' "$titles" "$rate" "$(nproc)"
printf '  time %.1f s; reference (%d bare GETs paced at %d/s: %.1f ms each) %.1f s; ratio %.2f\n' \
  "$took" "$titles" "$rate" "$(calc "$ref_each * 1000")" "$reference" "$(calc "$took / $reference")"
printf '  titles in the copy %s; requests %s (%.3f a title, the gap of 100 included)\n' \
  "$held" "$requests" "$(calc "$requests / $titles")"
printf '  copy file %d bytes (%.0f bytes a title); service peak RSS %d kB\n' \
  "$size" "$(calc "$size / $titles")" "$peak"
grep 'Catalogue harvest' "$work/qx8www.out" "$work"/data/Quirolex/v8/Log/* 2>/dev/null | sed 's/^/  log: /' | head -4 || true
