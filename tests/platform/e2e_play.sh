#!/bin/bash
# Playing stage 1 in a real window: Enter on the title, then Right held with a
# jump key up to the wall of the second step, then Right with the other jump
# key over it, and the map scrolls. The keys are typed pass for pass under the
# lockstep clock; at each pause the window must show exactly the frame of the
# headless game holding the same keys.
VELMORA=$1 FRAMES=$2 XCLOSE=$3 ASSETS=$4 LOCKSTEP=$5 KEY_PLAYER=$6
. "$(dirname "$0")/e2e_lib.sh"

# At each pause the passes run on with no keys until the picture stands
# still: the character on the ground, nothing of stage 1 moving.
cat >"$WORK/route" <<ROUTE
1 Return
wait $WORK/on-stage
60 Right Up
30 -
1 Right
wait $WORK/at-wall
90 Right space
wait $WORK/over-step
ROUTE
SETTLE="-*90"

# The player's position after a script, from the headless game.
position() {
  out=$(cd "$WORK" && "$FRAMES" trace "$1" 1) || fail "velmora_frames trace failed: $out"
  X=$(sed -n 's/.*playerX=\([-0-9]*\).*/\1/p' <<<"$out")
  SCROLL=$(sed -n 's/.*scrollX=\([-0-9]*\).*/\1/p' <<<"$out")
}

# reach NAME SCRIPT WHAT: the route has reached "wait NAME" after SCRIPT.
reach() {
  wait_for_player "waiting $WORK/$1"
  SCRIPT_SO_FAR="$SCRIPT_SO_FAR,$2"
  expect_frame "$SCRIPT_SO_FAR,$SETTLE" "$3"
}

open_title "$WORK/route"
go_on start
reach on-stage "Return*1" "Enter starts stage 1"
go_on on-stage

# Right and a jump key: the character walks and jumps right, up to the wall
# of the second step; a one-pass tap of Right at the wall shows the first
# walking picture.
reach at-wall "$SETTLE,Right+Up*60,-*30,Right*1" "standing at the wall of the second step"
position "$SCRIPT_SO_FAR,$SETTLE"
[ "$X" -gt 80 ] || fail "the route has not moved the character right (x $X)"
[ "$SCROLL" -eq 0 ] || fail "the map scrolled too early ($SCROLL)"
echo "ok: the character moved right to x $X"
go_on at-wall

# Right with the other jump key: over the step, and the map scrolls.
reach over-step "$SETTLE,Right+space*90" "over the step, the map scrolled"
position "$SCRIPT_SO_FAR,$SETTLE"
[ "$SCROLL" -lt 0 ] || fail "the map has not scrolled (scroll $SCROLL)"
[ "$X" -eq 320 ] || fail "the character does not stay at the scroll line (x $X)"
echo "ok: the map scrolled by $SCROLL with the character at x $X"
go_on over-step
wait_for_player done

close_and_expect_success
