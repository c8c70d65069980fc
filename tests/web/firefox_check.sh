#!/bin/bash
# The page in headless Firefox against the desktop game's title frame, and offline.
# Usage: firefox_check.sh WEB_BUILD_DIR VELMORA_FRAMES ASSETS_DIR
set -uo pipefail
web=$1
frames=$2
assets=$3
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
modules="$web/npm/node_modules"
if [ ! -f "$web/page/velmora.wasm" ] || [ ! -d "$modules/puppeteer-core" ]; then
  echo "no browser build or no puppeteer-core at $web: run bash tools/web.sh build and bash tools/web.sh test-deps"
  exit 77
fi
refs=$(mktemp -d /tmp/velmora-firefox-refs-XXXXXX)
trap 'rm -rf "$refs"' EXIT
cd "$assets" || exit 1
"$frames" write "-*30" "$refs/title.ppm" || exit 1
node "$here/firefox_check.mjs" "$web/page" "$refs" "$modules"
