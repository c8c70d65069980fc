#!/bin/bash
# Fuzzes the readers of outside input with libFuzzer (clang): the replay
# parser, the best-time reader, the picture header check, the gamepad
# mapping reader and the board's handling of sent runs.
#   bash tools/fuzz.sh [SECONDS] [TARGET...]
# runs each target (default: all five) for SECONDS (default 60), starting from
# its seeds in tests/fuzz/corpus/<target>/; inputs found to be new go to
# build-fuzz/corpus/<target>/, crashes to build-fuzz/crashes/ (exit 1).
. "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

seconds=${1:-60}
[[ "$seconds" =~ ^[0-9]+$ ]] || { echo "usage: bash tools/fuzz.sh [SECONDS] [TARGET...]" >&2; exit 2; }
shift $(( $# > 0 ? 1 : 0 ))
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(replay_parser best_times picture_header pad_mappings board_runs)

install_missing_packages "${VELMORA_FUZZ_PACKAGES[@]}"
build="$VELMORA_ROOT/build-fuzz"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
CC=clang CXX=clang++ cmake -S "$VELMORA_ROOT" -B "$build" -DVELMORA_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "${launcher[@]}" >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target "${targets[@]/#/fuzz_}"

status=0
mkdir -p "$build/crashes"
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  echo "fuzz_$target: $seconds s"
  # The seeds are read, never written: new inputs go to the build's corpus.
  if ! (cd "$build" && "$build/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$build/crashes/$target-" \
        "$corpus" "$VELMORA_ROOT/tests/fuzz/corpus/$target") 2>"$build/$target.log"; then
    echo "fuzz_$target FAILED; its log: $build/$target.log; the input: $build/crashes/" >&2
    tail -n 40 "$build/$target.log" >&2
    status=1
  else
    grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "$build/$target.log" | tr '\n' ' '
    echo
  fi
done
exit $status
