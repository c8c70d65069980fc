#!/bin/bash
# The headless runs keep nothing: the checker (a clear included), --check-save,
# the route finder and the window player leave their working directory, HOME
# and TMPDIR as they found them, and stay in their working directory the whole
# run (it is looked at every few milliseconds while they run).
# Usage: headless_check.sh REPLAY SOLVE WATCH REPLAY_DIR
set -uo pipefail
replay=$1 solve=$2 watch=$3 replays=$4

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/cwd" "$work/home" "$work/tmp" "$work/player/records"
cp "$replays/stage01.vrp" "$work/player/records/stage01.vrp"
# Stage 1's best time, 9.0 s, at entry 1 of the 168-byte table.
{ head -c 14 /dev/zero; printf '\x22\x40'; head -c 152 /dev/zero; } > "$work/player/save.dat"
# A short run the window player ends quickly.
printf 'format 1\nstage 1\nmode speedrun\noutcome running\npasses 3\nhash 0\ninput\n3 Right\nend\n' > "$work/short.vrp"
before=$(cd "$work/player" && find . -printf '%p %s %T@\n' | sort)
exec {pause}<> <(:)  # read -t on it waits without starting a process
cd "$work/cwd" || exit 1  # every run starts here

status=0
# run NAME UNTIL COMMAND...: runs the command in $work/cwd, watching where it
# stands; stops it once its output holds UNTIL (for the window player, which
# runs until closed).
run() {
  local name=$1 until=$2
  shift 2
  (exec env -u XDG_DATA_HOME HOME="$work/home" TMPDIR="$work/tmp" "$@") >"$work/out" 2>&1 &
  local pid=$! moved="" waited=0
  while [ -e "/proc/$pid/cwd" ]; do
    if ! [[ "/proc/$pid/cwd" -ef "$work/cwd" ]]; then
      moved=$(readlink "/proc/$pid/cwd")
    fi
    if [ -n "$until" ] && grep -q -- "$until" "$work/out"; then
      kill "$pid"
      break
    fi
    read -t 0.005 -u "$pause"
    waited=$((waited + 1))
    [ "$waited" -gt 6000 ] && kill "$pid"
  done
  wait "$pid"
  echo "$?" >"$work/code"
  echo "$name: exit $(cat "$work/code")"
  if [ -n "$moved" ]; then
    echo "$name changed its working directory to $moved" >&2
    status=1
  fi
}
expect() {
  local name=$1 wanted=$2 line=$3
  if { [ "$wanted" != any ] && [ "$(cat "$work/code")" != "$wanted" ]; } || ! grep -q -- "$line" "$work/out"; then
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

run checker "" "$replay" "$replays"/stage0*.vrp "$work/player/records/stage01.vrp"
expect checker 0 "stage01.vrp: stage 01 speedrun cleared passes 540 time 9.0 OK"
run check-save "" "$replay" --check-save "$work/player"
expect check-save 0 "stage 01 best 9.0 record 9.0 proven"
run route-finder "" "$solve" --max-frames 5 1
expect route-finder 1 "no clear"
run window-player "passes 3" env SDL_VIDEODRIVER=offscreen SDL_RENDER_DRIVER=software "$watch" "$work/short.vrp"
expect window-player any "passes 3"
exit $status
