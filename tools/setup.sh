# Shared by tools/play.sh and tools/test.sh: installs the Debian 12 packages
# that are missing (as root, or through sudo), then configures and builds.
set -euo pipefail

VELMORA_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

VELMORA_PACKAGES=(
  build-essential cmake pkg-config
  libsdl2-dev libsdl2-ttf-dev libpng-dev zlib1g-dev libfontconfig-dev fonts-ipafont-gothic
  libgtest-dev libbenchmark-dev
  xvfb xdotool x11-apps x11-utils libx11-dev openbox
)
# The web page (tools/web.sh) and its checks: Emscripten, the browser for the
# headless check. Node and npm come from install_node.
VELMORA_WEB_PACKAGES=(emscripten chromium fonts-ipafont-gothic python3)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# install_missing_packages [PACKAGE...]   (default: the game's packages)
install_missing_packages() {
  local missing=() p wanted=("$@")
  [ ${#wanted[@]} -eq 0 ] && wanted=("${VELMORA_PACKAGES[@]}")
  for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  as_root apt-get update
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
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
