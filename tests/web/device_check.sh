#!/bin/bash
# The page offline, updated, with gamepads and on touch screens, in headless
# Chromium. Usage: device_check.sh WEB_BUILD_DIR
set -uo pipefail
web=$1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
modules="$web/npm/node_modules"
if [ ! -f "$web/page/velmora.wasm" ] || [ ! -f "$web/page/sw.js" ] || [ ! -d "$modules/puppeteer-core" ]; then
  echo "no browser build or no puppeteer-core at $web: run bash tools/web.sh build and bash tools/web.sh test-deps"
  exit 77
fi
node "$here/device_check.mjs" "$web/page" "$modules"
