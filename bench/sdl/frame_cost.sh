#!/bin/bash
# Runs velmora_frame_cost_bench in a window of its own Xvfb (no GPU: OpenGL is
# Mesa's software rasteriser, as on the machines this was measured on).
#   [VELMORA_FRAME_COST_ROUNDS=N] bash bench/sdl/frame_cost.sh [BUILD_DIR] [benchmark flags...]
# e.g. bash bench/sdl/frame_cost.sh build --benchmark_filter='Stage20'
# Each scene and the bare loop are measured in N rounds (default 5), in
# alternating order; ratio_to_bare is the median of the rounds' ratios.
set -u
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
BUILD=${1:-$ROOT/build}
shift || true
BENCH=$BUILD/bench/sdl/velmora_frame_cost_bench
[ -x "$BENCH" ] || { echo "build velmora_frame_cost_bench first (cmake --build $BUILD --target velmora_frame_cost_bench)" >&2; exit 2; }
WORK=$(mktemp -d /tmp/velmora-frame-cost-XXXXXX)
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp -noreset 3>"$WORK/display" 2>"$WORK/xvfb.err" &
XVFB_PID=$!
trap 'kill "$XVFB_PID" 2>/dev/null; wait "$XVFB_PID" 2>/dev/null; rm -rf "$WORK"' EXIT
for _ in $(seq 100); do
  [ -s "$WORK/display" ] && break
  sleep 0.1
done
[ -s "$WORK/display" ] || { echo "Xvfb did not start: $(cat "$WORK/xvfb.err")" >&2; exit 1; }
DISPLAY=":$(head -n1 "$WORK/display")" VELMORA_X_PID=$XVFB_PID ${VELMORA_BENCH_WRAPPER:-} "$BENCH" "$@"
