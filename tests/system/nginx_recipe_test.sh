#!/usr/bin/env bash
# The several-instances recipe of docs/DEPLOY.md on loopback: two QX8_WWW
# (each its own QX_DATA_DIR and web port) and one qxsim behind Debian's nginx
# running the recipe's configuration (docs/nginx-quirolex-www.conf) with a
# private prefix and ports chosen at run time. Checks that /config is
# refused through nginx in every spelling the service reads as "config" and
# no port moves; then sends searches for a few seconds, stops one instance
# part-way, and checks that no search fails during the stop and
# that nginx sends the new ones to the other. Prints searches sent, failed
# and answered by each instance.
# Usage: nginx_recipe_test.sh BUILD_DIR RECIPE_CONF
# Exits 77 (skipped) when nginx or python3 is missing.
set -euo pipefail
exec </dev/null
build=$(cd "${1:?BUILD_DIR}" && pwd)
recipe=${2:?RECIPE_CONF}
here=$(cd "$(dirname "$0")" && pwd)
nginx=/usr/sbin/nginx
[ -x "$nginx" ] || { echo "SKIPPED: nginx is missing (Debian package nginx-light, in scripts/deps)"; exit 77; }
command -v python3 >/dev/null || { echo "SKIPPED: python3 is missing"; exit 77; }
command -v curl >/dev/null || { echo "SKIPPED: curl is missing"; exit 77; }

work=$(mktemp -d /tmp/qx-nginx.XXXXXX)
chmod 755 "$work"   # nginx's workers run as another user when started by root
pids=()
declare -A port pid
cleanup() {
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM INT HUP

free_port() { python3 "$here/../support/free_port.py" "${port[@]}"; }  # skips those handed out
code() { curl -s -o /dev/null -m 20 --path-as-is -w '%{http_code}' "$1" || true; }
wait_for_code() {  # wait_for_code URL: true once it answers 200 (30 s at most)
  for _ in $(seq 300); do [ "$(code "$1")" = 200 ] && return 0; sleep 0.1; done
  return 1
}
fails=0
check() {
  local what=$1; shift
  if "$@"; then echo "  ok   $what"; else echo "  FAIL $what"; fails=$((fails + 1)); fi
}

# The main library server.
"$build/bin/qxsim" --bind 127.0.0.1 --port 0 --synthetic 2000 > "$work/sim.out" &
pids+=($!)
for _ in $(seq 100); do grep -q '^catalogue:' "$work/sim.out" 2>/dev/null && break; sleep 0.1; done
sim_port=$(sed -n 's/^listening on 127.0.0.1:\([0-9]*\)$/\1/p' "$work/sim.out")
[ -n "$sim_port" ] || { cat "$work/sim.out"; echo "FAIL: qxsim did not start"; exit 1; }

# Two instances, each with its own data folder and web port. A port can
# still be taken between its choice and the bind (a test beside this one
# drew the same); the instance then ends at once and gets another.
start_instance() {  # start_instance NAME
  local name=$1 data=$work/data-$1
  port[$name]=$(free_port)
  mkdir -p "$data/Quirolex/v8"
  printf '[QX8server]\r\nHost=127.0.0.1\r\nPort=%s\r\nTestRetries=1\r\nTestGap=0\r\n[QX8_WWWservice]\r\nPort=%s\r\n' \
    "$sim_port" "${port[$name]}" > "$data/Quirolex/v8/Quirolex.ini"
  env -u QX_EXTERNAL_IP_URL QX_DATA_DIR="$data" "$build/bin/QX8_WWW" > "$work/$name.out" 2>&1 &
  pid[$name]=$!
  pids+=(${pid[$name]})
}
wait_instance() {  # wait_instance NAME: true once it answers 200, false if it ended
  for _ in $(seq 300); do
    [ "$(code "http://127.0.0.1:${port[$1]}/")" = 200 ] && return 0
    kill -0 "${pid[$1]}" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
for name in a b; do start_instance "$name"; done
for name in a b; do
  for attempt in 1 2 3; do
    wait_instance "$name" && break
    grep -q 'Failed to bind' "$work/$name.out" && ! kill -0 "${pid[$name]}" 2>/dev/null && [ "$attempt" -lt 3 ] ||
      { cat "$work/$name.out"; echo "FAIL: instance $name did not answer"; exit 1; }
    echo "  (instance $name: port ${port[$name]} was taken before it bound it; another)"
    start_instance "$name"
  done
done

# The recipe's configuration with this run's ports, inside a private nginx
# (its own prefix, logs and temporary folders).
nginx_port=$(free_port)
sed -e "s/127\.0\.0\.1:8181/127.0.0.1:${port[a]}/" -e "s/127\.0\.0\.1:8182/127.0.0.1:${port[b]}/" \
    -e "s/^\(\s*\)listen 80;/\1listen 127.0.0.1:$nginx_port;/" "$recipe" > "$work/site.conf"
grep -q "listen 127.0.0.1:$nginx_port;" "$work/site.conf" && grep -q "127.0.0.1:${port[b]} " "$work/site.conf" ||
  { echo "FAIL: the recipe's listen or upstream lines were not where expected"; exit 1; }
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
  log_format qx '\$msec \$request_time \$status \$upstream_addr';
  access_log $work/nginx/logs/access.log qx;
  include $work/site.conf;
}
EOF
"$nginx" -e "$work/nginx/logs/error.log" -p "$work/nginx" -c "$work/nginx/nginx.conf" &
pids+=($!)
front=http://127.0.0.1:$nginx_port
search="$front/SEARCH?srchtext=history&srchfield=searchable&srchmethod=1&sortorder=title"
check "nginx answers a search with the recipe's configuration" wait_for_code "$search"

echo "== /health on each instance =="
for name in a b; do
  body=$(curl -s -m 5 -w '\n%{http_code}' "http://127.0.0.1:${port[$name]}/health" || true)
  status=${body##*$'\n'}; body=${body%$'\n'*}
  if [ "$status" = 200 ] && [[ $body == \{* ]]; then
    echo "  instance $name: 200 $body"
  else
    # nginx's own checks are passive (the requests it passes), so the
    # recipe works without it; monitoring wants it.
    echo "  instance $name: no /health in this build (status $status, body '${body:0:40}'), tolerated"
  fi
done

echo "== /config through nginx =="
for target in /config /CONFIG /%63onfig /config%20 /config%09 //config /x/../config; do
  got=$(code "$front$target?port=${port[a]}1")
  check "$target?port=... refused (403), got $got" test "$got" = 403
done
sleep 2   # an instance applies a new port within a second
for name in a b; do
  check "instance $name keeps its port ${port[$name]} (settings file and listener)" \
    bash -c "grep -q 'Port=${port[$name]}' '$work/data-$name/Quirolex/v8/Quirolex.ini' &&
             [ \"\$(curl -s -o /dev/null -w '%{http_code}' http://127.0.0.1:${port[$name]}/)\" = 200 ]"
done

echo "== searches while instance a stops =="
: > "$work/nginx/logs/access.log"
if python3 "$here/search_load.py" "$search" 8 6 3 "${pid[a]}" "$work/nginx/logs/access.log" \
     "${port[a]}" "${port[b]}"; then
  echo "  ok   no search failed during the stop; new ones went to the other instance"
else
  echo "  FAIL the load through nginx"
  fails=$((fails + 1))
fi

echo "nginx recipe: $fails check(s) failed"
[ "$fails" -eq 0 ]
