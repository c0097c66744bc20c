#!/usr/bin/env bash
# Runs the browser tests: installs playwright-core from the lockfile when it
# is not there yet, then drives Debian's Chromium against BIN_DIR's QX8_WWW
# and qxsim. Usage: run.sh BIN_DIR OUT_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=${1:?BIN_DIR}
out=${2:?OUT_DIR}
if [ ! -d "$here/node_modules/playwright-core" ]; then
  (cd "$here" && npm ci --no-audit --no-fund --loglevel=error)
fi
exec node "$here/catalogue.test.mjs" "$bin" "$out"
