#!/bin/bash
# Installs what is missing, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer (benchmarks are built, not run) and runs every
# test, the end-to-end checks under their own Xvfb included.
. "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
install_missing_packages "${VELMORA_GAME_PACKAGES[@]}" "${VELMORA_TEST_PACKAGES[@]}"
# The tests and benchmarks are required here, not skipped when missing.
configure_and_build "$VELMORA_ROOT/build-test" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_SANITIZE=ON \
  -DVELMORA_BUILD_TESTS=ON -DVELMORA_BUILD_BENCH=ON
# The web page and what its checks need (build-web/, read by the web_* tests).
bash "$VELMORA_ROOT/tools/web.sh" build
bash "$VELMORA_ROOT/tools/web.sh" test-deps
# Each fuzz target for a few seconds: the readers of outside input still hold.
bash "$VELMORA_ROOT/tools/fuzz.sh" 10
cd "$VELMORA_ROOT/build-test"
export UBSAN_OPTIONS=print_stacktrace=1
ctest --output-on-failure -j 2 --timeout 900 -LE e2e
# The windowed checks, one at a time: each has an X server of its own.
ctest --output-on-failure --timeout 900 -L e2e
