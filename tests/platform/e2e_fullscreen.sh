#!/bin/bash
# Full screen in a real window under a window manager: F11 makes the window
# cover a 1400 x 1050 screen with the title picture scaled 2x and centred,
# F11 again brings the 640 x 480 window back; Alt+Enter does the same and
# never starts a stage, even when Alt is let go before Enter. Enter alone
# then starts stage 1. The keys are typed pass for pass under the lockstep
# clock; each frame is matched pixel for pixel with the headless game. The
# settings file keeps full screen while it lasts and the window at the end.
VELMORA=$1 FRAMES=$2 XCLOSE=$3 ASSETS=$4 LOCKSTEP=$5 KEY_PLAYER=$6
. "$(dirname "$0")/e2e_lib.sh"

cat >"$WORK/route" <<ROUTE
1 F11
wait $WORK/full
1 F11
wait $WORK/windowed
5 Alt_L Return
wait $WORK/alt-enter
5 Alt_L Return
3 Return
wait $WORK/alt-first
1 Return
ROUTE

start_display 1400x1050
start_window_manager
# Whole factors: each game pixel a solid square, matched pixel for pixel.
mkdir -p "$WORK/config/velmora"
printf 'scale = whole\n' >"$WORK/config/velmora/settings.conf"
start_game "$WORK/route"
focus
SCRIPT_SO_FAR="-*1"
expect_frame "$SCRIPT_SO_FAR" "title picture in a window"
expect_geometry '*' '*' 640 480 "a 640 x 480 window"

go_on start
wait_for_player "waiting $WORK/full"
expect_geometry 0 0 1400 1050 "F11: the window covers the screen"
expect_frame "$SCRIPT_SO_FAR" "the title scaled 2x, centred on black"
settings="$WORK/config/velmora/settings.conf"
# Written once full screen has lasted half a second of passes (they run while waiting).
for _ in $(seq 100); do grep -qx 'fullscreen = yes' "$settings" 2>/dev/null && break; sleep 0.1; done
grep -qx 'fullscreen = yes' "$settings" 2>/dev/null || fail "full screen is not in $settings"
echo "ok: full screen written to the settings file"
go_on full
wait_for_player "waiting $WORK/windowed"
expect_geometry '*' '*' 640 480 "F11 again: back to the window"
expect_frame "$SCRIPT_SO_FAR" "the title at 1x in the window"

# Alt+Enter, held for five passes: the title must stay.
go_on windowed
wait_for_player "waiting $WORK/alt-enter"
expect_geometry 0 0 1400 1050 "Alt+Enter: full screen"
expect_frame "$SCRIPT_SO_FAR" "Alt+Enter starts no stage"

# Alt let go first, Enter still held for three passes: still no stage.
go_on alt-enter
wait_for_player "waiting $WORK/alt-first"
expect_geometry '*' '*' 640 480 "Alt+Enter again: back to the window"
expect_frame "$SCRIPT_SO_FAR" "Enter held past Alt starts no stage"

focus
go_on alt-first
wait_for_player done
SCRIPT_SO_FAR="$SCRIPT_SO_FAR,Return*1,-*120"
expect_frame "$SCRIPT_SO_FAR" "Enter alone starts stage 1"
close_and_expect_success
grep -qx 'fullscreen = no' "$settings" && grep -qx 'window-size = 640x480' "$settings" ||
  fail "the window is not in the settings file at the end: $(cat "$settings")"
echo "ok: the window written back to the settings file"
