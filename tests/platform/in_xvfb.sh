#!/bin/bash
# in_xvfb.sh COMMAND [ARG...]: runs COMMAND in an Xvfb of its own. Xvfb picks
# a free display itself (-displayfd), so checks started side by side never
# race for the same display number, as xvfb-run -a can.
set -u
work=$(mktemp -d)
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.err" &
xvfb=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
if ! [ -s "$work/display" ]; then
  echo "Xvfb did not start: $(cat "$work/xvfb.err")" >&2
  exit 1
fi
DISPLAY=":$(head -n1 "$work/display")" "$@"
