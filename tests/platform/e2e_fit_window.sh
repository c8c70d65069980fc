#!/bin/bash
# A 1000 x 700 window with the default settings: the picture fills it as far
# as it fits (933 x 700, centred), crisp up to the whole factor and smoothed
# only in the last step. The window shows exactly what the headless game
# draws into a window of that size, and the 640 x 480 frame under it has the
# title's recorded hash.
VELMORA=$1 FRAMES=$2 XCLOSE=$3 ASSETS=$4 HASHES=$5
. "$(dirname "$0")/e2e_lib.sh"

start_display 1280x1024
mkdir -p "$WORK/config/velmora"
printf 'window-size = 1000x700\n' >"$WORK/config/velmora/settings.conf"
start_game
focus
expect_geometry '*' '*' 1000 700 "a 1000 x 700 window"
title_hash=$(awk '$1 == "title" && $2 == 1 {print $3}' "$HASHES")
[ -n "$title_hash" ] || fail "no title hash in $HASHES"
out=
for _ in $(seq 60); do
  shot
  out=$(cd "$WORK" && "$FRAMES" expect-fit "-*1" "$WORK/shot.xwd") && break
  out="FAILED $out"
  sleep 0.25
done
[[ "$out" != FAILED* ]] || fail "the window does not show the title filling it: $out"
grep -q "window=1000x700 frame_hash=$title_hash" <<<"$out" || fail "not the title's frame at 1000 x 700: $out"
echo "ok: the title fills the 1000 x 700 window, frame hash $title_hash"
close_and_expect_success
