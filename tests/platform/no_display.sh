#!/bin/bash
# Without any display the game says why on stderr and fails.
VELMORA=$1
dir=$(mktemp -d /tmp/velmora-nodisplay-XXXXXX)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER XDG_RUNTIME_DIR="$dir" \
  timeout 20 "$VELMORA" >"$dir/out" 2>"$dir/err"
status=$?
cat "$dir/err"
[ "$status" -ne 0 ] && [ "$status" -ne 124 ] || { echo "FAIL: exit status $status"; exit 1; }
grep -q "velmora: cannot start: no display" "$dir/err" || { echo "FAIL: no reason on stderr"; exit 1; }
echo "ok: exit status $status with the reason on stderr"
