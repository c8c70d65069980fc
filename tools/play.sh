#!/bin/bash
# Builds the game with only its own libraries (installing those that are
# missing, where apt exists) and starts it from assets/, the working directory
# that holds the picture folder "画像". Arguments go to the game.
. "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
ensure_game_requirements
configure_and_build "$VELMORA_ROOT/build" -DCMAKE_BUILD_TYPE=Release \
  -DVELMORA_BUILD_TESTS=OFF -DVELMORA_BUILD_BENCH=OFF
cd "$VELMORA_ROOT/assets"
exec ../build/velmora "$@"
