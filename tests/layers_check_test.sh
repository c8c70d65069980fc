#!/bin/bash
# The layering check passes on this tree and fails on a planted upward include.
set -euo pipefail
check=$1
source_root=$2

bash "$check" "$source_root"

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/core" "$tree/player" "$tree/app"
echo '#include "core/game_state.h"' > "$tree/player/walk.cpp"
echo '#include "player/player.h"' > "$tree/app/loop.cpp"
bash "$check" "$tree" || { echo "a clean fixture was refused"; exit 1; }

echo '#include "app/loop.h"' >> "$tree/core/game_state.h"
if out=$(bash "$check" "$tree" 2>&1); then
  echo "the planted upward include was not found"
  exit 1
fi
grep -q 'core/game_state.h:1: includes app/loop.h' <<<"$out" || { echo "unexpected report: $out"; exit 1; }
echo "planted upward include reported: $out"
sed -i '$d' "$tree/core/game_state.h"

# Two folders of one rank include neither each other.
mkdir -p "$tree/board"
echo '#include "app/loop.h"' > "$tree/board/server.cpp"
if out=$(bash "$check" "$tree" 2>&1); then
  echo "the planted sideways include was not found"
  exit 1
fi
grep -q 'board/server.cpp:1: includes app/loop.h from app/, a layer beside board/' <<<"$out" ||
  { echo "unexpected report: $out"; exit 1; }
echo "planted sideways include reported: $out"
rm "$tree/board/server.cpp"

# A rules folder that writes a file is refused too.
bash "$check" "$tree" >/dev/null || { echo "the fixture was not clean again"; exit 1; }
printf '#include <cstdio>\nvoid Save() { std::FILE* f = std::fopen("save.dat", "wb"); }\n' > "$tree/player/save.cpp"
if out=$(bash "$check" "$tree" 2>&1); then
  echo "the planted file call was not found"
  exit 1
fi
grep -q 'player/save.cpp:2:.*touches a file' <<<"$out" || { echo "unexpected report: $out"; exit 1; }
echo "planted file call reported: $out"
