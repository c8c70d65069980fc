#!/bin/bash
# `cmake --install` into an empty prefix: every installed file in place, the
# desktop entry and the AppStream metadata valid, the icons at their sizes,
# and the installed programs' command lines.
# Usage: install_check.sh BUILD_DIR VERSION APP_ID
set -uo pipefail
BUILD=$1 VERSION=$2 ID=$3
prefix=$(mktemp -d /tmp/velmora-install-XXXXXX)
trap 'rm -rf "$prefix"' EXIT
status=0
fail() { echo "FAIL: $*" >&2; status=1; }

cmake --install "$BUILD" --prefix "$prefix" >"$prefix.log" 2>&1 || { cat "$prefix.log"; rm -f "$prefix.log"; echo "FAIL: cmake --install" >&2; exit 1; }
rm -f "$prefix.log"

for f in bin/velmora bin/velmora-replay bin/velmora-replay-watch; do
  [ -x "$prefix/$f" ] || fail "$f is not installed"
done
[ "$(find "$prefix/share/velmora/画像" -name '*.png' | wc -l)" -eq 11 ] || fail "not eleven pictures in share/velmora/画像"
for f in "share/applications/$ID.desktop" "share/metainfo/$ID.metainfo.xml" share/man/man6/velmora.6 \
         share/doc/velmora/LICENSE; do
  [ -s "$prefix/$f" ] || fail "$f is not installed"
done
# PNG width and height are the big-endian words at bytes 16 and 20.
for size in 16 32 48 64 128 256; do
  icon="$prefix/share/icons/hicolor/${size}x${size}/apps/$ID.png"
  if [ ! -s "$icon" ]; then
    fail "no ${size}x${size} icon"
  else
    dims=$(od -A n -t u1 -j 16 -N 8 "$icon" | awk '{ print $1*16777216 + $2*65536 + $3*256 + $4, $5*16777216 + $6*65536 + $7*256 + $8 }')
    [ "$dims" = "$size $size" ] || fail "the ${size}x${size} icon is $dims"
  fi
done

desktop-file-validate "$prefix/share/applications/$ID.desktop" || fail "the desktop entry does not validate"
grep -qx "Icon=$ID" "$prefix/share/applications/$ID.desktop" || fail "the desktop entry names another icon"
grep -qx 'Categories=Game;ArcadeGame;' "$prefix/share/applications/$ID.desktop" || fail "the desktop entry's categories"
appstreamcli validate --no-net "$prefix/share/metainfo/$ID.metainfo.xml" || fail "the AppStream metadata does not validate"
grep -q "<release version=\"$VERSION\"" "$prefix/share/metainfo/$ID.metainfo.xml" || fail "the metadata's release is not $VERSION"
man --warnings -l "$prefix/share/man/man6/velmora.6" >/dev/null 2>"$prefix/man.err" && [ ! -s "$prefix/man.err" ] ||
  fail "the man page does not format cleanly: $(cat "$prefix/man.err")"

# The command line, from a folder with nothing in it: nothing opens a window.
cd "$prefix" || exit 1
game="$prefix/bin/velmora"
out=$("$game" --version) && [ "$out" = "velmora $VERSION" ] || fail "--version printed '$out'"
out=$("$game" --help) && grep -q '^Usage: velmora' <<<"$out" && grep -q 'XDG_DATA_HOME' <<<"$out" ||
  fail "--help did not print the usage with the save place"
for bad in --bogus -x extra --fullscreen=1; do
  "$game" "$bad" >"$prefix/out" 2>"$prefix/err"
  code=$?
  [ "$code" -eq 2 ] || fail "velmora $bad exited with $code, not 2"
  [ -s "$prefix/out" ] && fail "velmora $bad printed on stdout"
  head -n1 "$prefix/err" | grep -q "^velmora: .*'$bad'\|^velmora: .*'${bad:0:2}'" || fail "velmora $bad: first line '$(head -n1 "$prefix/err")'"
  grep -q '^Usage: velmora' "$prefix/err" || fail "velmora $bad did not print the usage"
done
for tool in velmora-replay velmora-replay-watch; do
  "$prefix/bin/$tool" --help >/dev/null || fail "$tool --help did not exit 0"
  "$prefix/bin/$tool" --bogus >/dev/null 2>&1
  [ $? -eq 2 ] || fail "$tool --bogus did not exit 2"
done
[ $status -eq 0 ] && echo "ok: installed, valid and answering on the command line"
exit $status
