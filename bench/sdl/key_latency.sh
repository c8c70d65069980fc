#!/bin/bash
# Key to pixel, start to first frame and resident memory of the game against
# a bare SDL loop, in one Xvfb, idle and then with two busy loops (see
# key_latency.cpp). The game starts on its default renderer choice.
#   bash bench/sdl/key_latency.sh [BUILD_DIR] [ROUNDS] [SAMPLES] [NAME=game:PROGRAM...]
# Extra targets (another build of the game, say) join every round.
# Needs the targets velmora, velmora_bare_loop and velmora_key_latency built.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
BUILD=$(cd "${1:-$ROOT/build}" && pwd)
ROUNDS=${2:-5}
SAMPLES=${3:-40}
EXTRA=("${@:4}")
WORK=$(mktemp -d /tmp/velmora-latency-XXXXXX)
XVFB_PID=
BUSY=()
cleanup() {
  for pid in "${BUSY[@]}" $XVFB_PID; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp -br 3>"$WORK/display" 2>"$WORK/xvfb.err" &
XVFB_PID=$!
for _ in $(seq 100); do [ -s "$WORK/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$WORK/display")"
unset SDL_VIDEODRIVER SDL_RENDER_DRIVER SDL_FRAMEBUFFER_ACCELERATION
ln -s "$ROOT/assets/画像" "$WORK/画像"
cd "$WORK"

run() {
  "$BUILD/bench/sdl/velmora_key_latency" "$ROUNDS" "$SAMPLES" "${EXTRA[@]}" game=game:"$BUILD/velmora" \
    bare=bare:"$BUILD/bench/sdl/velmora_bare_loop"
}
echo "idle, $ROUNDS rounds of $SAMPLES presses:"
run
for _ in 1 2; do
  ( while :; do :; done ) &
  BUSY+=($!)
done
echo "two busy loops, $ROUNDS rounds of $SAMPLES presses:"
run
