#!/usr/bin/env bash
# What the harvest costs readers: the search page's p50 with the harvest
# walking at its default pace against the same searches without it, in one
# run. Two pairs side by side, each qxsim --synthetic TITLES with
# --latency-ms 5 (a desktop PC as main server) and its own QX8_WWW: A with
# HarvestEnabled=0, B with the harvest at HarvestRate=RATE (default 5, the
# setting's default). The catalogue is larger than B walks in the run, so B
# walks throughout (checked on /health at the end). One client asks A and B
# in turn, the same search each (SEARCHES of them, words and two-word runs
# of the catalogue's titles), so both meet the same load on the machine;
# ReplyReuseSeconds=0 so every search page asks its main server. Prints the
# p50 and p90 of each, the ratio B/A of the p50s, and how far B's harvest
# walked. Loopback only; bounded (a few minutes at most); stops what it
# started on exit.
# Usage: bench/harvest_readers.sh [build/bin] [searches] [rate] [titles]
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${1:-build/bin}
searches=${2:-1000}
rate=${3:-5}
titles=${4:-5000}
. bench/benchProcesses.sh "$bin"
export QX_EXTERNAL_IP_URL=
unset QX_SYSTEMD_DIR

start_pair() {  # NAME HARVEST_LINES: starts qxsim and QX8_WWW; sets sim_port, web_port
  local name=$1 harvest=$2
  "$bin/qxsim" --port 0 --bind 127.0.0.1 --synthetic "$titles" --latency-ms 5 > "$work/$name.sim" 2>&1 &
  pids+=($!)
  for _ in $(seq 300); do grep -q '^catalogue:' "$work/$name.sim" && break; sleep 0.1; done
  sim_port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/$name.sim")
  [ -n "$sim_port" ] || { echo "qxsim $name did not start" >&2; exit 1; }
  web_port=$(python3 tests/support/free_port.py)
  mkdir -p "$work/$name/Quirolex/v8"
  printf '[QX8server]\nHost=127.0.0.1\nPort=%s\nTestRetries=1\nTestGap=0\n[QX8_WWWservice]\nPort=%s\nReplyReuseSeconds=0\n%b' \
    "$sim_port" "$web_port" "$harvest" > "$work/$name/Quirolex/v8/Quirolex.ini"
  QX_DATA_DIR=$work/$name "$bin/QX8_WWW" > "$work/$name.out" 2>&1 &
  pids+=($!)
  for _ in $(seq 300); do curl -sf -o /dev/null "http://127.0.0.1:$web_port/health" && break; sleep 0.1; done
  curl -sf -o /dev/null "http://127.0.0.1:$web_port/health" || { echo "QX8_WWW $name did not answer" >&2; exit 1; }
}
start_pair A 'HarvestEnabled=0\n'
sim_a=$sim_port port_a=$web_port
start_pair B "HarvestEnabled=1\nHarvestRate=$rate\n"
sim_b=$sim_port port_b=$web_port

python3 - "$sim_a" "$port_a" "$port_b" "$searches" <<'PY'
import http.client, re, statistics, sys, time, urllib.parse

sim, port_a, port_b, n = (int(v) for v in sys.argv[1:5])

def get(port, target):
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
    try:
        conn.request("GET", target)
        reply = conn.getresponse()
        return reply.status, reply.read()
    finally:
        conn.close()

# The searches: the titles' words, then two words in a row, as readers type them.
q = "T=1&SQ=&W1=a&F1=title&W2=e&F2=title&B2=2&W3=i&F3=title&B3=2&W4=o&F4=title&B4=2&M=2&N=0"
status, body = get(sim, "/search?" + q)
assert status == 200, status
titles = sorted(set(re.findall(r"<title>([^<]*)</title>", body.decode("utf-8", "replace"))))
words = lambda t: [w for w in re.findall(r"[^\W\d_]+", t.lower()) if len(w) >= 3]
singles = sorted({w for t in titles for w in words(t)})
pairs = sorted({a + " " + b for t in titles for a, b in zip(words(t), words(t)[1:]) if a != b})
plan = (singles + pairs)
plan = (plan * (n // len(plan) + 1))[:n]

def ask(port, text):
    asked = time.monotonic()
    status, _ = get(port, "/search?srchtext=" + urllib.parse.quote_plus(text))
    took = time.monotonic() - asked
    if status != 200:
        sys.exit("search %r answered %d" % (text, status))
    return took * 1000

for text in plan[:20]:  # warm both up
    ask(port_a, text)
    ask(port_b, text)
a, b = [], []
for i, text in enumerate(plan):
    # Turn about which goes first, so neither always follows the other.
    first, second = ((port_a, a), (port_b, b)) if i % 2 == 0 else ((port_b, b), (port_a, a))
    first[1].append(ask(first[0], text))
    second[1].append(ask(second[0], text))

def pct(v, p):
    v = sorted(v)
    return v[min(len(v) - 1, int(p / 100 * len(v)))]

print("search page, %d searches each (%d distinct), main server latency 5 ms" % (n, len(set(plan))))
print("  A without the harvest: p50 %.2f ms, p90 %.2f ms" % (statistics.median(a), pct(a, 90)))
print("  B harvest walking:     p50 %.2f ms, p90 %.2f ms" % (statistics.median(b), pct(b, 90)))
print("  ratio of p50s B/A %.3f (target at most 1.10)" % (statistics.median(b) / statistics.median(a)))
PY
health=$(curl -s "http://127.0.0.1:$port_b/health")
state=$(sed -n 's/.*"harvest":{"state":"\([a-z]*\)".*/\1/p' <<<"$health")
position=$(sed -n 's/.*"harvest":{[^}]*"position":\([0-9]*\).*/\1/p' <<<"$health")
asked=$(curl -sf "http://127.0.0.1:$sim_b/_sim/count?command=resourceget")
printf '  B harvest at HarvestRate=%s: state %s, position %s of %s titles, %s record requests\n' \
  "$rate" "$state" "$position" "$titles" "$asked"
[ "$state" = walking ] || { echo "B's harvest was not walking at the end: $health" >&2; exit 1; }
