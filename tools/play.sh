#!/bin/bash
# Installs what is missing, builds the game and starts it from assets/, the
# working directory that holds the picture folder "画像".
. "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
install_missing_packages
configure_and_build "$VELMORA_ROOT/build" -DCMAKE_BUILD_TYPE=Release \
  -DVELMORA_BUILD_TESTS=OFF -DVELMORA_BUILD_BENCH=OFF
cd "$VELMORA_ROOT/assets"
exec ../build/velmora
