#!/usr/bin/env bash
# The Debian package under a real systemd. Boots Debian's systemd as PID 1
# of a systemd-nspawn container whose root is a throwaway overlay of this
# machine's own (a tmpfs upper layer: nothing on the disk changes; private
# network, loopback only), installs the package there, runs qxsim as the
# main library server, and checks the unit, its sandbox, crash restarts, a
# stop while the main server stalls, the settings window's service control
# as root, as staff (group quirolex) and as an outsider, upgrade, removal
# and purge; then QX8_WWW --install and --uninstall of the build. Prints
# each figure; the last line says how many checks failed.
#
# Usage: container_test.sh BUILD_DIR
#   QX_DEB=path.deb   the package to test (default: scripts/package builds it)
# Exits 77 (skipped) with the reason when it cannot run here: not root, no
# systemd-nspawn, no overlay or namespace support.
set -euo pipefail
exec </dev/null
build=$(cd "${1:?BUILD_DIR}" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
unit=QX8_WWWservice.service
search_path='/SEARCH?srchtext=history&srchfield=searchable&srchmethod=1&sortorder=title'
T0=$(date +%s.%N)

skip() { echo "SKIPPED: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "needs root to boot a container (run as root, e.g. sudo ctest -L system)"
command -v systemd-nspawn >/dev/null || skip "systemd-nspawn is missing (Debian package systemd-container)"
for tool in unshare setpriv nsenter; do
  command -v "$tool" >/dev/null || skip "$tool is missing (util-linux)"
done
grep -qw overlay /proc/filesystems || modprobe overlay 2>/dev/null || skip "the kernel offers no overlay file system"
unshare --mount --pid --fork true 2>/dev/null || skip "cannot make mount and pid namespaces here (unprivileged container?)"
for f in "$build/bin/qxsim" "$build/bin/QX8_WWW" "$build/tests/svcctl"; do
  [ -x "$f" ] || { echo "FAIL: $f is not built"; exit 1; }
done

if [ -n "${QX_DEB:-}" ]; then
  deb=$QX_DEB
else
  echo "building the package (scripts/package) ..."
  deb=$(bash "$source_dir/scripts/package" | tail -n 1)
fi
[ -f "$deb" ] || { echo "FAIL: no package at '$deb'"; exit 1; }

elapsed() { awk -v a="$1" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }'; }
log() { printf '[%6ss] %s\n' "$(elapsed "$T0")" "$*"; }
fails=0
check() {  # check DESCRIPTION COMMAND...
  local what=$1; shift
  if "$@"; then echo "  ok   $what"; else echo "  FAIL $what"; fails=$((fails + 1)); fi
}
figure() { printf '  %-44s %s\n' "$1:" "$2"; }
not() { ! "$@"; }
starts_with() { [[ $1 == "$2"* ]]; }
lt() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a + 0 < b + 0) }'; }
le() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a + 0 <= b + 0) }'; }

# --- the container -----------------------------------------------------------
work=$(mktemp -d /tmp/qx-container.XXXXXX)
cg=qx-ct-$$             # the container's own cgroup on the machine's hierarchies
nspawn= ; init=
mkdir "$work/rw" "$work/root"
# PID 1 of a private pid and mount namespace: the overlay and the tmpfs
# mounts die with it, and so does the container when this script is killed.
cat > "$work/boot.sh" <<'EOS'
#!/bin/bash
set -eu
work=$1 cg=$2; shift 2
cg_roots() {
  if [ -e /sys/fs/cgroup/cgroup.controllers ]; then echo /sys/fs/cgroup
  else [ -e /sys/fs/cgroup/unified/cgroup.controllers ] && echo /sys/fs/cgroup/unified; echo /sys/fs/cgroup/systemd; fi
}
mount -t tmpfs -o mode=755 qx-ct-rw "$work/rw"
mkdir "$work/rw/upper" "$work/rw/work"
mount -t overlay qx-ct-root -o "lowerdir=/,upperdir=$work/rw/upper,workdir=$work/rw/work" "$work/root"
mount -t tmpfs -o mode=755 qx-ct-run /run/systemd   # nspawn's own state stays private
for h in $(cg_roots); do mkdir "$h/$cg"; echo 0 > "$h/$cg/cgroup.procs"; done
exec systemd-nspawn -D "$work/root" -M "$cg" --register=no --keep-unit --link-journal=no \
     --private-network --console=read-only -b "$@"
EOS
chmod +x "$work/boot.sh"

teardown() {
  set +e
  [ -n "${stall_client:-}" ] && kill "$stall_client" 2>/dev/null
  if [ -n "$nspawn" ] && kill -0 "$nspawn" 2>/dev/null; then
    # nspawn asks the container's systemd to power off; a systemctl entered
    # from outside could hold that up.
    kill -TERM "$nspawn"
    for _ in $(seq 150); do kill -0 "$nspawn" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$nspawn" 2>/dev/null && { [ -n "$init" ] && kill -KILL "$init"; kill -KILL "$nspawn"; }
    wait "$nspawn" 2>/dev/null
  fi
  for h in /sys/fs/cgroup/unified /sys/fs/cgroup/systemd /sys/fs/cgroup; do
    [ -d "$h/$cg" ] && find "$h/$cg" -depth -type d -exec rmdir {} \; 2>/dev/null
  done
  rm -rf "$work"
  log "container torn down"
}
trap teardown EXIT
trap 'exit 143' TERM INT HUP
# Empty cgroups of earlier runs that were killed outright.
for d in /sys/fs/cgroup/unified/qx-ct-* /sys/fs/cgroup/systemd/qx-ct-* /sys/fs/cgroup/qx-ct-*; do
  [ -d "$d" ] && ! kill -0 "${d##*-}" 2>/dev/null && find "$d" -depth -type d -exec rmdir {} \; 2>/dev/null
done || true

# Services of this machine that would start inside too, and apt's timers,
# which would hold the package lock.
masks=()
for s in nginx postgresql apt-daily apt-daily-upgrade; do masks+=("systemd.mask=$s.service"); done
masks+=(systemd.mask=apt-daily.timer systemd.mask=apt-daily-upgrade.timer)
setpriv --pdeathsig KILL unshare --pid --fork --kill-child --mount-proc --propagation private \
  "$work/boot.sh" "$work" "$cg" systemd.unit=multi-user.target "${masks[@]}" >"$work/console.log" 2>&1 &
nspawn=$!               # unshare -> nspawn -> systemd (the container's PID 1)
for _ in $(seq 300); do
  for c in $(pgrep -P "$(pgrep -P "$nspawn" | head -1)" 2>/dev/null); do
    [ "$(cat "/proc/$c/comm" 2>/dev/null)" = systemd ] && init=$c
  done
  [ -n "$init" ] && break
  kill -0 "$nspawn" 2>/dev/null || { cat "$work/console.log"; echo "FAIL: the container did not boot"; exit 1; }
  sleep 0.05
done
[ -n "$init" ] || { cat "$work/console.log"; echo "FAIL: no systemd in the container"; exit 1; }
IN=(nsenter -t "$init" -m -u -i -n -p -C)
inside() { "${IN[@]}" "$@"; }
state=
for _ in $(seq 300); do
  state=$(inside systemctl is-system-running 2>/dev/null) || true
  case $state in running|degraded) break ;; esac
  sleep 0.1
done
log "container booted: $state ($(inside systemctl --version | head -1))"
case $state in running|degraded) ;; *) cat "$work/console.log"; echo "FAIL: boot did not finish"; exit 1 ;; esac

# What the container needs from this machine, copied in (the machine's own
# files are its lower layer and must not change while it runs).
inside mkdir -p /opt/qxtest
put() { inside sh -c "cat > '$2' && chmod ${3:-755} '$2'" < "$1"; }
put "$build/bin/qxsim" /opt/qxtest/qxsim
put "$build/tests/svcctl" /opt/qxtest/svcctl
put "$build/bin/QX8_WWW" /usr/local/sbin/QX8_WWW
put "$deb" /opt/qxtest/quirolex-www.deb 644
inside rm -f /usr/sbin/policy-rc.d   # a container convention that forbids starting services
inside systemctl start polkit.service
log "polkitd $(inside dpkg-query -W -f '${Version}' polkitd): $(inside systemctl is-active polkit.service)"

prop() { inside systemctl show -p "$1" --value "$unit"; }
# wait_for SECONDS COMMAND...: true as soon as the command is.
wait_for() {
  local limit=$1; shift
  local until=$(( $(date +%s) + limit ))
  while ! "$@"; do [ "$(date +%s)" -lt "$until" ] || return 1; sleep 0.1; done
}
is_active() { [ "$(prop ActiveState)" = active ]; }
http_code() { inside curl -s -o /dev/null -m 15 -w '%{http_code}' "http://127.0.0.1:$1$2" || true; }
search_answers() { [ "$(http_code 8181 "$search_path")" = 200 ]; }
apt() { inside env DEBIAN_FRONTEND=noninteractive apt-get -q -y -o Dpkg::Use-Pty=0 "$@" > "$work/apt.log" 2>&1; }
settings=/var/lib/Quirolex/v8/Quirolex.ini
sha() { inside sha256sum "$settings" | cut -c1-16; }
# svcctl as USER (root when empty), run inside as a unit so that systemd and
# polkit see that user's process; its output is printed indented.
svcctl() {
  local user=$1; shift
  local as=(); [ -n "$user" ] && as=(-p "User=$user")
  local rc=0
  inside systemd-run --wait --pipe --quiet --collect "${as[@]}" /opt/qxtest/svcctl "$@" > "$work/svcctl.out" 2>&1 || rc=$?
  sed 's/^/      /' "$work/svcctl.out"
  return $rc
}

# --- 1. installation on a fresh machine: no main server answers -------------
log "1. apt-get install while no main library server answers"
start=$(date +%s.%N)
apt install /opt/qxtest/quirolex-www.deb || { cat "$work/apt.log"; echo "FAIL: installation"; exit 1; }
took=$(elapsed "$start")
figure "apt-get install took" "$took s"
check "the installation returns within seconds (< 30 s) whatever the main server does" lt "$took" 30
check "system account and group quirolex exist" inside getent passwd quirolex
figure "data tree" "$(inside stat -c '%A %U:%G %n' /var/lib/Quirolex/v8)"
check "the data tree belongs to quirolex, group-writable, setgid" \
  test "$(inside stat -c '%a %U:%G' /var/lib/Quirolex/v8)" = "2775 quirolex:quirolex"
check "unit enabled" test "$(inside systemctl is-enabled "$unit")" = enabled
status_looking() { prop StatusText | grep -q 'Looking for the main library server at 127.0.0.1:16001'; }
check "it says what it waits for (StatusText)" wait_for 15 status_looking
figure "StatusText" "$(prop StatusText)"
figure "ActiveState/SubState, MainPID" "$(prop ActiveState)/$(prop SubState), $(prop MainPID)"
check "not active before READY though its process runs" \
  test "$(prop ActiveState)" = activating -a "$(prop MainPID)" != 0
check "the web port is closed while it searches" test "$(http_code 8181 /)" = 000
check "its log says so too" inside grep -q 'Looking for the main library server at 127.0.0.1:16001' \
  /var/lib/Quirolex/v8/Log/QX8_WWW.log
svcctl "" status QX8_WWWservice || true
check "the settings window reads Starting with the reason" grep -q 'status: Starting - Looking for' "$work/svcctl.out"

# --- 2. the main server comes up --------------------------------------------
log "2. qxsim starts as the main library server on 127.0.0.1:16001"
inside systemd-run --unit=qxsim --quiet /opt/qxtest/qxsim --port 16001 --synthetic 200 --owner "Container School"
sim_up() { [ "$(http_code 16001 /info)" = 200 ]; }
check "qxsim answers" wait_for 15 sim_up
start=$(date +%s.%N)
check "the unit becomes active by itself (its next search pass)" wait_for 100 is_active
figure "active after the main server came up" "$(elapsed "$start") s"
figure "StatusText (sent with READY=1)" "$(prop StatusText)"
check "READY came with the listening port" starts_with "$(prop StatusText)" "Listening on port 8181"
start=$(date +%s.%N)
inside systemctl restart "$unit"    # returns once READY=1 arrived
took=$(elapsed "$start")
figure "systemctl restart until active (READY)" "$took s"
check "Type=notify" test "$(prop Type)" = notify
check "the search page answers inside the container" search_answers
check "the web root got the package's default content" \
  inside cmp /usr/share/quirolex-www/www/css/style.css /var/lib/Quirolex/v8/Server/WWW/css/style.css
echo "  the web root after a fresh install (staff in group quirolex edit it):"
inside ls -l /var/lib/Quirolex/v8/Server/WWW | sed 's/^/      /'
check "nothing in the web root is world-writable" \
  test -z "$(inside find /var/lib/Quirolex/v8/Server/WWW -perm -o+w -not -type l)"
check "the icon is served" \
  test "$(inside curl -s -o /dev/null -w '%{http_code} %{content_type}' http://127.0.0.1:8181/favicon.ico)" = "200 image/x-icon"
inside curl -s -m 15 "http://127.0.0.1:8181$search_path" > "$work/search.html" || true
figure "titles on the search page" "$(grep -o 'href="DETAIL?id=' "$work/search.html" | wc -l)"
check "the search lists titles of the main server" grep -q 'href="DETAIL?id=' "$work/search.html"

# --- 3. identity and sandbox -------------------------------------------------
log "3. identity and sandbox"
pid=$(prop MainPID)
inside grep -E '^(Uid|Gid|CapInh|CapPrm|CapEff|CapBnd|CapAmb|NoNewPrivs)' "/proc/$pid/status" > "$work/proc.txt"
sed 's/^/      /' "$work/proc.txt"
uid=$(inside id -u quirolex)
check "runs as quirolex (uid $uid)" grep -Eq "^Uid:\s+$uid\s+$uid\s+$uid\s+$uid$" "$work/proc.txt"
# The unit grants CAP_NET_BIND_SERVICE for ports below 1024; on port 8181
# the service has dropped it, and only the bounding set still names it.
check "no capabilities held (port 8181)" \
  test "$(grep -Ec '^Cap(Inh|Prm|Eff|Amb):\s+0000000000000000$' "$work/proc.txt")" = 4
check "bounding set: CAP_NET_BIND_SERVICE at most" grep -Eq '^CapBnd:\s+0000000000000(0|4)00$' "$work/proc.txt"
# Every thread gave it up, the clock's too: it was started before the
# settings were read and gives it up at its next second event, so it is
# given a few of them.
for _ in $(seq 30); do
  inside sh -c "grep -h -E '^Cap(Prm|Eff|Amb):' /proc/$pid/task/*/status" > "$work/threads.txt" 2>&1 || true
  grep -Evq ':\s+0000000000000000$' "$work/threads.txt" || break
  sleep 0.1
done
figure "threads checked for capabilities" "$(( $(wc -l < "$work/threads.txt") / 3 ))"
check "no thread holds a capability" \
  bash -c "[ -s '$work/threads.txt' ] && ! grep -Ev ':\s+0000000000000000$' '$work/threads.txt'"
check "no new privileges" grep -Eq '^NoNewPrivs:\s+1$' "$work/proc.txt"
inside systemd-analyze security --no-pager "$unit" > "$work/security.txt" 2>&1 || true
exposure=$(sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\).*/\1/p' "$work/security.txt")
figure "systemd-analyze security" "$(grep 'Overall exposure' "$work/security.txt" | sed 's/^→ //')"
check "exposure <= 2.0 (with CAP_NET_BIND_SERVICE)" le "${exposure:-99}" 2.0
# The same unit without the capability, for comparison.
inside sh -c "sed '/^\(CapabilityBoundingSet\|AmbientCapabilities\)=/s/=.*/=/' \
  /lib/systemd/system/$unit > /run/nocap-$unit && systemd-analyze security --offline=true --no-pager /run/nocap-$unit" \
  > "$work/security-nocap.txt" 2>&1 || true
exposure_nocap=$(sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\).*/\1/p' "$work/security-nocap.txt")
figure "systemd-analyze security without the capability (offline)" "${exposure_nocap:-?}"
check "exposure <= 1.5 (without the capability)" le "${exposure_nocap:-99}" 1.5

# --- 4. crash, and a stop while the main server stalls -----------------------
log "4. SIGSEGV"
restarts=$(prop NRestarts); pid=$(prop MainPID)
start=$(date +%s.%N)
inside kill -SEGV "$pid"
back() { [ "$(prop ActiveState)" = active ] && [ "$(prop MainPID)" != "$pid" ] && [ "$(prop MainPID)" != 0 ]; }
check "restarted after SIGSEGV" wait_for 30 back
figure "active again after SIGSEGV" "$(elapsed "$start") s (RestartSec=$(prop RestartUSec))"
figure "NRestarts" "$restarts -> $(prop NRestarts)"
check "NRestarts grew" test "$(prop NRestarts)" -gt "$restarts"
check "the search page answers again" search_answers

log "4b. the restart delay, as the settings window sees it"
inside mkdir -p "/run/systemd/system/$unit.d"
printf '[Service]\nRestartSec=6\n' | inside sh -c "cat > /run/systemd/system/$unit.d/test-delay.conf"
inside systemctl daemon-reload
pid=$(prop MainPID)
inside kill -SEGV "$pid"
in_delay() { [ "$(prop SubState)" = auto-restart ]; }
check "systemd waits to restart it" wait_for 5 in_delay
svcctl "" status QX8_WWWservice || true
check "status during the delay is not Starting" grep -q '^status: Stopped - no process; systemd starts it again' "$work/svcctl.out"
figure "StatusText kept from the ended process" "$(prop StatusText)"
svcctl "" stop QX8_WWWservice || true
check "a stop cancels the pending restart" grep -q '^stop: ok' "$work/svcctl.out"
sleep 7
check "and it stays stopped past the delay" test "$(prop ActiveState)" = inactive
inside rm -r "/run/systemd/system/$unit.d"
inside systemctl daemon-reload
inside systemctl start "$unit"

log "4c. systemctl stop while a page waits on a stalled main server"
inside curl -s -o /dev/null "http://127.0.0.1:16001/_sim/fault?mode=stall"
inside curl -s -o /dev/null -m 60 "http://127.0.0.1:8181$search_path" & stall_client=$!
sleep 0.5
start=$(date +%s.%N)
inside systemctl stop "$unit"
took=$(elapsed "$start")
figure "systemctl stop during the stall" "$took s (Result=$(prop Result))"
# The page's own limit (10 s by default) would end the wait too: the stop
# must end it well before.
check "the stop ends the stalled page's wait (< 5 s, its limit being 10 s)" lt "$took" 5
kill "$stall_client" 2>/dev/null || true; wait "$stall_client" 2>/dev/null || true; stall_client=
inside curl -s -o /dev/null "http://127.0.0.1:16001/_sim/clear"
inside systemctl start "$unit"

# --- 5. the settings window's service control (sd-bus backend) -------------
log "5. service control through kxServiceManager's systemd backend"
inside useradd --no-create-home --shell /usr/sbin/nologin --groups quirolex qxstaff
inside useradd --no-create-home --shell /usr/sbin/nologin qxoutsider
echo "    as root:"
svcctl "" status QX8_WWWservice || true
check "reads Running" grep -q '^status: Running' "$work/svcctl.out"
svcctl "" stop QX8_WWWservice || true
check "stops it" test "$(prop ActiveState)" = inactive
svcctl "" start QX8_WWWservice || true
check "starts it" is_active
pid=$(prop MainPID)
svcctl "" restart QX8_WWWservice || true
check "restarts it (a new process)" test "$(prop MainPID)" != "$pid" -a "$(prop ActiveState)" = active
svcctl "" status NOSUCHservice || true
check "a unit that is not there: Not Installed, with the reason" \
  grep -q '^status: Not Installed - Unit NOSUCHservice.service not found' "$work/svcctl.out"
echo "    as qxstaff (group quirolex):"
pid=$(prop MainPID)
check "may restart it (polkit rule)" svcctl qxstaff restart QX8_WWWservice
check "a new process runs" test "$(prop MainPID)" != "$pid" -a "$(prop ActiveState)" = active
echo "    as qxoutsider (not in the group):"
pid=$(prop MainPID)
check "may read its state" svcctl qxoutsider status QX8_WWWservice
check "may not restart it" not svcctl qxoutsider restart QX8_WWWservice
check "the refusal names the user and why" grep -q 'user qxoutsider may not control QX8_WWWservice.service' "$work/svcctl.out"
check "the service went on running" test "$(prop MainPID)" = "$pid" -a "$(prop ActiveState)" = active

# --- 6. upgrade, removal, purge ---------------------------------------------
log "6. upgrade to a higher version"
inside sh -c "printf '[QX8_WWWservice]\r\nMaxResults=25\r\n' >> $settings"
inside systemctl restart "$unit"
before=$(sha)
version=$(inside dpkg-query -W -f '${Version}' quirolex-www)
inside dpkg-deb -R /opt/qxtest/quirolex-www.deb /tmp/up
inside sed -i "s/^Version: .*/Version: ${version}+up1/" /tmp/up/DEBIAN/control
inside dpkg-deb -b /tmp/up /opt/qxtest/quirolex-www-up.deb > /dev/null
pid=$(prop MainPID)
start=$(date +%s.%N)
apt install /opt/qxtest/quirolex-www-up.deb || { cat "$work/apt.log"; fails=$((fails + 1)); }
figure "apt-get install of the upgrade took" "$(elapsed "$start") s"
figure "version" "$version -> $(inside dpkg-query -W -f '${Version}' quirolex-www)"
restarted() { [ "$(prop MainPID)" != "$pid" ] && is_active; }
check "the upgrade restarts the service" wait_for 30 restarted
figure "settings checksum before / after" "$before / $(sha)"
check "the settings file is kept byte for byte" test "$before" = "$(sha)"

log "6b. apt-get remove"
start=$(date +%s.%N)
apt remove quirolex-www || { cat "$work/apt.log"; fails=$((fails + 1)); }
figure "apt-get remove took" "$(elapsed "$start") s"
check "the service is stopped" not inside pgrep -u quirolex QX8_WWW
check "its unit is gone" test "$(prop LoadState)" = not-found
check "the settings stay, byte for byte" test "$before" = "$(sha)"
log "6c. apt-get purge"
apt purge quirolex-www || { cat "$work/apt.log"; fails=$((fails + 1)); }
check "purge removes the data tree" not inside test -e /var/lib/Quirolex/v8
figure "account after purge" "$(inside getent passwd quirolex || echo none) (kept on purge)"

# --- 7. a build from source: --install and --uninstall -----------------------
log "7. QX8_WWW --install and --uninstall of the build, as root"
inside /usr/local/sbin/QX8_WWW --install | sed 's/^/      /'
inside systemctl daemon-reload
inside systemctl enable --now "$unit" 2>&1 | sed 's/^/      /'
check "the installed unit runs" is_active
owner() { inside stat -c '%U:%G %a' "$1"; }
base=/var/lib/Quirolex/v8
figure "settings / log / web root" "$(owner $settings) / $(owner $base/Log/QX8_WWW.log) / $(owner $base/Server/WWW)"
log_lines() { inside cat $base/Log/QX8_WWW.log | wc -l; }
lines=$(log_lines); first=$(inside head -1 $base/Log/QX8_WWW.log)
inside /usr/local/sbin/QX8_WWW --install | sed 's/^/      /'
inside systemctl daemon-reload
check "a second --install beside the running service keeps its log" \
  test "$(inside head -1 $base/Log/QX8_WWW.log)" = "$first" -a "$(log_lines)" -gt "$lines"
figure "log lines before / after --install" "$lines / $(log_lines)"
check "settings file: quirolex's, group-writable" test "$(owner $settings)" = "quirolex:quirolex 664"
check "log: still quirolex's" starts_with "$(owner $base/Log/QX8_WWW.log)" "quirolex:quirolex "
inside systemctl restart "$unit"
check "the service still writes its log after a restart" inside grep -q 'HTTP Active on port' $base/Log/QX8_WWW.log
inside /usr/local/sbin/QX8_WWW --uninstall 2>&1 | sed 's/^/      /'
check "--uninstall stopped it" not inside pgrep -u quirolex QX8_WWW
check "--uninstall disabled it (no link left)" not inside test -e "/etc/systemd/system/multi-user.target.wants/$unit"
check "--uninstall removed the unit and systemd forgot it" test "$(prop LoadState)" = not-found

log "done: $fails check(s) failed"
[ "$fails" -eq 0 ]
