#!/bin/bash
# The page's board: the built page served by a real velmora-board on
# loopback (its own database in a scratch folder), checked in Chromium.
# Usage: board_check.sh WEB_BUILD_DIR VELMORA_BOARD REPLAY_DIR
set -uo pipefail
web=$1
board=$2
replays=$3
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
modules="$web/npm/node_modules"
if [ ! -f "$web/page/velmora.wasm" ] || [ ! -d "$modules/puppeteer-core" ]; then
  echo "no browser build or no puppeteer-core at $web: run bash tools/web.sh build and bash tools/web.sh test-deps"
  exit 77
fi
scratch=$(mktemp -d /tmp/velmora-board-page-XXXXXX)
pid=
cleanup() {
  [ -n "$pid" ] && { kill -CONT "$pid" 2>/dev/null; kill -TERM "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; }
  rm -rf "$scratch"
}
trap cleanup EXIT
"$board" --db "$scratch/board.sqlite" --listen 127.0.0.1:0 --page "$web/page" \
  --token-rate 0 --address-rate 0 2>"$scratch/log" &
pid=$!
url=
for _ in $(seq 1 200); do
  url=$(grep -o 'listening on http://127\.0\.0\.1:[0-9]*' "$scratch/log" | head -1 | sed 's/listening on //')
  [ -n "$url" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.05
done
if [ -z "$url" ]; then
  echo "velmora-board did not start:"
  cat "$scratch/log"
  exit 1
fi
node "$here/board_check.mjs" "$url" "$pid" "$modules" "$replays"
status=$?
[ $status -ne 0 ] && tail -20 "$scratch/log"
exit $status
