#!/bin/bash
# Playing stage 1 in a real window: Enter on the title, then Right held with a
# jump key; screenshots show the character moving right, then, after a second
# jump, the map scrolled. Each frame is matched pixel for pixel with the
# headless game holding the same keys.
VELMORA=$1 FRAMES=$2 XCLOSE=$3 ASSETS=$4
. "$(dirname "$0")/e2e_lib.sh"

open_title
step Return "Enter starts stage 1" 120

# Right and a jump key held: the character walks and jumps right, up to the
# wall of the second step.
xdotool keydown Right Up
sleep 0.35
find_pass "$SCRIPT_SO_FAR" "Right+Up" "walking right"
[ "$FOUND_X" -gt 80 ] || fail "the character has not moved right (x $FOUND_X)"
[ "$FOUND_SCROLL" -eq 0 ] || fail "the map scrolled too early ($FOUND_SCROLL)"
echo "ok: the character moved right to x $FOUND_X"
sleep 1.2
xdotool keyup Right Up
# Against the wall the walking picture still alternates every 10 passes of
# holding, so the picture left at the release depends on how long X held the
# keys. A short tap of Right (about 5 passes, well under 10) picks the first
# walking picture whatever the timing, and the wall keeps the character where
# it is.
xdotool keydown Right
sleep 0.08
xdotool keyup Right
sleep 0.1
SCRIPT_SO_FAR="$SCRIPT_SO_FAR,Right+Up*60,-*30,Right*1,-*30"
expect_frame "$SCRIPT_SO_FAR" "standing at the wall of the second step"

# Right with the other jump key: over the step, and the map scrolls.
xdotool keydown Right space
sleep 1.5
find_pass "$SCRIPT_SO_FAR" "Right+space" "jumping on"
xdotool keyup Right space
[ "$FOUND_SCROLL" -lt 0 ] || fail "the map has not scrolled (scroll $FOUND_SCROLL)"
[ "$FOUND_X" -eq 320 ] || fail "the character does not stay at the scroll line (x $FOUND_X)"
echo "ok: the map scrolled by $FOUND_SCROLL with the character at x $FOUND_X"

close_and_expect_success
