#!/bin/bash
# The game as a web page.
#   bash tools/web.sh build         builds the page into build-web/page/
#   bash tools/web.sh serve [PORT]  builds it if needed and serves it on
#                                   http://localhost:PORT/ (default 8000)
#   bash tools/web.sh test-deps     installs what the page's browser check
#                                   needs (puppeteer-core into build-web/npm)
# Installs what is missing (Emscripten) first.
. "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

WEB_BUILD="$VELMORA_ROOT/build-web"
WEB_PAGE="$WEB_BUILD/page"
# Debian's Emscripten finds its JavaScript modules (acorn) only through NODE_PATH.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

build_page() {
  install_missing_packages "${VELMORA_WEB_PACKAGES[@]}"
  install_node
  local jobs
  jobs=$(nproc 2>/dev/null || echo 2)
  emcmake cmake -S "$VELMORA_ROOT" -B "$WEB_BUILD" -DCMAKE_BUILD_TYPE=Release \
    -DVELMORA_BUILD_TESTS=OFF -DVELMORA_BUILD_BENCH=OFF >/dev/null
  cmake --build "$WEB_BUILD" -j "$jobs"
  echo "Page: $WEB_PAGE"
}

# The npm package the browser check drives Chromium with; never a browser of its own.
PUPPETEER_VERSION=24
test_deps() {
  install_missing_packages "${VELMORA_WEB_PACKAGES[@]}"
  install_node
  [ -d "$WEB_BUILD/npm/node_modules/puppeteer-core" ] && return 0
  mkdir -p "$WEB_BUILD/npm"
  PUPPETEER_SKIP_DOWNLOAD=1 npm install --prefix "$WEB_BUILD/npm" --no-audit --no-fund --loglevel=error \
    "puppeteer-core@$PUPPETEER_VERSION"
}

case "${1:-}" in
  build)
    build_page
    ;;
  serve)
    port=${2:-8000}
    if ! [[ "$port" =~ ^[0-9]+$ ]] || [ "$port" -lt 1 ] || [ "$port" -gt 65535 ]; then
      echo "web.sh: PORT must be a number from 1 to 65535, not '$port'" >&2
      exit 2
    fi
    [ -f "$WEB_PAGE/velmora.wasm" ] && [ -f "$WEB_PAGE/index.html" ] || build_page
    echo "Serving $WEB_PAGE on http://localhost:$port/ (Ctrl+C stops)"
    cd "$WEB_PAGE"
    exec python3 -m http.server "$port" --bind 127.0.0.1
    ;;
  test-deps)
    test_deps
    ;;
  *)
    echo "usage: bash tools/web.sh build | serve [PORT] | test-deps" >&2
    exit 2
    ;;
esac
