#!/bin/bash
# The installed game as a player starts it: installed into an empty prefix,
# started from an empty folder with its own HOME and XDG_DATA_HOME. It finds
# its pictures through its own path (the title frame is checked pixel for
# pixel), shows its icon, and a speed-run clear of stage 1, typed through X
# with the committed route's keys, stores the best time in
# $XDG_DATA_HOME/velmora/save.dat and writes nothing in the working directory.
#
# The route is exact to the pass: the game runs under lockstep_clock, and
# velmora_key_player sets each pass's keys before letting it run.
VELMORA= FRAMES=$1 XCLOSE=$2 ASSETS=$3
BUILD=$4 LOCKSTEP=$5 KEY_PLAYER=$6 REPLAY=$7
. "$(dirname "$0")/e2e_lib.sh"

prefix="$WORK/prefix"
cmake --install "$BUILD" --prefix "$prefix" >"$WORK/install.log" 2>&1 ||
  fail "cmake --install failed: $(cat "$WORK/install.log")"
VELMORA="$prefix/bin/velmora"
# The reference frames are drawn from the source pictures, in WORK.
cp -r "$ASSETS/画像" "$WORK/"
play="$WORK/empty"
home="$WORK/home"
data="$WORK/data-home"
mkdir -p "$play" "$home"

# The title menu, as the replay checker types it, then the route.
{
  printf '1 Down\n1 -\n1 Right\n1 -\n1 Up\n1 -\n1 Return\n10 -\n'
  sed -n '/^input$/,/^end$/p' "$REPLAY" | sed '1d;$d' |
    sed -e 's/\bZ\b/z/g' -e 's/\bLCtrl\b/Control_L/g' -e 's/\bLShift\b/Shift_L/g' -e 's/\bSpace\b/space/g'
  printf '30 -\n'
} >"$WORK/keys"
bad=$(grep -vE '^[0-9]+( (-|Right|Left|Up|Down|Return|z|Control_L|Shift_L|space))+$' "$WORK/keys" | head -n1)
[ -z "$bad" ] || fail "the route uses a key this check does not type: $bad"
passes=$(sed -n 's/^passes //p' "$REPLAY")

start_display
mkfifo "$WORK/ready" "$WORK/go"
"$KEY_PLAYER" "$WORK" "$WORK/start" <"$WORK/keys" >"$WORK/player.out" 2>&1 &
PLAYER_PID=$!
( cd "$play" && unset SDL_VIDEODRIVER VELMORA_DATA_DIR &&
  HOME="$home" XDG_DATA_HOME="$data" SDL_RENDER_DRIVER=software \
  LD_PRELOAD="$LOCKSTEP" VELMORA_LOCKSTEP="$WORK" \
  ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0 exec "$VELMORA" ) \
  >"$WORK/game.out" 2>"$WORK/game.err" &
GAME_PID=$!
WID=$(timeout 30 xdotool search --sync --name '^Velmora$' | head -n1)
[ -n "$WID" ] || fail "no window named Velmora"
focus
expect_frame "-*1" "the installed game shows the title picture from an empty folder"
# The one line naming the renderer is expected; anything else is a complaint.
complaints=$(grep -v '^velmora: renderer: ' "$WORK/game.err" || true)
[ -n "$complaints" ] && fail "the game complained on start: $complaints"
xprop -id "$WID" _NET_WM_ICON | grep -q "Icon (64 x 64)" ||
  fail "the window has no 64 x 64 icon: $(xprop -id "$WID" _NET_WM_ICON | head -c 200)"
echo "ok: the window shows the icon"

touch "$WORK/start"
for _ in $(seq 600); do
  grep -q '^done$' "$WORK/player.out" && break
  kill -0 "$PLAYER_PID" 2>/dev/null || fail "the key player stopped: $(cat "$WORK/player.out")"
  sleep 0.1
done
grep -q '^done$' "$WORK/player.out" || fail "the route was not typed within a minute"

# The window shows the frame the headless game draws after the same keys.
script=$(awk '{ keys = $2; for (i = 3; i <= NF; ++i) keys = keys "+" $i; printf "%s%s*%d", (NR > 1 ? "," : ""), keys, $1 }' "$WORK/keys")
sleep 0.5
shot
out=$(cd "$WORK" && "$FRAMES" expect "-*1,$script" "$WORK/shot.xwd") ||
  fail "the window does not show the end of the route ($out)"
echo "ok: the window shows stage 1 cleared as the route clears it"

save="$data/velmora/save.dat"
[ -f "$save" ] || fail "no best time in $save after the clear"
[ "$(stat -c %s "$save")" -eq 168 ] || fail "$save is not 168 bytes"
[ "$(stat -c %a "$data")" = 700 ] && [ "$(stat -c %a "$data/velmora")" = 700 ] ||
  fail "the save folders are not private: $(stat -c '%a %n' "$data" "$data/velmora")"
# Entry 1 holds passes / 60 as a little-endian double.
want=$(awk -v p="$passes" 'BEGIN { printf "%.10f", p / 60 }')
got=$(od -A n -t f8 -j 8 -N 8 "$save" | awk '{ printf "%.10f", $1 }')
[ "$got" = "$want" ] || fail "stage 1's best time is $got, not $want ($passes passes)"
echo "ok: the clear in $passes passes is stored in \$XDG_DATA_HOME/velmora/save.dat"
[ -z "$(ls -A "$play")" ] || fail "the game wrote into its working directory: $(ls -A "$play")"
[ -z "$(ls -A "$home")" ] || fail "the game wrote into HOME although XDG_DATA_HOME is set: $(ls -A "$home")"
echo "ok: nothing written in the working directory or HOME"
close_and_expect_success
