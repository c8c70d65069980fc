#!/bin/bash
# Taps in a real window: keys pressed and let go between two passes, as
# `xdotool key` and remote desktops send them. Return tapped on the title
# starts stage 1, Escape tapped gives the run up, and r tapped after that
# death retries. Each tap lands between two exact passes under the lockstep
# clock; at each pause the window must show the frame of the headless game
# holding that key for one pass.
VELMORA=$1 FRAMES=$2 XCLOSE=$3 ASSETS=$4 LOCKSTEP=$5 KEY_PLAYER=$6
. "$(dirname "$0")/e2e_lib.sh"

cat >"$WORK/route" <<ROUTE
1 ^Return
wait $WORK/on-stage
1 ^Escape
wait $WORK/dead
1 ^r
wait $WORK/retried
ROUTE
# At each pause the passes run on with no keys until the picture stands still.
SETTLE="-*90"

# reach NAME SCRIPT WHAT: the route has reached "wait NAME" after SCRIPT.
reach() {
  wait_for_player "waiting $WORK/$1"
  SCRIPT_SO_FAR="$SCRIPT_SO_FAR,$2"
  expect_frame "$SCRIPT_SO_FAR,$SETTLE" "$3"
}

open_title "$WORK/route"
go_on start
reach on-stage "Return*1" "a tap of Return on the title starts stage 1"
go_on on-stage
reach dead "$SETTLE,Escape*1" "a tap of Escape gives the run up"
go_on dead
reach retried "$SETTLE,r*1" "a tap of r after the death retries"
go_on retried
wait_for_player done

close_and_expect_success
