#!/bin/bash
# The title menu in a real window: Down, Right, Up, Right, Left, Enter typed
# with xdotool, each change checked on screen; out of focus the game waits;
# closed by the window manager's message, exit status 0.
VELMORA=$1 FRAMES=$2 XCLOSE=$3 ASSETS=$4
. "$(dirname "$0")/e2e_lib.sh"

open_title
step Down "Down moves the cursor to the mode line"

# Out of focus the game blocks: it uses no processor time at all.
unfocus
sleep 0.5
before=$(cpu_ticks)
sleep 1.5
after=$(cpu_ticks)
[ $((after - before)) -le 2 ] || fail "the game kept running out of focus ($((after - before)) ticks)"
echo "ok: out of focus the game waits ($((after - before)) ticks in 1.5 s)"
focus
step Right "Right switches to speed-run mode"
step Up "Up moves the cursor back to the stage line"
step Right "Right shows stage 02"
step Left "Left shows stage 01 again"
step Left "Left wraps to stage 20"
step Return "Enter starts stage 20" 120

close_and_expect_success
