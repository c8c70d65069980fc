#!/bin/bash
# Configuring where a test package is missing: the configure names the
# package, goes on, and leaves out only the checks that need it. A missing
# package is played by a cache entry that CMake takes as searched and not
# found. (Each case is a whole configure: only the one of the field report.)
# Usage: configure_check.sh SOURCE_DIR
set -uo pipefail
SOURCE=$1
top=$(mktemp -d /tmp/velmora-configure-XXXXXX)
trap 'rm -rf "$top"' EXIT
status=0
fail() { echo "FAIL: $*" >&2; status=1; }

# missing package | cmake options that hide it | a target still made | a target left out
cases=(
  "libxtst-dev|-DX11_Xtst_INCLUDE_PATH=OFF|velmora_x_close|velmora_key_player"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r package option kept left_out <<<"$entry"
  build="$top/${package}"
  if ! cmake -S "$SOURCE" -B "$build" -DVELMORA_BUILD_TESTS=ON -DVELMORA_BUILD_BENCH=OFF "$option" \
       >"$build.log" 2>&1; then
    fail "without $package the configure stopped: $(grep -A3 -i error "$build.log" | head -n 8)"
    continue
  fi
  tr -s '\n ' '  ' <"$build.log" | grep -q "Not building .*(need $package)" ||
    fail "without $package the configure did not name it: $(grep -i -A2 'not building' "$build.log")"
  targets=$(cmake --build "$build" --target help 2>/dev/null)
  grep -qw -- "$kept" <<<"$targets" || fail "without $package there is no $kept"
  grep -qw -- "$left_out" <<<"$targets" && fail "without $package $left_out is still made"
done
[ $status -eq 0 ] && echo "ok: a missing test package is named and only its checks are left out"
exit $status
