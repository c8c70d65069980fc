#!/bin/bash
# The display goes away under the game: its X server ends in the middle of a
# run. The game keeps what a close keeps (the run under way ends and is kept
# as records/last.vrp, which velmora-replay replays), says so in one line on
# stderr and ends with a non-zero status.
VELMORA=$1 FRAMES=$2 XCLOSE=$3 ASSETS=$4 REPLAY=$5
. "$(dirname "$0")/e2e_lib.sh"

open_title
step Return "Enter starts stage 01" 120
press Right  # the run's timer starts
before=$(grep -vc '^velmora: renderer:' "$WORK/game.err")
kill "$XVFB_PID"
wait "$XVFB_PID" 2>/dev/null
XVFB_PID=
wait_for_game_end "the game did not end when its display went away"
[ "$GAME_STATUS" -ne 0 ] || fail "the game ended with status 0 when its display went away"
echo "ok: the game ended with status $GAME_STATUS"
said=$(grep -v '^velmora: renderer:' "$WORK/game.err" | tail -n +"$((before + 1))")
[ "$(grep -c . <<<"$said")" -eq 1 ] || fail "not one line on stderr at the end: $said"
grep -q '^velmora: the display went away' <<<"$said" || fail "stderr does not say the display went away: $said"
echo "ok: one line on stderr: $said"
[ -f "$WORK/records/last.vrp" ] || fail "no records/last.vrp after the display went away"
grep -qx "stage 1" "$WORK/records/last.vrp" || fail "records/last.vrp is not the run on stage 01"
checked=$("$REPLAY" "$WORK/records/last.vrp") || fail "velmora-replay rejects records/last.vrp: $checked"
echo "ok: records/last.vrp replays: $checked"
