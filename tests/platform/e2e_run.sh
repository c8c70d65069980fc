#!/bin/bash
# A speed run in a real window: speed-run mode and stage 02 chosen on the
# title, the stage started; Esc gives up and shows the game-over picture, R
# restarts, F2 returns to the title showing stage 02. Each frame is matched
# pixel for pixel with the headless game given the same keys. At the close the
# last finished run (the restarted one, left with F2) is kept as
# records/last.vrp, and velmora-replay replays it to the same state.
VELMORA=$1 FRAMES=$2 XCLOSE=$3 ASSETS=$4 REPLAY=$5
. "$(dirname "$0")/e2e_lib.sh"

open_title
step Down "Down moves the cursor to the mode line"
step Right "Right switches to speed-run mode"
step Up "Up moves the cursor back to the stage line"
step Right "Right shows stage 02"
step Return "Enter starts stage 02 in speed-run mode with its time" 120
step Escape "Esc gives up: the game-over picture" 30
step r "R restarts the stage" 120
step F2 "F2 returns to the title showing stage 02" 5
[ -e "$WORK/save.dat" ] && fail "a give-up wrote a best time"
close_and_expect_success
[ -e "$WORK/records/stage02.vrp" ] && fail "a run without a best time was kept as a stage record"
[ -f "$WORK/records/last.vrp" ] || fail "no records/last.vrp after the window was closed"
grep -qx "entry retry" "$WORK/records/last.vrp" || fail "the last run is not the restarted one: $(cat "$WORK/records/last.vrp")"
checked=$("$REPLAY" "$WORK/records/last.vrp") || fail "velmora-replay rejects records/last.vrp: $checked"
echo "ok: records/last.vrp replays: $checked"
