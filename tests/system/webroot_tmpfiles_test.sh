#!/usr/bin/env bash
# The package's data tree as systemd-tmpfiles makes it, in a throwaway root:
# the web root gets the default content once, editable by group quirolex
# (folders 2775, files 0664, nothing writable by others), and a second run
# (each boot) keeps what staff changed while giving narrower or wider
# modes back their group-editable, never world-writable form.
#   webroot_tmpfiles_test.sh TMPFILES_CONF WWW_DIR
# Exits 77 (skipped) without systemd-tmpfiles or root (it sets owners).
set -euo pipefail
conf=$1 www=$2
command -v systemd-tmpfiles >/dev/null || { echo "skipped: no systemd-tmpfiles"; exit 77; }
[ "$(id -u)" -eq 0 ] || { echo "skipped: needs root to set owners"; exit 77; }
root=$(mktemp -d "${TMPDIR:-/tmp}/qx-tmpfiles-XXXXXX")
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/etc" "$root/usr/lib/tmpfiles.d" "$root/usr/share/quirolex-www"
printf 'root:x:0:0::/root:/bin/sh\nquirolex:x:990:990::/:/usr/sbin/nologin\n' > "$root/etc/passwd"
printf 'root:x:0:\nquirolex:x:990:\n' > "$root/etc/group"
cp -R "$www" "$root/usr/share/quirolex-www/www"
chmod -R u=rwX,go=rX "$root/usr/share/quirolex-www"   # as the package installs it
cp "$conf" "$root/usr/lib/tmpfiles.d/quirolex-www.conf"
web=$root/var/lib/Quirolex/v8/Server/WWW
fails=0
check() { local what=$1; shift; if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; fails=$((fails + 1)); fi; }
# Modes and groups below the web root that are not as staff need them.
wrong() {
  find "$web" \( -type d \! -perm 2775 -o -type f \! -perm 0664 -o \! -group 990 -o -perm -o+w \) \
    -printf '%m %g %p\n'
}

systemd-tmpfiles --root="$root" --create quirolex-www.conf
ls -lR "$web" | sed 's/^/      /'
check "the default content is copied" cmp "$www/css/style.css" "$web/css/style.css"
check "the icon is there" test -s "$web/favicon.ico"
check "folders 2775, files 0664, group quirolex" test -z "$(wrong)"

echo 'body { color: #17324d }' > "$web/css/style.css"   # staff brand it
chmod 0600 "$web/css/style.css"
touch "$web/notice.html" && chmod 0666 "$web/notice.html"
rm "$web/logo.jpg"                                      # and drop the logo
systemd-tmpfiles --root="$root" --create quirolex-www.conf
check "staff's style sheet is kept" grep -q '#17324d' "$web/css/style.css"
check "a removed file stays removed" test ! -e "$web/logo.jpg"
check "modes set again, none world-writable" test -z "$(wrong)"
[ "$fails" -eq 0 ]
