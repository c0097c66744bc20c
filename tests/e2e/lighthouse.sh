#!/usr/bin/env bash
# Lighthouse 12.2.3 (pinned in lighthouse/package-lock.json, installed there
# on first use and when the lockfile changes) over the demo's front, search
# and detail pages in Debian's Chromium (CHROME_PATH, default
# /usr/bin/chromium), desktop preset, all on loopback: prints the
# accessibility, best-practices and SEO scores and saves the reports. Slow
# (half a minute or more), so not part of the test suite.
# Usage: tests/e2e/lighthouse.sh [BIN_DIR [OUT_DIR]]   (build/bin, build/lighthouse)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
bin=$(realpath "${1:-$root/build/bin}")
out=$(realpath -m "${2:-$root/build/lighthouse}")
installed=$here/lighthouse/node_modules/.package-lock.json
if [ ! -f "$installed" ] || [ "$here/lighthouse/package-lock.json" -nt "$installed" ]; then
  (cd "$here/lighthouse" && npm ci --no-audit --no-fund --loglevel=error)
fi
export CHROME_PATH=${CHROME_PATH:-/usr/bin/chromium}
exec node "$here/lighthouse/run.mjs" "$bin" "$out"
