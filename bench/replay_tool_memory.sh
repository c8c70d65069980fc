#!/bin/bash
# Peak memory of velmora-replay on one large replay and on ten copies of it,
# and of --check-save on a folder with ten such records: the tools read one
# file at a time, so ten files should peak near one (the goal: below 1.5 times).
#   bash bench/replay_tool_memory.sh [BUILD_DIR] [LINES]
# Build without sanitizers for figures a player would see.
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${1:-$ROOT/build}
LINES=${2:-2000000}
TOOL=$BUILD/tools/replay/velmora-replay
[ -x "$TOOL" ] || { echo "no $TOOL: build the target velmora-replay first" >&2; exit 1; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

# A speed-run replay of stage 1 that walks right and left for LINES runs (it
# dies or runs out; its header says so wrongly, which the check reports).
{
  printf 'format 1\nstage 1\nmode speedrun\noutcome cleared\npasses 1\nhash 0\ninput\n'
  yes $'1 Right\n1 -' | head -n "$LINES"
  printf 'end\n'
} >"$dir/large.vrp"
mkdir -p "$dir/save/records"
head -c 168 /dev/zero >"$dir/save/save.dat"
for i in $(seq 10); do
  cp "$dir/large.vrp" "$dir/copy$i.vrp"
  cp "$dir/large.vrp" "$dir/save/records/stage$(printf %02d "$i").vrp"
done
peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n1; }
one=$(peak "$TOOL" "$dir/large.vrp")
ten=$(peak "$TOOL" "$dir"/copy*.vrp)
check=$(peak "$TOOL" --check-save "$dir/save")
echo "replay file: $(stat -c %s "$dir/large.vrp") bytes, $LINES input lines"
echo "velmora-replay, 1 file:         peak ${one} kB"
echo "velmora-replay, 10 files:       peak ${ten} kB ($(awk -v a="$ten" -v b="$one" 'BEGIN{printf "%.2f", a/b}') times one)"
echo "velmora-replay --check-save, 10 records: peak ${check} kB"
