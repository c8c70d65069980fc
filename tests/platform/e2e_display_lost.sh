#!/bin/bash
# The display goes away under the game in the middle of a run: its X server
# ends, or another client kills its window (xkill), which closes its
# connection. Either way the game keeps what a close keeps (the run under way
# ends and is kept as records/last.vrp, which velmora-replay replays), says so
# in one line on stderr and ends with a non-zero status.
VELMORA=$1 FRAMES=$2 XCLOSE=$3 ASSETS=$4 REPLAY=$5
. "$(dirname "$0")/e2e_lib.sh"

# Starts a run on stage 01, has LOSE take the display away, checks the end.
lose_display() {
  local how=$1 lose=$2
  rm -f "$WORK/records/last.vrp"
  open_title
  step Return "Enter starts stage 01" 120
  press Right  # the run's timer starts
  local before
  before=$(grep -vc '^velmora: renderer:' "$WORK/game.err")
  $lose
  wait_for_game_end "$how: the game did not end"
  [ "$GAME_STATUS" -ne 0 ] || fail "$how: the game ended with status 0"
  echo "ok: $how: the game ended with status $GAME_STATUS"
  local said
  said=$(grep -v '^velmora: renderer:' "$WORK/game.err" | tail -n +"$((before + 1))")
  [ "$(grep -c . <<<"$said")" -eq 1 ] || fail "$how: not one line on stderr at the end: $said"
  grep -q '^velmora: the display went away' <<<"$said" || fail "$how: stderr does not say the display went away: $said"
  echo "ok: $how: one line on stderr: $said"
  [ -f "$WORK/records/last.vrp" ] || fail "$how: no records/last.vrp"
  grep -qx "stage 1" "$WORK/records/last.vrp" || fail "$how: records/last.vrp is not the run on stage 01"
  local checked
  checked=$("$REPLAY" "$WORK/records/last.vrp") || fail "$how: velmora-replay rejects records/last.vrp: $checked"
  echo "ok: $how: records/last.vrp replays: $checked"
}

end_server() {
  kill "$XVFB_PID"
  wait "$XVFB_PID" 2>/dev/null
  XVFB_PID=
}
kill_window() { xdotool windowkill "$WID" || fail "xdotool cannot kill the window"; }

lose_display "the X server ended" end_server
lose_display "the window was killed" kill_window
