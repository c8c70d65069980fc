#!/bin/bash
# Side-by-side CPU of the page and the desktop game on the stage-20 replay
# (see stage20_cpu.mjs). Builds what it needs: the Release game in build/,
# the page in build-web/.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
bash "$root/tools/web.sh" build >/dev/null
bash "$root/tools/web.sh" test-deps
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build" -j "$(nproc)" --target velmora-replay-watch >/dev/null
node "$root/bench/web/stage20_cpu.mjs" "$root/build-web/page" "$root/build/tools/replay/velmora-replay-watch" \
  "$root" "$root/build-web/npm/node_modules"
