# Shared by tools/play.sh and tools/test.sh: finds or installs what is needed,
# then configures and builds.
set -euo pipefail

VELMORA_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# The game's own: a compiler, CMake, and the libraries it links (Debian 12 names).
VELMORA_GAME_PACKAGES=(
  build-essential cmake pkg-config
  libsdl2-dev libsdl2-ttf-dev libpng-dev zlib1g-dev
)
# The board server, velmora-board: HTTP, JSON, SQLite, PostgreSQL's client,
# and OpenSSL, zlib and brotli (tokens, tickets, the page's compressed files);
# libcurl for the game's and the replay tools' link to a board.
VELMORA_BOARD_PACKAGES=(
  libcpp-httplib-dev nlohmann-json3-dev libsqlite3-dev libpq-dev libssl-dev libbrotli-dev
  libcurl4-openssl-dev
)
# Only for the tests, the benchmarks and the install check; PostgreSQL and wrk
# for the board's tests and benchmarks.
VELMORA_TEST_PACKAGES=(
  libgtest-dev libbenchmark-dev
  xvfb xdotool x11-apps x11-utils libx11-dev libxtst-dev openbox
  desktop-file-utils appstream man-db lintian imagemagick
  debhelper dpkg-dev fakeroot
  postgresql wrk
)
# The web page (tools/web.sh) and its checks: Emscripten, the browser for the
# headless check. Node and npm come from install_node.
VELMORA_WEB_PACKAGES=(emscripten chromium python3)
# The fuzz targets (tools/fuzz.sh): clang with its libFuzzer runtime.
VELMORA_FUZZ_PACKAGES=(clang libclang-rt-dev cmake pkg-config libpng-dev "${VELMORA_BOARD_PACKAGES[@]}")

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

apt_install() {
  echo "Installing: $*"
  as_root apt-get update
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "$@"
}

# install_missing_packages [PACKAGE...]: the ones dpkg does not list as
# installed (default: the game's and the tests' packages).
install_missing_packages() {
  local missing=() p wanted=("$@")
  [ ${#wanted[@]} -eq 0 ] && wanted=("${VELMORA_GAME_PACKAGES[@]}" "${VELMORA_TEST_PACKAGES[@]}")
  for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  apt_install "${missing[@]}"
}

# Sets VELMORA_MISSING to "what (Debian package)" for each part of the game's
# own requirements not found, whatever installed it.
find_missing_game_requirements() {
  VELMORA_MISSING=()
  command -v c++ >/dev/null 2>&1 || VELMORA_MISSING+=("a C++ compiler (build-essential)")
  command -v cmake >/dev/null 2>&1 || VELMORA_MISSING+=("cmake (cmake)")
  if ! command -v pkg-config >/dev/null 2>&1; then
    VELMORA_MISSING+=("pkg-config (pkg-config)")
  else
    local entry module package
    for entry in sdl2:libsdl2-dev SDL2_ttf:libsdl2-ttf-dev libpng:libpng-dev zlib:zlib1g-dev; do
      module=${entry%%:*}
      package=${entry#*:}
      pkg-config --exists "$module" || VELMORA_MISSING+=("$module ($package)")
    done
  fi
}

# For playing: checks first; installs only what is missing, and only with apt.
ensure_game_requirements() {
  find_missing_game_requirements
  [ ${#VELMORA_MISSING[@]} -eq 0 ] && return 0
  if ! command -v apt-get >/dev/null 2>&1; then
    echo "velmora: cannot build, missing:" >&2
    printf '  %s\n' "${VELMORA_MISSING[@]}" >&2
    echo "Install them with your system's package manager and run this again." >&2
    exit 1
  fi
  local packages=() item
  for item in "${VELMORA_MISSING[@]}"; do
    item=${item##*(}
    packages+=("${item%)}")
  done
  apt_install "${packages[@]}"
}

# Node.js and npm, unless a node is there already (a Node.js distribution
# that brings its own npm conflicts with Debian's npm package).
install_node() {
  command -v node >/dev/null 2>&1 || install_missing_packages nodejs
  command -v npm >/dev/null 2>&1 || install_missing_packages npm
}

# configure_and_build BUILD_DIR [cmake options...]
configure_and_build() {
  local dir=$1
  shift
  local jobs
  jobs=$(nproc 2>/dev/null || echo 2)
  cmake -S "$VELMORA_ROOT" -B "$dir" "$@"
  cmake --build "$dir" -j "$jobs"
}
