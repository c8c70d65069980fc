#!/bin/bash
# A distribution's build: prefix /usr in the games layout (programs in
# /usr/games, data in /usr/share/games/velmora). The layout is fixed when
# configuring, so the game is built again for it (unoptimised, which builds
# fastest) in BUILD/package. Then the install check in that layout, and
# `cpack -G DEB`: a package lintian passes without errors, which unpacks into
# a tree where the game finds its pictures.
# Usage: package_check.sh SOURCE_DIR BUILD_DIR VERSION APP_ID
set -uo pipefail
SOURCE=$1 BUILD=$2 VERSION=$3 ID=$4
pkg="$BUILD/package-build"
status=0
fail() { echo "FAIL: $*" >&2; status=1; }
launcher=$(sed -n 's/^CMAKE_CXX_COMPILER_LAUNCHER:[A-Z]*=//p' "$BUILD/CMakeCache.txt")
cmake -S "$SOURCE" -B "$pkg" -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O0 -DNDEBUG" \
  -DVELMORA_BUILD_TESTS=OFF -DVELMORA_BUILD_BENCH=OFF -DVELMORA_BUILD_BOARD=ON -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_INSTALL_BINDIR=games -DCMAKE_INSTALL_DATADIR=share/games \
  ${launcher:+-DCMAKE_CXX_COMPILER_LAUNCHER=$launcher -DCMAKE_C_COMPILER_LAUNCHER=$launcher} \
  >"$pkg.log" 2>&1 &&
  cmake --build "$pkg" -j 2 --target velmora velmora-replay velmora-replay-watch velmora-board velmora_package_changelog \
    >>"$pkg.log" 2>&1 ||
  { cat "$pkg.log"; echo "FAIL: building for the games layout" >&2; exit 1; }
rm -f "$pkg.log"

bash "$(dirname "$0")/install_check.sh" "$pkg" "$VERSION" "$ID" games share/games || status=1

rm -f "$pkg"/*.deb
(cd "$pkg" && cpack -G DEB >cpack.log 2>&1) || { cat "$pkg/cpack.log"; fail "cpack -G DEB"; exit 1; }
deb=$(ls "$pkg"/velmora_*.deb 2>/dev/null | head -n1)
[ -n "$deb" ] || { fail "no package made"; exit 1; }
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"
# Errors fail; warnings are shown.
lintian --no-tag-display-limit "$deb" >"$pkg/lintian.txt" 2>&1
cat "$pkg/lintian.txt"
grep -q '^E: ' "$pkg/lintian.txt" && fail "lintian reports errors"

# Unpacked, the game finds its pictures (with no display it stops only for that).
tree=$(mktemp -d /tmp/velmora-deb-XXXXXX)
trap 'rm -rf "$tree"' EXIT
dpkg-deb -x "$deb" "$tree"
for f in usr/games/velmora usr/share/games/velmora/画像/Title.png usr/share/applications/$ID.desktop \
         usr/share/man/man6/velmora-replay.6.gz usr/share/doc/velmora/copyright usr/games/velmora-board \
         usr/lib/systemd/system/velmora-board.service usr/share/man/man6/velmora-board.6.gz \
         usr/share/games/velmora/font/LICENSE.txt; do
  [ -e "$tree/$f" ] || [ -e "$tree/${f%.gz}" ] || fail "the package has no $f"
done
(cd "$tree" && env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u VELMORA_DATA_DIR XDG_DATA_DIRS="$tree/none" \
   XDG_RUNTIME_DIR="$tree" HOME="$tree" timeout 20 "$tree/usr/games/velmora" >/dev/null 2>"$tree/err")
grep -q "no display" "$tree/err" && ! grep -q "not found" "$tree/err" ||
  fail "the unpacked game did not find its pictures: $(cat "$tree/err")"
[ $status -eq 0 ] && echo "ok: games layout installed and checked; the package passes lintian and runs"
exit $status
