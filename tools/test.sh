#!/bin/bash
# The test command.
#   bash tools/test.sh          a normal optimised build with assertions on
#                               (build-check/) and every test of it: unit,
#                               platform, replays, the install check, and the
#                               windowed checks under Xvfb
#   bash tools/test.sh --full   the same, then the sanitizer build
#                               (AddressSanitizer and UndefinedBehaviorSanitizer,
#                               build-test/, benchmarks built) and every test
#                               again under it, with the two that need more
#                               than this build: the Debian package check (it
#                               builds the package with dpkg-buildpackage) and
#                               the web page's checks (Emscripten, Chromium);
#                               and each fuzz target for 10 seconds. CI runs
#                               this (.ci/run).
. "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
full=0
case "${1:-}" in
  "") ;;
  --full | --web) full=1 ;;  # --web: the name it had before
  *) echo "usage: bash tools/test.sh [--full]" >&2; exit 2 ;;
esac

echo "tools/test.sh: installs what is missing of: ${VELMORA_GAME_PACKAGES[*]} ${VELMORA_BOARD_PACKAGES[*]} ${VELMORA_TEST_PACKAGES[*]}"
if [ "$full" -eq 1 ]; then
  echo "  and, for the fuzz targets and the web page: ${VELMORA_FUZZ_PACKAGES[*]} ${VELMORA_WEB_PACKAGES[*]},"
  echo "  Node.js, npm and puppeteer-core (over 1.1 GB of downloads the first time)."
  echo "It runs the normal build's tests, then builds everything again with sanitizers and runs"
  echo "every test again: several times as long as 'bash tools/test.sh' (see the README)."
else
  echo "It builds build-check/ and runs every test (the README gives the times measured)."
  echo "'bash tools/test.sh --full' adds the sanitizer build, the fuzz targets, the package and the web page."
fi

install_missing_packages "${VELMORA_GAME_PACKAGES[@]}" "${VELMORA_BOARD_PACKAGES[@]}" "${VELMORA_TEST_PACKAGES[@]}"
command -v ccache >/dev/null && export CMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER:-ccache} \
  CMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER:-ccache}
export UBSAN_OPTIONS=print_stacktrace=1
started=$(date +%s)

# run_suite BUILD_DIR ['|LABEL|...' TO LEAVE OUT]: the tests that may share the two
# cores side by side, then the windowed checks one at a time (each has an X
# server of its own, and their key timing is wall-clock).
run_suite() {
  local leave_out=${2:-}
  (cd "$1" && ctest --output-on-failure -j 2 --timeout 1200 -LE "e2e$leave_out" &&
    ctest --output-on-failure --timeout 900 -L e2e ${leave_out:+-LE "${leave_out#|}"})
}

# The normal build: optimised as a player's, with the assertions kept (no
# NDEBUG). The tests are required here, not skipped when missing.
configure_and_build "$VELMORA_ROOT/build-check" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g" \
  -DVELMORA_SANITIZE=OFF -DVELMORA_BUILD_TESTS=ON -DVELMORA_BUILD_BENCH=OFF
run_suite "$VELMORA_ROOT/build-check" '|web|package'
echo "tools/test.sh: the normal build and its tests took $(( ($(date +%s) - started) / 60 )) min $(( ($(date +%s) - started) % 60 )) s"
[ "$full" -eq 1 ] || exit 0

# The sanitizer build, its benchmarks built (not run), and every test again,
# the package and page checks included.
install_missing_packages "${VELMORA_FUZZ_PACKAGES[@]}"
configure_and_build "$VELMORA_ROOT/build-test" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_SANITIZE=ON \
  -DVELMORA_BUILD_TESTS=ON -DVELMORA_BUILD_BENCH=ON
# The web page and what its checks need (build-web/, read by the web_* tests).
bash "$VELMORA_ROOT/tools/web.sh" build
bash "$VELMORA_ROOT/tools/web.sh" test-deps
# Each fuzz target for a few seconds: the readers of outside input still hold.
bash "$VELMORA_ROOT/tools/fuzz.sh" 10
run_suite "$VELMORA_ROOT/build-test"
echo "tools/test.sh --full took $(( ($(date +%s) - started) / 60 )) min $(( ($(date +%s) - started) % 60 )) s"
