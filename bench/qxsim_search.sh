#!/usr/bin/env bash
# Load test of the simulator: a 50-title search on 20,000 synthetic titles,
# 16 connections, a fresh TCP connection per request ("Connection: close"),
# over loopback only. Prints the median latency and the requests per second.
# The reference, measured in the same run, is the same load on an empty
# control request (/_sim/clear): the cost of HTTP and fresh connections alone.
# Usage: bench/qxsim_search.sh [path/to/qxsim] [seconds]
# With QX_BENCH_SUMMARY=FILE set, its figure is appended to FILE as a
# tab-separated row for scripts/bench's table.
set -euo pipefail
cd "$(dirname "$0")/.."
sim=${1:-build/bin/qxsim}
seconds=${2:-10}
command -v wrk >/dev/null || { echo "wrk is missing (scripts/deps installs it)" >&2; exit 1; }
[ -x "$sim" ] || { echo "no qxsim at $sim; build the target qxsim first" >&2; exit 1; }

out=$(mktemp)
"$sim" --port 0 --bind 127.0.0.1 --synthetic 20000 --seed 1 >"$out" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; rm -f "$out"' EXIT
for _ in $(seq 100); do grep -q '^catalogue:' "$out" && break; sleep 0.1; done
port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$out")
[ -n "$port" ] || { echo "qxsim did not start:" >&2; cat "$out" >&2; exit 1; }

# The query exactly as the client sends it for the text "history".
url="http://127.0.0.1:$port/search?T=1&SQ=history&W1=%20HISTORY&F1=searchable&B2=1&W2=&F2=searchable&B3=1&W3=&F3=searchable&B4=1&W4=&F4=searchable&CL=1%2C2%2C3%2C4%2C5%2C6%2C7%2C8&HL-1&HO-1&V=true&N=50"
info=$(curl -s "$url" | grep -o '<info [^>]*>')
echo "qxsim: $(sed -n 2p "$out"); reply $info"
case $info in *'titles="50"'*) ;; *) echo "the search did not return 50 titles" >&2; exit 1 ;; esac

load() {  # load URL -> "median rps errors"
  local report
  report=$(wrk -t2 -c16 -d"${seconds}s" --timeout 5s --latency -H "Connection: close" "$1")
  echo "$(awk '$1 == "50%" {print $2}' <<<"$report")" \
       "$(awk '$1 == "Requests/sec:" {print $2}' <<<"$report")" \
       "$(grep -cE 'Socket errors|Non-2xx' <<<"$report" || true)"
}
read -r median rps errors < <(load "$url")
read -r ref_median ref_rps ref_errors < <(load "http://127.0.0.1:$port/_sim/clear")
echo "16 connections, fresh connection per request, ${seconds}s each:"
echo "  50-title search:      median latency ${median}, ${rps} requests/s"
echo "  empty reference:      median latency ${ref_median}, ${ref_rps} requests/s"
share=$(awk -v a="$rps" -v b="$ref_rps" 'BEGIN {printf "%.2f", a / b}')
echo "  search / reference:   $share of the reference rate"
[ -z "${QX_BENCH_SUMMARY:-}" ] ||
  printf 'qxsim 50-title search, 16 conn, req/s\t%.0f\tempty request %.0f\t%s\t-\n' \
    "$rps" "$ref_rps" "$share" >>"$QX_BENCH_SUMMARY"
[ "$errors$ref_errors" = "00" ] || echo "  wrk reported socket errors or non-2xx answers"
