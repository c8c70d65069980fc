#!/bin/bash
# A window made huge from outside (32767 x 32767, the largest X allows): the
# game sizes it back to what it draws into and runs on, showing its frame;
# closing it still ends the game with status 0.
VELMORA=$1 FRAMES=$2 XCLOSE=$3 ASSETS=$4
. "$(dirname "$0")/e2e_lib.sh"

open_title
xdotool windowsize "$WID" 32767 32767 || fail "xdotool cannot resize the window"
for _ in $(seq 40); do
  kill -0 "$GAME_PID" 2>/dev/null || fail "the game ended after the window was made 32767 x 32767"
  window_geometry
  [ "$WIN_W" -le 8192 ] && [ "$WIN_H" -le 8192 ] && break
  sleep 0.25
done
[ "$WIN_W" -le 8192 ] && [ "$WIN_H" -le 8192 ] || fail "the window stays ${WIN_W}x$WIN_H"
echo "ok: the window is sized back to ${WIN_W}x$WIN_H"
# Back to the game's size: the same frame as before, pixel for pixel.
xdotool windowsize "$WID" 640 480 || fail "xdotool cannot resize the window"
expect_geometry '*' '*' 640 480 "back to 640 x 480"
expect_frame "$SCRIPT_SO_FAR" "the title after the resizes"
close_and_expect_success
