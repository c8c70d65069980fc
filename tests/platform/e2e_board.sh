#!/bin/bash
# The game with a board set, in a real window: a velmora-board on loopback,
# board and name in the settings. Every frame is still the headless game's
# pixel for pixel (the board shows only in the window's title); the title
# names the chosen stage's board, the name's token is said nowhere.
VELMORA=$1 FRAMES=$2 XCLOSE=$3 ASSETS=$4 BOARD=$5
. "$(dirname "$0")/e2e_lib.sh"

BOARD_PID=
stop_board() { [ -n "$BOARD_PID" ] && { kill -TERM "$BOARD_PID"; wait "$BOARD_PID"; } 2>/dev/null; BOARD_PID=; }
trap 'stop_board; cleanup' EXIT
# start_board PORT: sets URL once the board listens (PORT 0: any free one).
start_board() {
  "$BOARD" --db "$WORK/board.sqlite" --listen "127.0.0.1:$1" 2>"$WORK/board.log" &
  BOARD_PID=$!
  URL=
  for _ in $(seq 200); do
    URL=$(grep -o 'listening on http://127\.0\.0\.1:[0-9]*' "$WORK/board.log" | head -1 | sed 's/listening on //')
    [ -n "$URL" ] && return 0
    sleep 0.05
  done
  fail "velmora-board did not start: $(cat "$WORK/board.log")"
}
# A free port for the board, which starts only once the window is found by
# its first title: until then the game finds no board and tries again later.
start_board 0
stop_board
mkdir -p "$WORK/config/velmora"
printf 'board = %s\nname = window player\n' "$URL" >"$WORK/config/velmora/settings.conf"
open_title
start_board "${URL##*:}"
step Down "Down moves the cursor to the mode line"
step Right "Right switches to speed-run mode"
step Up "Up moves the cursor back to the stage line"
step Right "Right shows stage 02"
title=
for _ in $(seq 100); do
  title=$(xdotool getwindowname "$WID")
  [[ $title == *"stage 02 speed-run on the board: no time yet"* ]] && break
  sleep 0.1
done
[[ $title == *"stage 02 speed-run on the board: no time yet"* ]] || fail "the window's title does not show the board: '$title'"
echo "ok: the title shows the board: $title"
step Return "Enter starts stage 02 in speed-run mode with its time" 120
step F2 "F2 returns to the title showing stage 02" 5
close_and_expect_success
token=$(sed -n 's/^token = //p' "$WORK/config/velmora/board-token")
[ -n "$token" ] || fail "no token was kept for the name"
[ "$(stat -c %a "$WORK/config/velmora/board-token")" = 600 ] || fail "the token file is not private"
! grep -qF "$token" "$WORK/game.err" "$WORK/game.out" "$WORK/board.log" || fail "the token was printed"
echo "ok: the name's token kept private and printed nowhere"
