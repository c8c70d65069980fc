#!/bin/bash
# The in-game clock against the wall clock while two busy loops occupy the
# processors: the real game in its own Xvfb, stage 1 in speed-run mode, the
# clock started with a jump; two screenshots 20 s apart are matched with the
# headless game to find which pass each shows. The clock counts passes, so it
# is right only if the game keeps 60 passes per wall-clock second.
#   bash bench/sdl/clock_under_load.sh [BUILD_DIR] [SECONDS]
# Needs the targets velmora, velmora_frames and velmora_x_close built.
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
BUILD=${1:-$ROOT/build}
SECONDS_APART=${2:-20}
VELMORA=$BUILD/velmora FRAMES=$BUILD/tests/platform/velmora_frames
XCLOSE=$BUILD/tests/platform/velmora_x_close ASSETS=$ROOT/assets
. "$ROOT/tests/platform/e2e_lib.sh"

BUSY=()
stop_load() {
  for pid in "${BUSY[@]}"; do kill "$pid" 2>/dev/null; done
  BUSY=()
}
trap 'stop_load; cleanup' EXIT

open_title
step Down "Down moves the cursor to the mode line"
step Right "Right switches to speed-run mode"
step Up "Up moves the cursor back to the stage line"
step Return "Enter starts stage 1 in speed-run mode" 120

for _ in 1 2; do
  ( while :; do :; done ) &
  BUSY+=($!)
done
echo "two busy loops: ${BUSY[*]}"

press z  # the clock starts with the jump; the character lands where it stood
sleep 2

# Screenshot at the middle of the interval xwd takes.
timed_shot() {
  local before after
  before=$(date +%s.%N)
  shot
  after=$(date +%s.%N)
  cp "$WORK/shot.xwd" "$WORK/$1.xwd"
  awk -v a="$before" -v b="$after" 'BEGIN { printf "%.6f", (a + b) / 2 }'
}
# The pass (counted from the jump) a screenshot shows.
pass_of() {
  local out
  out=$(cd "$WORK" && "$FRAMES" find "$SCRIPT_SO_FAR,z*1" - "$2" "$WORK/$1.xwd") ||
    fail "the window shows no frame of the running clock ($out)"
  sed -n 's/.*passes=\([0-9]*\).*/\1/p' <<<"$out"
}

t0=$(timed_shot first)
sleep "$SECONDS_APART"
t1=$(timed_shot second)
stop_load
p0=$(pass_of first 600)
p1=$(pass_of second $((p0 + SECONDS_APART * 66 + 60)))
[ -n "$p0" ] && [ -n "$p1" ] || fail "no pass found for a screenshot"
# Within 1%: the clock shows tenths, so each reading is good to 0.1 s.
awk -v t0="$t0" -v t1="$t1" -v p0="$p0" -v p1="$p1" 'BEGIN {
  wall = t1 - t0; clock = (p1 - p0) / 60; ratio = clock / wall
  printf "wall %.3f s, in-game clock %.3f s (passes %d to %d): %.4f of real time\n", wall, clock, p0, p1, ratio
  exit !(ratio >= 0.99 && ratio <= 1.01)
}' || fail "the clock is off by more than 1%"
echo "ok: the clock keeps time under load"
close_and_expect_success
