#!/bin/bash
# `cmake --install` into an empty prefix: every installed file in place, the
# desktop entry and the AppStream metadata valid, the icons at their sizes,
# the installed game finding its pictures (also moved, and saying so when
# they are gone), the installed programs' command lines, and an uninstall that
# removes what the install put there and nothing else: not a folder that was
# there before, nothing of a packaging install (DESTDIR) outside its staging
# folder, and nothing at all when the manifest names paths outside the prefix.
# Usage: install_check.sh BUILD_DIR VERSION APP_ID [BINDIR DATADIR]
# (the layout the build was configured with; default bin and share).
set -uo pipefail
BUILD=$(cd "$1" && pwd) VERSION=$2 ID=$3 BINDIR=${4:-bin} DATADIR=${5:-share}
# The board server is installed when the build has it.
programs=(velmora velmora-replay velmora-replay-watch)
grep -q '^VELMORA_WITH_BOARD:INTERNAL=ON' "$BUILD/CMakeCache.txt" && programs+=(velmora-board)
top=$(mktemp -d /tmp/velmora-install-XXXXXX)
trap 'rm -rf "$top"' EXIT
prefix="$top/prefix"
status=0
fail() { echo "FAIL: $*" >&2; status=1; }

# A folder there before the install, with a file of someone else's, and an
# empty one: the uninstall leaves both (as /usr/games must stay on a system).
mkdir -p "$prefix/share/applications" "$prefix/share/man/man6"
echo other >"$prefix/share/applications/other.desktop"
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
installed_data=$(sed -n 's/^VELMORA_INSTALLED_DATA_DIR:INTERNAL=//p' "$BUILD/CMakeCache.txt")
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
# A wrong command line: one line naming it and pointing to --help, status 2.
for tool in velmora velmora-replay velmora-replay-watch; do
  for bad in --bogus -x; do
    "$prefix/$BINDIR/$tool" "$bad" >"$top/out" 2>"$top/err"
    code=$?
    [ "$code" -eq 2 ] || fail "$tool $bad exited with $code, not 2"
    [ -s "$top/out" ] && fail "$tool $bad printed on stdout"
    [ "$(wc -l <"$top/err")" -eq 1 ] && grep -q "^$tool: .*'$bad'.*--help" "$top/err" ||
      fail "$tool $bad said: $(head -n 3 "$top/err")"
  done
  "$prefix/$BINDIR/$tool" --help | grep -qi '^usage: '"$tool" || fail "$tool --help did not print its usage"
  out=$("$prefix/$BINDIR/$tool" --version) && [ "$out" = "$tool $VERSION" ] || fail "$tool --version printed '$out'"
done
for bad in extra --fullscreen=1; do
  "$game" "$bad" >/dev/null 2>"$top/err"
  [ $? -eq 2 ] && [ "$(wc -l <"$top/err")" -eq 1 ] || fail "velmora $bad: $(head -n 3 "$top/err")"
done
if [[ " ${programs[*]} " == *" velmora-board "* ]]; then
  [ -s "$prefix/lib/systemd/system/velmora-board.service" ] || fail "lib/systemd/system/velmora-board.service is not installed"
  grep -qF "ExecStart=$prefix/$BINDIR/velmora-board " "$prefix/lib/systemd/system/velmora-board.service" ||
    grep -q "ExecStart=/.*/$BINDIR/velmora-board " "$prefix/lib/systemd/system/velmora-board.service" ||
    fail "the systemd unit does not start $BINDIR/velmora-board"
  out=$("$prefix/$BINDIR/velmora-board" --version) && [ "$out" = "velmora-board $VERSION" ] ||
    fail "velmora-board --version printed '$out'"
fi

# A manifest naming a path outside the prefix (added by hand, or written by
# another install) is refused whole: nothing is removed, not even the files
# inside the prefix.
manifest="$BUILD/install_manifest.txt"
cp "$manifest" "$top/manifest.kept"
mkdir -p "$top/outside"
for outside in "$top/outside/keep.txt" "$prefix/../outside/keep.txt" "outside/keep.txt"; do
  echo kept >"$top/outside/keep.txt"
  { cat "$top/manifest.kept"; echo; echo "$outside"; } >"$manifest"
  if cmake --build "$BUILD" --target uninstall >"$top/uninstall.log" 2>&1; then
    fail "the uninstall went ahead with $outside in the manifest"
  fi
  # (cmake wraps its messages: the lines are joined first.)
  tr -s '\n ' '  ' <"$top/uninstall.log" | grep -q "Not uninstalling anything: .* names 1 path(s) outside $prefix," ||
    fail "the refused uninstall said: $(grep -v '^gmake' "$top/uninstall.log")"
  [ -f "$top/outside/keep.txt" ] && [ -x "$prefix/$BINDIR/velmora" ] ||
    fail "the refused uninstall (manifest naming $outside) removed files"
done
cp "$top/manifest.kept" "$manifest"

# The uninstall removes every file the install put there and every folder it
# made; the folders that were there before stay, with what is in them.
cmake --build "$BUILD" --target uninstall >"$top/uninstall.log" 2>&1 || fail "uninstall: $(cat "$top/uninstall.log")"
left=$(cd "$prefix" && find . -mindepth 1 | sort | tr '\n' ' ')
[ "$left" = "./share ./share/applications ./share/applications/other.desktop ./share/man ./share/man/man6 " ] ||
  fail "the uninstall left or removed the wrong things: $left"

# A packager's install (DESTDIR, prefix /usr) into a staging folder: the
# uninstall after it works in the staging folder only, never on /usr.
DESTDIR="$top/stage" cmake --install "$BUILD" --prefix /usr >"$top/install.log" 2>&1 ||
  fail "the DESTDIR install: $(tail -n 5 "$top/install.log")"
[ -x "$top/stage/usr/$BINDIR/velmora" ] || fail "the DESTDIR install put no game in the staging folder"
cmake --build "$BUILD" --target uninstall >"$top/uninstall.log" 2>&1 || fail "uninstall: $(cat "$top/uninstall.log")"
grep -E "Removing" "$top/uninstall.log" | grep -v -- "-- Removing \(empty folder \)\?$top/stage/usr/" | head -n 3 |
  grep . && fail "the uninstall after the DESTDIR install worked outside its staging folder"
left=$(cd "$top/stage" && find . -mindepth 1 | head -n 3)
[ "$left" = "./usr" ] || fail "the uninstall after the DESTDIR install left: $left"

[ $status -eq 0 ] && echo "ok: installed, valid, finding its pictures, answering on the command line, uninstalled with care"
exit $status
