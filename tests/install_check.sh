#!/bin/bash
# `cmake --install` into an empty prefix: every installed file in place, the
# desktop entry and the AppStream metadata valid, the icons at their sizes,
# the installed game finding its pictures (also moved, and saying so when
# they are gone), the installed programs' command lines, and an uninstall that
# leaves nothing behind.
# Usage: install_check.sh BUILD_DIR VERSION APP_ID [BINDIR DATADIR]
# (the layout the build was configured with; default bin and share).
set -uo pipefail
BUILD=$1 VERSION=$2 ID=$3 BINDIR=${4:-bin} DATADIR=${5:-share}
# The board server is installed when the build has it.
programs=(velmora velmora-replay velmora-replay-watch)
grep -q '^VELMORA_WITH_BOARD:INTERNAL=ON' "$BUILD/CMakeCache.txt" && programs+=(velmora-board)
top=$(mktemp -d /tmp/velmora-install-XXXXXX)
trap 'rm -rf "$top"' EXIT
prefix="$top/prefix"
status=0
fail() { echo "FAIL: $*" >&2; status=1; }

# Stripped, as packages install programs.
cmake --install "$BUILD" --prefix "$prefix" --strip >"$top/install.log" 2>&1 || { cat "$top/install.log"; echo "FAIL: cmake --install" >&2; exit 1; }

for f in "${programs[@]}"; do
  [ -x "$prefix/$BINDIR/$f" ] || fail "$BINDIR/$f is not installed"
done
[ "$(find "$prefix/$DATADIR/velmora/画像" -name '*.png' | wc -l)" -eq 11 ] || fail "not eleven pictures in $DATADIR/velmora/画像"
# Nothing of the build machine's folders inside the programs. A sanitizer
# build keeps its source locations in its reports by design, and no package is
# made from one, so the check is for plain builds (the package check's is one).
source_dir=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$BUILD/CMakeCache.txt")
if grep -q '^VELMORA_SANITIZE:BOOL=ON' "$BUILD/CMakeCache.txt"; then
  echo "note: sanitizer build, its source locations are kept; the build path check is left to plain builds"
else
  for f in "${programs[@]}"; do
    for dir in "$source_dir" "$(cd "$BUILD" && pwd)"; do
      grep -qaF "$dir" "$prefix/$BINDIR/$f" && fail "$BINDIR/$f contains the build path $dir"
    done
  done
fi
# Where desktops look, whatever the data layout.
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
for page in "${programs[@]}"; do
  man --warnings -l "$prefix/share/man/man6/$page.6" >"$top/man.out" 2>"$top/man.err" && [ ! -s "$top/man.err" ] ||
    fail "the man page $page.6 does not format cleanly: $(cat "$top/man.err")"
  grep -q "SEE ALSO" "$top/man.out" || fail "the man page $page.6 has no SEE ALSO"
done
# The game's man page and --help name every key and the settings file.
for word in F11 Alt+Enter Ctrl+Q settings.conf gamecontrollerdb.txt; do
  MANWIDTH=200 man -l "$prefix/share/man/man6/velmora.6" 2>/dev/null | grep -qF "$word" || fail "the man page does not name $word"
  "$prefix/$BINDIR/velmora" --help | grep -qF "$word" || fail "--help does not name $word"
done

# The game from an empty folder with no display: past the pictures, it stops
# only for the display. Moved as a whole, it still finds them; without them it
# says where it looked and exits with 1 (no display: no message box).
mkdir -p "$top/empty"
cd "$top/empty" || exit 1
run_without_display() {
  env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u VELMORA_DATA_DIR XDG_DATA_DIRS="$top/none" \
    XDG_RUNTIME_DIR="$top" HOME="$top/home" timeout 20 "$1" >"$top/out" 2>"$top/err"
}
installed_data=$(sed -n 's/^VELMORA_DATA_DIR:PATH=//p' "$BUILD/CMakeCache.txt")
for where in prefix moved; do
  run_without_display "$top/$where/$BINDIR/velmora"
  grep -q "no display" "$top/err" && ! grep -q "not found" "$top/err" ||
    fail "the game in $where/ did not find its pictures: $(cat "$top/err")"
  [ "$where" = prefix ] && mv "$prefix" "$top/moved"
done
mv "$top/moved" "$prefix"
if [ -d "$installed_data/画像" ]; then
  echo "skipped: the case without pictures, as $installed_data/画像 exists on this machine"
else
  mv "$prefix/$DATADIR/velmora" "$top/away"
  run_without_display "$prefix/$BINDIR/velmora"
  code=$?
  [ "$code" -eq 1 ] || fail "without pictures the game exited with $code, not 1"
  grep -q "^velmora: The game's pictures were not found. Looked for the folder .*$DATADIR/velmora/画像" "$top/err" ||
    fail "without pictures the game said: $(cat "$top/err")"
  mv "$top/away" "$prefix/$DATADIR/velmora"
fi

# The command line, from a folder with nothing in it: nothing opens a window.
game="$prefix/$BINDIR/velmora"
for flag in --version -V; do
  out=$("$game" $flag) && [ "$out" = "velmora $VERSION" ] || fail "$flag printed '$out'"
done
"$game" -h | grep -q '^Usage: velmora' || fail "-h did not print the usage"
out=$("$game" --help) && grep -q '^Usage: velmora' <<<"$out" && grep -q 'XDG_DATA_HOME' <<<"$out" ||
  fail "--help did not print the usage with the save place"
for bad in --bogus -x extra --fullscreen=1; do
  "$game" "$bad" >"$top/out" 2>"$top/err"
  code=$?
  [ "$code" -eq 2 ] || fail "velmora $bad exited with $code, not 2"
  [ -s "$top/out" ] && fail "velmora $bad printed on stdout"
  head -n1 "$top/err" | grep -q "^velmora: .*'$bad'\|^velmora: .*'${bad:0:2}'" || fail "velmora $bad: first line '$(head -n1 "$top/err")'"
  grep -q '^Usage: velmora' "$top/err" || fail "velmora $bad did not print the usage"
done
if [[ " ${programs[*]} " == *" velmora-board "* ]]; then
  [ -s "$prefix/lib/systemd/system/velmora-board.service" ] || fail "lib/systemd/system/velmora-board.service is not installed"
  grep -qF "ExecStart=$prefix/$BINDIR/velmora-board " "$prefix/lib/systemd/system/velmora-board.service" ||
    grep -q "ExecStart=/.*/$BINDIR/velmora-board " "$prefix/lib/systemd/system/velmora-board.service" ||
    fail "the systemd unit does not start $BINDIR/velmora-board"
  out=$("$prefix/$BINDIR/velmora-board" --version) && [ "$out" = "velmora-board $VERSION" ] ||
    fail "velmora-board --version printed '$out'"
fi
for tool in "${programs[@]:1}"; do
  "$prefix/$BINDIR/$tool" --help >/dev/null || fail "$tool --help did not exit 0"
  "$prefix/$BINDIR/$tool" --bogus >/dev/null 2>&1
  [ $? -eq 2 ] || fail "$tool --bogus did not exit 2"
done

# The uninstall removes every file and every folder it made.
cmake --build "$BUILD" --target uninstall >"$top/uninstall.log" 2>&1 || fail "uninstall: $(cat "$top/uninstall.log")"
left=$(cd "$prefix" && find . -mindepth 1 | head -n 5)
[ -z "$left" ] || fail "the uninstall left: $left"
[ $status -eq 0 ] && echo "ok: installed, valid, finding its pictures, answering on the command line, uninstalled"
exit $status
