#!/bin/bash
# The headless runs keep nothing: the checker (a clear included), --check-save,
# the route finder and the window player leave their working directory, HOME
# and TMPDIR as they found them, and never change directory to do so (a
# preloaded chdir ends them at once).
# Usage: headless_check.sh REPLAY SOLVE WATCH NO_CHDIR_LIBRARY REPLAY_DIR
set -uo pipefail
replay=$1 solve=$2 watch=$3 trap_library=$4 replays=$5

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/cwd" "$work/home" "$work/tmp" "$work/player/records"
cp "$replays/stage01.vrp" "$work/player/records/stage01.vrp"
# Stage 1's best time, 9.0 s, at entry 1 of the 168-byte table.
{ head -c 14 /dev/zero; printf '\x22\x40'; head -c 152 /dev/zero; } > "$work/player/save.dat"
# A short run the window player ends quickly.
printf 'format 1\nstage 1\nmode speedrun\noutcome running\npasses 3\nhash 0\ninput\n3 Right\nend\n' > "$work/short.vrp"
before=$(cd "$work/player" && find . -printf '%p %s %T@\n' | sort)

status=0
run() {
  local name=$1
  shift
  (cd "$work/cwd" && env -u XDG_DATA_HOME HOME="$work/home" TMPDIR="$work/tmp" LD_PRELOAD="$trap_library" \
     ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" "$@") >"$work/out" 2>&1
  local code=$?
  echo "$name: exit $code"
  echo "$code" >"$work/code"
}
expect() {
  local name=$1 wanted=$2 line=$3
  if [ "$(cat "$work/code")" != "$wanted" ] || ! grep -q -- "$line" "$work/out"; then
    echo "$name: expected exit $wanted and \"$line\"; got:" >&2
    cat "$work/out" >&2
    status=1
  fi
  if [ -n "$(find "$work/cwd" "$work/home" "$work/tmp" -mindepth 1 -print -quit)" ]; then
    echo "$name left files behind:" >&2
    find "$work/cwd" "$work/home" "$work/tmp" -mindepth 1 >&2
    status=1
  fi
  if [ "$(cd "$work/player" && find . -printf '%p %s %T@\n' | sort)" != "$before" ]; then
    echo "$name changed the player's files" >&2
    status=1
  fi
}

run checker "$replay" "$replays/stage01.vrp" "$work/player/records/stage01.vrp"
expect checker 0 "passes 540 time 9.0 OK"
run check-save "$replay" --check-save "$work/player"
expect check-save 0 "stage 01 best 9.0 record 9.0 proven"
run route-finder "$solve" --max-frames 5 1
expect route-finder 1 "no clear"
run window-player env SDL_VIDEODRIVER=offscreen SDL_RENDER_DRIVER=software timeout 10 "$watch" "$work/short.vrp"
expect window-player 124 "passes 3"
exit $status
