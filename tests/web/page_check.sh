#!/bin/bash
# The page in headless Chromium against the desktop game's frames.
# Usage: page_check.sh WEB_BUILD_DIR VELMORA_FRAMES ASSETS_DIR
# Reference frames come from velmora_frames (SDL's software renderer,
# offscreen); puppeteer-core is installed by tools/web.sh test-deps.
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
refs=$(mktemp -d /tmp/velmora-web-refs-XXXXXX)
trap 'rm -rf "$refs"' EXIT
cd "$assets" || exit 1
# The title after half a second; stage 1 two seconds after Enter, the player standing.
"$frames" write "-*30" "$refs/title.ppm" || exit 1
"$frames" write "-*30,Return*1,-*120" "$refs/stage1.ppm" || exit 1
node "$here/page_check.mjs" "$web/page" "$refs" "$modules"
