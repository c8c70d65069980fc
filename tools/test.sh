#!/bin/bash
# The test command.
#   bash tools/test.sh         the native suite: builds the game, its tests
#                              and benchmarks with AddressSanitizer and
#                              UndefinedBehaviorSanitizer (benchmarks are
#                              built, not run) into build-test/, and runs
#                              every test, the windowed checks under their
#                              own Xvfb included
#   bash tools/test.sh --web   the same, and the web page's checks too
#                              (Emscripten, Chromium)
. "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
web=0
case "${1:-}" in
  "") ;;
  --web) web=1 ;;
  *) echo "usage: bash tools/test.sh [--web]" >&2; exit 2 ;;
esac

echo "tools/test.sh: installs what is missing of: ${VELMORA_GAME_PACKAGES[*]} ${VELMORA_BOARD_PACKAGES[*]} ${VELMORA_TEST_PACKAGES[*]}"
if [ "$web" -eq 1 ]; then
  echo "  and, for the web page: ${VELMORA_WEB_PACKAGES[*]}, Node.js, npm and puppeteer-core"
  echo "  (over 1.1 GB of downloads the first time)."
  echo "It takes about 30 minutes on 2 cores (the page's build and checks about 5 of them)."
else
  echo "It takes about 25 minutes on 2 cores. 'bash tools/test.sh --web' adds the web page's checks."
fi

install_missing_packages "${VELMORA_GAME_PACKAGES[@]}" "${VELMORA_BOARD_PACKAGES[@]}" "${VELMORA_TEST_PACKAGES[@]}"
# The tests and benchmarks are required here, not skipped when missing.
configure_and_build "$VELMORA_ROOT/build-test" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_SANITIZE=ON \
  -DVELMORA_BUILD_TESTS=ON -DVELMORA_BUILD_BENCH=ON -DVELMORA_BUILD_BOARD=ON
web_labels=
if [ "$web" -eq 1 ]; then
  # The web page and what its checks need (build-web/, read by the web_* tests).
  bash "$VELMORA_ROOT/tools/web.sh" build
  bash "$VELMORA_ROOT/tools/web.sh" test-deps
else
  web_labels='|web'
fi
# Each fuzz target for a few seconds: the readers of outside input still hold.
bash "$VELMORA_ROOT/tools/fuzz.sh" 10
cd "$VELMORA_ROOT/build-test"
export UBSAN_OPTIONS=print_stacktrace=1
ctest --output-on-failure -j 2 --timeout 900 -LE "e2e$web_labels"
# The windowed checks, one at a time: each has an X server of its own.
if [ "$web" -eq 1 ]; then
  ctest --output-on-failure --timeout 900 -L e2e
else
  ctest --output-on-failure --timeout 900 -L e2e -LE web
fi
