#!/bin/bash
# Full screen in a real window under a window manager: F11 makes the window
# cover a 1400 x 1050 screen with the title picture scaled 2x and centred,
# F11 again brings the 640 x 480 window back; Alt+Enter does the same and
# never starts a stage, even when Alt is let go before Enter. Enter alone
# then starts stage 1. Each frame is matched pixel for pixel with the
# headless game.
VELMORA=$1 FRAMES=$2 XCLOSE=$3 ASSETS=$4
. "$(dirname "$0")/e2e_lib.sh"

start_display 1400x1050
start_window_manager
start_game
focus
SCRIPT_SO_FAR="-*1"
expect_frame "$SCRIPT_SO_FAR" "title picture in a window"
expect_geometry '*' '*' 640 480 "a 640 x 480 window"

press F11
expect_geometry 0 0 1400 1050 "F11: the window covers the screen"
expect_frame "$SCRIPT_SO_FAR" "the title scaled 2x, centred on black"
press F11
expect_geometry '*' '*' 640 480 "F11 again: back to the window"
expect_frame "$SCRIPT_SO_FAR" "the title at 1x in the window"

# Alt+Enter, held for a few passes: the title must stay.
xdotool keydown alt Return
sleep 0.15
xdotool keyup Return alt
expect_geometry 0 0 1400 1050 "Alt+Enter: full screen"
sleep 0.3
expect_frame "$SCRIPT_SO_FAR" "Alt+Enter starts no stage"

# Alt let go first, Enter still held: still no stage.
xdotool keydown alt Return
sleep 0.15
xdotool keyup alt
sleep 0.2
xdotool keyup Return
expect_geometry '*' '*' 640 480 "Alt+Enter again: back to the window"
sleep 0.3
expect_frame "$SCRIPT_SO_FAR" "Enter held past Alt starts no stage"

focus
step Return "Enter alone starts stage 1" 120
close_and_expect_success
