#!/usr/bin/env bash
# Runs the browser tests: installs playwright-core, axe-core and html-validate
# from the lockfile when they are not there yet or the lockfile changed since,
# then drives Debian's Chromium against BIN_DIR's QX8_WWW and qxsim.
# Usage: run.sh BIN_DIR OUT_DIR [TEST_SCRIPT] (default catalogue.test.mjs)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=${1:?BIN_DIR}
out=${2:?OUT_DIR}
installed=$here/node_modules/.package-lock.json
if [ ! -f "$installed" ] || [ "$here/package-lock.json" -nt "$installed" ]; then
  (cd "$here" && npm ci --no-audit --no-fund --loglevel=error)
fi
exec node "$here/${3:-catalogue.test.mjs}" "$bin" "$out"
