#!/usr/bin/env bash
# How much of the catalogue the service's copy can answer in the evening,
# when the main server is off, without and with the background harvest.
# Per run (A: HarvestEnabled=0; B: HarvestEnabled=1, HarvestRate=100):
# qxsim with TITLES synthetic titles and QX8_WWW on its own data folder; a
# "day" of 120 searches (and the detail pages of the first three titles of
# each list, as readers open them); in B, a wait for the harvest's first pass
# (/health "lastComplete", at most 3 minutes); then 150 "evening" searches.
# The catalogue's words (titles, authors and the simulator's lists, about 170
# for the synthetic titles) are split in two by a hash, words that start
# alike kept together: the day searches one half, the evening the other
# (each word, then two words in a row of a title), so no evening word was
# searched by day. The evening's live lists come from a second QX8_WWW on
# the same simulator with no copy (StoreEnabled=0), so the measured copy
# sees none of them; then the simulator stops and the measured service is
# asked the same searches and 53 detail pages of titles from those lists.
# Prints per run: titles in the live lists; titles the copy listed for the
# same search (and their share; the live lists are the reference, measured
# in the same run); lists identical to the live ones (titles and order);
# searches that got the 503 notice though the live list had titles; detail
# pages answered; on stderr, how the other lists differ, and the titles the
# day's lists named against those the copy holds. Loopback only; bounded
# (under 5 minutes); stops what it started on exit.
# Usage: bench/day_evening.sh [build/bin] [titles] [seed]
# DAY_EVENING_LISTS=PREFIX keeps each run's evening lists (live and from the
# copy) in PREFIX.A.json and PREFIX.B.json. DAY_EVENING_PACE=SECONDS waits
# after each of the day's pages (default 0.15, readers' pages spread out; at
# 0 they come back to back, faster than the copy's writer keeps up with, and
# its bounded queue leaves replies out of the copy).
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${1:-build/bin}
titles=${2:-1546}
seed=${3:-7}
. bench/benchProcesses.sh "$bin"
export QX_EXTERNAL_IP_URL=
unset QX_SYSTEMD_DIR

# The day, the live lists and the evening: one helper, a step per call.
cat > "$work/de.py" <<'PY'
import hashlib, html, http.client, json, os, re, sys, time, urllib.parse

STOP = {"a", "the", "and"}
LINK = re.compile(r'DETAIL\?id=([0-9]+)[^"]*">([^<]*)</a>')
NOTICE = "These titles come from a copy made on"

def get(port, target):
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
    try:
        conn.request("GET", target)
        reply = conn.getresponse()
        return reply.status, reply.read().decode("utf-8", "replace")
    finally:
        conn.close()

def listed(body):
    # The reader's list: (copy ID of the link, title) in page order.
    return [(int(i), html.unescape(t)) for i, t in LINK.findall(body)]

def search(port, word):
    return get(port, "/search?srchtext=" + urllib.parse.quote_plus(word))

def key(text):
    return hashlib.sha1(text.encode()).hexdigest()

def value(v):
    # The server's values: XML escapes, then its "%20;" escapes, then entities.
    v = re.sub(r"%([0-9A-Fa-f]{2});", lambda m: chr(int(m.group(1), 16)), html.unescape(v))
    return html.unescape(v)

def content(v):
    return [w for w in re.findall(r"[^\W_]+", value(v).lower())
            if len(w) >= 3 and w not in STOP and not w.isdigit()]

def plan(sim_port):
    # Every title: four OR'ed slots of one vowel each, anywhere in the title.
    q = "T=1&SQ=&W1=a&F1=title&W2=e&F2=title&B2=2&W3=i&F3=title&B3=2&W4=o&F4=title&B4=2&M=2&N=0"
    status, body = get(sim_port, "/search?" + q)
    assert status == 200, status
    titles = sorted(set(re.findall(r"<title>([^<]*)</title>", body)))
    values = titles + re.findall(r"<author>([^<]*)</author>", body)
    for lst in range(2, 7):  # series, subjects, publishers, genres, tags
        values += re.findall(r'<item[^>]*s="([^"]*)"', get(sim_port, "/textlookup?W=%d&S=" % lst)[1])
    vocab = sorted({w for v in values for w in content(v)})
    # A search matches at the start of a word, so "bridge" finds "bridges":
    # a word goes to the half of the shortest word it starts with.
    half = {}
    for w in vocab:
        root = min((r for r in vocab if w.startswith(r)), key=len)
        half[w] = int(key(root), 16) % 2
    # Two words in a row of a title, both of one half, as a reader types them.
    pairs = sorted({a + " " + b for t in titles for a, b in zip(content(t), content(t)[1:])
                    if a != b and half[a] == half[b]}, key=key)
    out = {}
    for name, h, n in (("day", 0, 120), ("evening", 1, 150)):
        singles = sorted((w for w in vocab if half[w] == h), key=key)
        two = [p for p in pairs if half[p.split()[0]] == h]
        if len(singles) + len(two) < n:
            sys.exit("only %d %s searches; %d needed" % (len(singles) + len(two), name, n))
        out[name] = (singles + two[:max(0, n - len(singles))])[:n]
    out["vocabulary"] = len(vocab)
    return out

step = sys.argv[1]
if step == "words":
    p = plan(int(sys.argv[2]))
    json.dump(p, open(sys.argv[3], "w"))
    print("words: %d in the catalogue; day %d searches (%d of two words), evening %d (%d of two words)" % (
        p["vocabulary"], len(p["day"]), sum(" " in w for w in p["day"]),
        len(p["evening"]), sum(" " in w for w in p["evening"])))
elif step == "day":
    port, plan = int(sys.argv[2]), json.load(open(sys.argv[3]))
    pages = bad = 0
    named = set()
    pace = float(os.environ.get("DAY_EVENING_PACE", "0.15"))
    for w in plan["day"]:
        status, body = search(port, w)
        bad += status != 200
        named.update(i for i, _ in listed(body))
        time.sleep(pace)
        for i, _ in listed(body)[:3]:
            pages += 1
            bad += get(port, "/DETAIL?id=%d" % i)[0] != 200
            time.sleep(pace)
    print("day: %d searches listing %d titles, %d detail pages, %d not 200" % (
        len(plan["day"]), len(named), pages, bad))
elif step == "live":
    port, plan = int(sys.argv[2]), json.load(open(sys.argv[3]))
    lists = {}
    for w in plan["evening"]:
        status, body = search(port, w)
        assert status == 200 and NOTICE not in body, (w, status)
        lists[w] = listed(body)
    json.dump(lists, open(sys.argv[4], "w"))
elif step == "evening":
    port, lists, label = int(sys.argv[2]), json.load(open(sys.argv[3])), sys.argv[4]
    live_titles = copy_titles = identical = notice503 = other = 0
    differ, both = [], {}
    for w, live in lists.items():
        status, body = search(port, w)
        got = listed(body) if status == 200 and NOTICE in body else []
        if status == 503 and live:
            notice503 += 1
        elif status not in (200, 503) or (status == 200 and NOTICE not in body and live):
            other += 1
        live_t = [t for _, t in live]
        got_t = [t for _, t in got]
        both[w] = {"status": status, "live": live, "copy": got}
        live_titles += len(live_t)
        left = list(got_t)
        for t in live_t:
            if t in left:
                left.remove(t)
                copy_titles += 1
        if live_t and got_t == live_t:
            identical += 1
        elif got_t and got_t != live_t:
            # Same order where both list a title? Titles the live list lacks
            # are fair only when it was cut at the page's limit.
            # (a title twice in the copy's list may be once in the cut live one)
            room, common = {t: live_t.count(t) for t in live_t}, []
            for t in got_t:
                if room.get(t, 0) > 0:
                    room[t] -= 1
                    common.append(t)
            rest = iter(live_t)
            kept = all(t in rest for t in common)  # a subsequence of the live list
            extra = sum(t not in live_t for t in got_t)
            differ.append((w, len(live_t), len(got_t), kept, extra))
    # 53 detail pages of titles from the live lists, drawn by hash.
    ids = sorted({i for live in lists.values() for i, _ in live}, key=lambda i: key(str(i)))[:53]
    answered = sum(get(port, "/DETAIL?id=%d" % i)[0] == 200 for i in ids)
    searched = sum(1 for live in lists.values() if live)
    pct = 100.0 * copy_titles / live_titles if live_titles else 0.0
    print("| %s | %d | %d (%.1f %%) | %d of %d | %d | %d of %d |" % (
        label, live_titles, copy_titles, pct, identical, searched, notice503, answered, len(ids)))
    cut = max((len(l) for l in lists.values()), default=0)
    print("    %d lists differ from the live one: %d keep the live order of the titles both list, "
          "%d add titles the live list lacks (%d of them though the live list was not cut at %d)" % (
              len(differ), sum(d[3] for d in differ), sum(d[4] > 0 for d in differ),
              sum(d[4] > 0 and d[1] < cut for d in differ), cut), file=sys.stderr)
    for w, n_live, n_got, kept, extra in [d for d in differ if not d[3] or (d[4] and d[1] < cut)][:5]:
        print("    e.g. %r: live %d titles, copy %d (%d not live), order %s" % (
            w, n_live, n_got, extra, "kept" if kept else "NOT kept"), file=sys.stderr)
    if os.environ.get("DAY_EVENING_LISTS"):
        json.dump(both, open(os.environ["DAY_EVENING_LISTS"] + "." + label[0] + ".json", "w"), indent=1)
    if other:
        print("    %d searches answered neither from the copy nor with the 503 notice" % other,
              file=sys.stderr)
PY

start_sim() {
  "$bin/qxsim" --port 0 --bind 127.0.0.1 --synthetic "$titles" --seed "$seed" > "$work/qxsim.out" 2>&1 &
  sim=$!
  pids+=($sim)
  for _ in $(seq 300); do grep -q '^catalogue:' "$work/qxsim.out" && break; sleep 0.1; done
  sim_port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/qxsim.out")
  [ -n "$sim_port" ] || { echo "qxsim did not start" >&2; exit 1; }
}

# start_service DIR PORT EXTRA: QX8_WWW on its own data folder, as the tests
# start it; waits (bounded) until /health answers.
start_service() {
  local dir=$1 port=$2 extra=$3
  mkdir -p "$dir/Quirolex/v8/Image"
  printf '[QX8server]\nHost=127.0.0.1\nPort=%s\nTestRetries=1\nTestGap=0\n[QX8_WWWservice]\nPort=%s\nPageConnectMs=500\nPageTimeoutMs=3000\nRetryPauseSeconds=2\n%b' \
    "$sim_port" "$port" "$extra" > "$dir/Quirolex/v8/Quirolex.ini"
  QX_DATA_DIR=$dir "$bin/QX8_WWW" > "$dir.out" 2>&1 &
  pids+=($!)
  for _ in $(seq 300); do curl -sf -o /dev/null "http://127.0.0.1:$port/health" && return 0; sleep 0.1; done
  echo "QX8_WWW did not start: $(tail -3 "$dir.out")" >&2
  exit 1
}

health_titles() { curl -sf "http://127.0.0.1:$1/health" | sed -n 's/.*"copy":{"titles":\([0-9]*\).*/\1/p'; }

# run NAME LABEL EXTRA HARVEST(0/1)
run() {
  local d="$work/$1" label=$2 extra=$3 harvest=$4 web ref last now health
  mkdir -p "$d"
  start_sim
  python3 "$work/de.py" words "$sim_port" "$work/words.json" | sed "s/^/  $label /" >&2
  web=$(python3 tests/support/free_port.py)
  ref=$(python3 tests/support/free_port.py "$web")
  start_service "$d/web" "$web" "$extra"
  start_service "$d/ref" "$ref" 'StoreEnabled=0\nHarvestEnabled=0\n'
  local began=$SECONDS
  python3 "$work/de.py" day "$web" "$work/words.json" | sed "s/^/  $label /" >&2
  if [ "$harvest" = 1 ]; then
    health=""
    while (( SECONDS - began < 180 )); do
      health=$(curl -sf "http://127.0.0.1:$web/health" || true)
      grep -q '"lastComplete":"' <<<"$health" && break
      sleep 1
    done
    grep -q '"lastComplete":"' <<<"$health" \
      && echo "  $label harvest pass complete $((SECONDS - began)) s after the day began" >&2 \
      || echo "  $label harvest pass NOT complete after 3 minutes" >&2
  fi
  # The copy is written in the background: wait until its count stands still.
  last=-1
  for _ in $(seq 20); do
    now=$(health_titles "$web")
    [ "$now" = "$last" ] && break
    last=$now
    sleep 1
  done
  echo "  $label copy holds $last titles (catalogue $titles)" >&2
  python3 "$work/de.py" live "$ref" "$work/words.json" "$d/live.json"
  kill -TERM "$sim"; wait "$sim" 2>/dev/null || true
  python3 "$work/de.py" evening "$web" "$d/live.json" "$label"
  # Stop this run's services before the next (the trap covers a failure).
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  pids=()
}

printf 'day and evening: %d synthetic titles (seed %d), 120 day words, 150 evening words, %d cores\n' \
  "$titles" "$seed" "$(nproc)"
echo '| run | titles live | titles from the copy | identical lists | 503 though live had titles | detail pages answered |'
echo '|---|---|---|---|---|---|'
run A "A: HarvestEnabled=0" 'HarvestEnabled=0\n' 0
run B "B: HarvestEnabled=1, HarvestRate=100" 'HarvestEnabled=1\nHarvestRate=100\n' 1
