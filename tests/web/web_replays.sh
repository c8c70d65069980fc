#!/bin/bash
# The committed replays under Node on the WebAssembly build: each must end as
# its header says (outcome, passes, state hash), as on the native build, and
# a replay whose header is wrong must fail there too.
# Usage: web_replays.sh WEB_BUILD_DIR REPO
set -uo pipefail
web=$1
repo=$2
replay="$web/tools/web/velmora-replay.js"
if [ ! -f "$replay" ]; then
  echo "no browser build at $web: run bash tools/web.sh build (tools/test.sh does)"
  exit 77
fi
node "$replay" "$repo"/replays/stage*.vrp || exit 1
[ "$(ls "$repo"/replays/stage*.vrp | wc -l)" -eq 20 ] || { echo "expected twenty replays"; exit 1; }
if node "$replay" "$repo/tests/replays/mismatch.vrp"; then
  echo "FAIL: a replay with a wrong header passed on the WebAssembly build"
  exit 1
fi
echo "web replays: all twenty match; the wrong header was caught"
