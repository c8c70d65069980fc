# Shared steps of the end-to-end checks: the real velmora under Xvfb, keys
# pressed with xdotool, screenshots with xwd compared pixel for pixel with
# reference frames from velmora_frames. Checks that hold keys for exact
# passes run the game under the lockstep clock with velmora_key_player
# typing a route (LOCKSTEP and KEY_PLAYER set, see start_game).
# Sourced with: VELMORA FRAMES XCLOSE ASSETS set.
set -u

WORK=$(mktemp -d /tmp/velmora-e2e-XXXXXX)
XVFB_PID=
WM_PID=
GAME_PID=
PLAYER_PID=
WID=
SCRIPT_SO_FAR=

cleanup() {
  [ -n "$GAME_PID" ] && kill "$GAME_PID" 2>/dev/null
  [ -n "$PLAYER_PID" ] && kill "$PLAYER_PID" 2>/dev/null
  [ -n "$WM_PID" ] && kill "$WM_PID" 2>/dev/null
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  [ -f "$WORK/game.err" ] && { echo "--- game stderr:" >&2; cat "$WORK/game.err" >&2; }
  exit 1
}

# start_display [WIDTHxHEIGHT]
start_display() {
  # -br: a black root, so nothing unpainted looks like a frame.
  Xvfb -displayfd 3 -screen 0 "${1:-800x600}x24" -cc 4 -nolisten tcp -br 3>"$WORK/display" 2>"$WORK/xvfb.err" &
  XVFB_PID=$!
  for _ in $(seq 100); do
    [ -s "$WORK/display" ] && break
    sleep 0.1
  done
  [ -s "$WORK/display" ] || fail "Xvfb did not start: $(cat "$WORK/xvfb.err")"
  export DISPLAY=":$(head -n1 "$WORK/display")"
}

# Full screen is the window manager's business under X: openbox, without
# session management or decorations of its own choosing.
start_window_manager() {
  command -v openbox >/dev/null || fail "openbox is not installed (tools/setup.sh installs it)"
  openbox --sm-disable >"$WORK/wm.out" 2>&1 &
  WM_PID=$!
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
    sleep 0.1
  done
  fail "openbox did not start: $(cat "$WORK/wm.out")"
}

# The window's place and size on the screen: sets WIN_X, WIN_Y, WIN_W, WIN_H.
window_geometry() {
  local info
  info=$(xwininfo -id "$WID") || fail "xwininfo failed"
  WIN_X=$(awk '/Absolute upper-left X:/ {print $4}' <<<"$info")
  WIN_Y=$(awk '/Absolute upper-left Y:/ {print $4}' <<<"$info")
  WIN_W=$(awk '/Width:/ {print $2}' <<<"$info")
  WIN_H=$(awk '/Height:/ {print $2}' <<<"$info")
}

# Waits until the window has the given place ('*': anywhere) and size.
expect_geometry() {
  local x=$1 y=$2 w=$3 h=$4 what=$5
  for _ in $(seq 60); do
    window_geometry
    # shellcheck disable=SC2053 # x and y may be patterns
    [[ $WIN_X == $x && $WIN_Y == $y && $WIN_W == "$w" && $WIN_H == "$h" ]] && { echo "ok: $what"; return 0; }
    sleep 0.25
  done
  fail "$what: the window is ${WIN_W}x$WIN_H at $WIN_X,$WIN_Y, not ${w}x$h at $x,$y"
}

# start_game [ROUTE]: with ROUTE, a file of key player lines ("N KEY...",
# "wait NAME"), the game runs in lockstep with velmora_key_player, which
# types the route once "go_on start" is called; until then, and at each
# "wait NAME" until "go_on NAME", the passes run with no keys.
start_game() {
  cp -r "$ASSETS/画像" "$WORK/"
  local lockstep=()
  if [ -n "${1:-}" ]; then
    mkfifo "$WORK/ready" "$WORK/go"
    "$KEY_PLAYER" "$WORK" "$WORK/start" <"$1" >"$WORK/player.out" 2>&1 &
    PLAYER_PID=$!
    # A preloaded library ahead of the sanitizer runtime is expected here.
    lockstep=(LD_PRELOAD="$LOCKSTEP" VELMORA_LOCKSTEP="$WORK"
      ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0")
  fi
  # The game's own choice of renderer: on Xvfb OpenGL is a software
  # rasteriser, so SDL's software renderer, whose pixels velmora_frames makes.
  # Settings of its own: none of the player's keys, nothing written into theirs.
  ( cd "$WORK" && unset SDL_VIDEODRIVER SDL_RENDER_DRIVER SDL_FRAMEBUFFER_ACCELERATION &&
    exec env "${lockstep[@]}" XDG_CONFIG_HOME="$WORK/config" "$VELMORA" ) >"$WORK/game.out" 2>"$WORK/game.err" &
  GAME_PID=$!
  WID=$(timeout 30 xdotool search --sync --name '^Velmora$' | head -n1)
  [ -n "$WID" ] || fail "no window named Velmora"
}

shot() { xwd -id "$WID" -silent >"$WORK/shot.xwd" || fail "xwd failed"; }

# Waits until the window shows exactly the frame of the given script.
expect_frame() {
  local script=$1 what=$2 out=
  for _ in $(seq 60); do
    shot
    out=$(cd "$WORK" && "$FRAMES" expect "$script" "$WORK/shot.xwd") && { echo "ok: $what"; return 0; }
    sleep 0.25
  done
  fail "$what: the window does not show the frame of '$script' ($out)"
}

# go_on NAME: the key player goes on past "wait NAME" (or starts, for "start").
go_on() { touch "$WORK/$1"; }

# Waits until the key player prints LINE ("waiting NAME", "done").
wait_for_player() {
  for _ in $(seq 1200); do
    grep -qx "$1" "$WORK/player.out" && return 0
    kill -0 "$PLAYER_PID" 2>/dev/null || fail "the key player stopped: $(cat "$WORK/player.out")"
    sleep 0.1
  done
  fail "the key player did not reach '$1' within two minutes"
}

# A key held for a few passes (a tap shorter than one pass could be missed),
# typed through XTEST like a real keyboard, into the focused window.
press() {
  xdotool keydown "$1"
  sleep 0.15
  xdotool keyup "$1"
  sleep 0.1
}

# Presses KEY and expects the frame of everything so far plus that key.
step() {
  press "$1"
  SCRIPT_SO_FAR="$SCRIPT_SO_FAR,$1*1,-*${3:-1}"
  expect_frame "$SCRIPT_SO_FAR" "$2"
}

focus() { xdotool windowfocus --sync "$WID" || fail "cannot focus the window"; }

# A display, the game started (with the route ROUTE, if given) and focused,
# its title screen checked.
open_title() {
  start_display
  start_game "${1:-}"
  focus
  SCRIPT_SO_FAR="-*1"
  expect_frame "$SCRIPT_SO_FAR" "title picture with the menu"
  grep -Eq "^velmora: renderer: software \((OpenGL here is only .*, a software rasteriser|no graphics device here)\)$" "$WORK/game.err" ||
    fail "the game does not name the software renderer it chose on stderr"
  echo "ok: $(grep '^velmora: renderer:' "$WORK/game.err")"
  # Choosing the software renderer leaves no OpenGL driver in the game.
  ! grep -Eq 'libLLVM|libgallium|_dri\.so|libGLX_mesa' "/proc/$GAME_PID/maps" ||
    fail "the game drawing in software has an OpenGL driver loaded"
}

# Gives the keyboard focus to the root window, as clicking elsewhere would.
unfocus() {
  local root
  root=$(xwininfo -root | awk '/Window id:/ {print $4}')
  xdotool windowfocus --sync "$root" || fail "cannot move the focus away"
}

# CPU time (clock ticks) the game has used so far.
cpu_ticks() { awk '{print $14 + $15}' "/proc/$GAME_PID/stat"; }

# Waits up to 10 s for the game to end and puts its exit status in
# GAME_STATUS; fails with WHY when it does not end.
wait_for_game_end() {
  local why=$1
  GAME_STATUS=
  for _ in $(seq 100); do
    if ! kill -0 "$GAME_PID" 2>/dev/null; then
      wait "$GAME_PID"
      GAME_STATUS=$?
      break
    fi
    sleep 0.1
  done
  [ -n "$GAME_STATUS" ] || fail "$why"
  GAME_PID=
}

close_and_expect_success() {
  "$XCLOSE" "$WID" || fail "cannot send WM_DELETE_WINDOW"
  wait_for_game_end "the game did not end after the window was closed"
  [ "$GAME_STATUS" -eq 0 ] || fail "the game ended with status $GAME_STATUS after the window was closed"
  echo "ok: closing the window ends the game with status 0"
}

# Takes a screenshot now and finds which pass of holding KEYS after SCRIPT it
# shows; sets FOUND_X, FOUND_Y and FOUND_SCROLL to what that frame shows.
find_pass() {
  local script=$1 keys=$2 what=$3 out=
  shot
  cp "$WORK/shot.xwd" "$WORK/found.xwd"
  out=$(cd "$WORK" && "$FRAMES" find "$script" "$keys" 600 "$WORK/found.xwd") ||
    fail "$what: the window shows no frame of holding $keys after '$script' ($out)"
  FOUND_X=$(sed -n 's/.*playerX=\([-0-9]*\).*/\1/p' <<<"$out")
  FOUND_Y=$(sed -n 's/.*playerY=\([-0-9]*\).*/\1/p' <<<"$out")
  FOUND_SCROLL=$(sed -n 's/.*scrollX=\([-0-9]*\).*/\1/p' <<<"$out")
  echo "$what: $out"
}
