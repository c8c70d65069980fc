#!/bin/bash
# A named pipe in place of save.dat: the game neither waits on it nor
# replaces it. The title comes up, one line on stderr says why no time will be
# saved, closing the window ends the game, and the pipe is still there.
VELMORA=$1 FRAMES=$2 XCLOSE=$3 ASSETS=$4
. "$(dirname "$0")/e2e_lib.sh"

start_display
mkfifo "$WORK/save.dat" || fail "cannot make a named pipe"
start_game
focus
SCRIPT_SO_FAR="-*1"
expect_frame "$SCRIPT_SO_FAR" "the title comes up with a named pipe as save.dat"
[ "$(grep -c 'save.dat' "$WORK/game.err")" -eq 1 ] || fail "not one line about save.dat on stderr"
grep -q 'not a regular file' "$WORK/game.err" || fail "stderr does not say what is wrong"
echo "ok: one line on stderr: $(grep 'save.dat' "$WORK/game.err")"
close_and_expect_success
[ -p "$WORK/save.dat" ] || fail "the named pipe was replaced"
echo "ok: the named pipe is left as it was"
