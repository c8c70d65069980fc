#!/bin/bash
# The replay tools meet a FIFO where a replay, a record or save.dat should be,
# and the game one where VELMORA_FONT points: each refuses it in one line
# naming it, at once, rather than waiting for a writer.
#   tool_fifos.sh VELMORA_REPLAY VELMORA_REPLAY_WATCH VELMORA_SOLVE VELMORA ASSETS
set -uo pipefail
replay=$1 watch=$2 solve=$3 game=$4 assets=$5
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkfifo "$dir/pipe.vrp"
mkdir -p "$dir/fifo-save/records" "$dir/fifo-record/records"
mkfifo "$dir/fifo-save/save.dat"
head -c 168 /dev/zero >"$dir/fifo-record/save.dat"
mkfifo "$dir/fifo-record/records/stage01.vrp"

status=0
# check NAME EXPECTED_TEXT COMMAND...: the command ends within the time with a
# non-zero status, and its output holds the expected text.
check() {
  local name=$1 expected=$2
  shift 2
  local out code
  out=$(timeout 20 "$@" 2>&1 </dev/null)
  code=$?
  if [ "$code" -eq 124 ]; then
    echo "FAIL $name: still waiting after 20 s"
    status=1
    return
  fi
  if [ "$code" -eq 0 ] || ! grep -qF -- "$expected" <<<"$out"; then
    echo "FAIL $name: exit $code, output: $out"
    status=1
    return
  fi
  echo "ok   $name: $(grep -F -- "$expected" <<<"$out" | head -1)"
}

check "velmora-replay FIFO" "$dir/pipe.vrp: error: not a regular file" "$replay" "$dir/pipe.vrp"
check "velmora-replay-watch FIFO" "$dir/pipe.vrp: error: not a regular file" \
  env SDL_VIDEODRIVER=offscreen "$watch" "$dir/pipe.vrp"
check "--check-save with save.dat a FIFO" "$dir/fifo-save/save.dat\" (not a regular file)" \
  "$replay" --check-save "$dir/fifo-save"
check "--check-save with a record a FIFO" "stage 01 best -.- record -.- MISMATCH unreadable record: not a regular file" \
  "$replay" --check-save "$dir/fifo-record"
check "velmora-solve -o FIFO" "$dir/pipe.vrp: not a regular file; left as it is" \
  "$solve" 1 --max-frames 1 -o "$dir/pipe.vrp"
ln -s "$dir/fifo-record/save.dat" "$dir/link.vrp"
check "velmora-solve -o link" "$dir/link.vrp: a symbolic link; left as it is" \
  "$solve" 1 --max-frames 1 -o "$dir/link.vrp"
[ "$(stat -c %s "$dir/fifo-record/save.dat")" -eq 168 ] || { echo "FAIL the link's target was changed"; status=1; }
# The font is read before the window opens; with no display the game then stops.
check "velmora with VELMORA_FONT a FIFO" "cannot use the font $dir/pipe.vrp (VELMORA_FONT): could not read" \
  env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 VELMORA_DATA_DIR="$assets" HOME="$dir" \
  XDG_CONFIG_HOME="$dir/config" XDG_DATA_HOME="$dir/data" VELMORA_FONT="$dir/pipe.vrp" "$game"
exit $status
