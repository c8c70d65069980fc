#!/bin/bash
# The Debian package as a packager makes it: `dpkg-buildpackage -b -us -uc` on
# a clean copy of the source tree, lintian with no error and no warning, the
# package installed by dpkg into a scratch root (its own database, nothing of
# this machine's touched), the game started from there under Xvfb and drawing
# its title, and the package removed again leaving nothing behind.
# Usage: package_check.sh SOURCE_DIR WORK_DIR VERSION APP_ID
# WORK_DIR keeps the copy at a fixed place, so a compiler cache (ccache, as
# CMAKE_CXX_COMPILER_LAUNCHER names it) serves the next run.
set -uo pipefail
SOURCE=$(cd "$1" && pwd) WORK=$2 VERSION=$3 ID=$4
status=0
fail() { echo "FAIL: $*" >&2; status=1; }

mkdir -p "$WORK"
WORK=$(cd "$WORK" && pwd)
rm -rf "$WORK/src" "$WORK/root" "$WORK"/velmora*_* "$WORK"/*.log
mkdir -p "$WORK/src"
# The files of the checkout, as a fresh clone (with what is not yet committed)
# has them; no build folder.
if git -C "$SOURCE" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git -C "$SOURCE" ls-files -z -co --exclude-standard | tar -C "$SOURCE" --null -cf - -T - | tar -C "$WORK/src" -xf -
else
  tar -C "$SOURCE" --exclude='./build*' --exclude='./obj-*' -cf - . | tar -C "$WORK/src" -xf -
fi
[ -x "$WORK/src/debian/rules" ] || { echo "FAIL: no debian/rules in the copy" >&2; exit 1; }

launcher=${CMAKE_CXX_COMPILER_LAUNCHER:-}
start=$(date +%s)
(cd "$WORK/src" && env ${launcher:+CMAKE_C_COMPILER_LAUNCHER=$launcher CCACHE_BASEDIR=$WORK/src} \
   DEB_BUILD_OPTIONS="parallel=$(nproc)" dpkg-buildpackage -b -us -uc) >"$WORK/build.log" 2>&1 ||
  { tail -n 40 "$WORK/build.log"; echo "FAIL: dpkg-buildpackage -b -us -uc" >&2; exit 1; }
changes=$(ls "$WORK"/velmora_"$VERSION"_*.changes 2>/dev/null | head -n1)
deb=$(ls "$WORK"/velmora_"$VERSION"_*.deb 2>/dev/null | head -n1)
[ -n "$deb" ] && [ -n "$changes" ] || { echo "FAIL: no velmora_${VERSION} package made" >&2; exit 1; }
echo "built $(basename "$deb") ($(stat -c %s "$deb") bytes) in $(($(date +%s) - start)) s"
# The build used dpkg-buildflags' hardening.
for flag in -D_FORTIFY_SOURCE=2 -Wl,-z,now; do
  grep -q -- "$flag" "$WORK/build.log" || fail "the build did not use $flag"
done

# lintian on what was built (the package and its build record): no error, no warning.
lintian --fail-on error,warning --tag-display-limit 0 "$changes" 2>&1 | grep -v 'root privileges' >"$WORK/lintian.txt"
[ "${PIPESTATUS[0]}" -eq 0 ] ||
  fail "lintian: $(grep -E '^[EW]: ' "$WORK/lintian.txt" | head -n 20; tail -n 3 "$WORK/lintian.txt")"
echo "lintian: $(grep -c '^[EW]: ' "$WORK/lintian.txt") errors and warnings, $(grep -c '^[IPX]: ' "$WORK/lintian.txt") other notes"
[ -s "$WORK/lintian.txt" ] && sed 's/^/  /' "$WORK/lintian.txt"

# The games layout and what desktops and packagers look for.
contents=$(dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|')
for f in /usr/games/velmora /usr/games/velmora-replay /usr/games/velmora-replay-watch \
         /usr/share/games/velmora/画像/Title.png /usr/share/games/velmora/font/LICENSE.txt \
         "/usr/share/applications/$ID.desktop" "/usr/share/metainfo/$ID.metainfo.xml" \
         "/usr/share/icons/hicolor/64x64/apps/$ID.png" /usr/share/man/man6/velmora.6.gz \
         /usr/share/man/man6/velmora-replay-watch.6.gz /usr/share/doc/velmora/copyright \
         /usr/share/doc/velmora/changelog.gz; do
  grep -qxF "$f" <<<"$contents" || fail "the package has no $f"
done
grep -q '^/usr/local' <<<"$contents" && fail "the package puts files under /usr/local"

# Installed by dpkg into a root of its own: an empty database, so the
# dependencies are this machine's libraries (--force-depends).
root="$WORK/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
dpkg_root() {
  local extra=()
  [ "$(id -u)" -eq 0 ] || extra=(--force-not-root)
  dpkg --root="$root" --log=/dev/null --force-depends "${extra[@]}" "$@"
}
dpkg_root -i "$deb" >"$WORK/dpkg.log" 2>&1 || { cat "$WORK/dpkg.log"; fail "dpkg --root -i"; }
dpkg_root -s velmora 2>/dev/null | grep -qx 'Status: install ok installed' || fail "dpkg does not list velmora as installed"
game="$root/usr/games/velmora"
for tool in velmora velmora-replay velmora-replay-watch velmora-board; do
  [ -e "$root/usr/games/$tool" ] || [ -e "$root/usr/bin/$tool" ] || continue
  program=$root/usr/games/$tool
  [ -e "$program" ] || program=$root/usr/bin/$tool
  out=$("$program" --version 2>&1) && [ "$out" = "$tool $VERSION" ] || fail "$tool --version printed '$out'"
done

# Started from the scratch root, from an empty folder, in an X server of its
# own: the window opens and shows the title picture (many colours, not a
# black or single-colour window), found from the program's own place.
if command -v Xvfb >/dev/null && command -v xdotool >/dev/null && command -v import >/dev/null; then
  mkdir -p "$WORK/home" "$WORK/empty"
  cat >"$WORK/start.sh" <<'EOF'
set -u
cd "$WORK/empty" || exit 1
env -u VELMORA_DATA_DIR -u SDL_VIDEODRIVER XDG_DATA_DIRS="$WORK/none" XDG_RUNTIME_DIR="$WORK" HOME="$WORK/home" \
  "$GAME" >"$WORK/game.out" 2>"$WORK/game.err" &
game=$!
wid=
for _ in $(seq 150); do
  wid=$(xdotool search --onlyvisible --name '^Velmora$' 2>/dev/null | head -n1)
  [ -n "$wid" ] && break
  kill -0 "$game" 2>/dev/null || break
  sleep 0.2
done
colours=0
if [ -n "$wid" ]; then
  # The first frames may still be black: look again for a few seconds.
  for _ in $(seq 25); do
    colours=$(import -window "$wid" png:- 2>/dev/null | identify -format '%k' - 2>/dev/null || echo 0)
    [ "${colours:-0}" -ge 16 ] && break
    sleep 0.2
  done
fi
kill "$game" 2>/dev/null
wait "$game" 2>/dev/null
echo "window=${wid:-none} colours=${colours:-0}"
EOF
  result=$(WORK="$WORK" GAME="$game" bash "$(dirname "$0")/platform/in_xvfb.sh" bash "$WORK/start.sh")
  echo "the installed game under Xvfb: $result"
  [[ $result == *"window=none"* ]] && fail "the installed game opened no window: $(cat "$WORK/game.err")"
  colours=${result##*colours=}
  [ "${colours:-0}" -ge 16 ] || fail "the installed game's window shows $colours colours, not its title: $(cat "$WORK/game.err")"
  grep -q "not found" "$WORK/game.err" && fail "the installed game did not find its pictures: $(cat "$WORK/game.err")"
else
  fail "Xvfb, xdotool or ImageMagick's import is missing (tools/setup.sh installs them)"
fi

# Removed by dpkg: nothing of it is left but dpkg's own records.
dpkg_root --purge velmora >>"$WORK/dpkg.log" 2>&1 || fail "dpkg --root --purge: $(tail -n 5 "$WORK/dpkg.log")"
left=$(cd "$root" && find . -path ./var/lib/dpkg -prune -o ! -type d -print | head -n 5)
[ -z "$left" ] || fail "dpkg --purge left: $left"

[ $status -eq 0 ] && echo "ok: dpkg-buildpackage built velmora $VERSION, lintian-clean, installed by dpkg, started, removed"
exit $status
