#!/bin/bash
# Does a replay keep the pace on a busy machine? velmora-replay-watch plays
# the committed stage-20 replay (29.2 s) on SDL's offscreen driver while two
# busy loops hold both processors, RUNS times, and says how long its passes
# took on the wall clock; 1% over is the most the schedule should lose.
# Extra programs given join every run (another build, to compare).
#   bash bench/sdl/replay_pace.sh [BUILD_DIR] [RUNS] [OTHER_REPLAY_WATCH...]
set -uo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
BUILD=$(cd "${1:-$ROOT/build}" && pwd)
RUNS=${2:-3}
PROGRAMS=("$BUILD/tools/replay/velmora-replay-watch" "${@:3}")
BUSY=()
trap 'for pid in "${BUSY[@]}"; do kill "$pid" 2>/dev/null; done' EXIT
for _ in 1 2; do
  ( while :; do :; done ) &
  BUSY+=($!)
done
export SDL_VIDEODRIVER=offscreen SDL_RENDER_DRIVER=software
for run in $(seq "$RUNS"); do
  for program in "${PROGRAMS[@]}"; do
    err=$(mktemp)
    # The tool shows the end until its window closes: stop it once it has said its line.
    ( cd "$ROOT/assets" && exec "$program" "$ROOT/replays/stage20.vrp" ) >/dev/null 2>"$err" &
    pid=$!
    for _ in $(seq 1200); do
      grep -q "passes in" "$err" && break
      sleep 0.1
    done
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    echo "run $run $program: $(grep -o '[0-9]* passes in .*' "$err" || echo 'no timing line')"
    rm -f "$err"
  done
done
