#!/usr/bin/env bash
# Installs what building and testing need, from Debian's packages, when missing.
set -euo pipefail

packages=(g++ cmake make pkg-config googletest libgtest-dev libgmock-dev libbenchmark-dev libvterm-dev libncurses-dev libcli11-dev nettle-dev nlohmann-json3-dev libutf8proc-dev
  groff-base bash-completion tmux screen chromium openssh-server openssh-client poppler-utils)
. "$(dirname "$0")/ensure_packages.sh"
# node and npm may come from elsewhere than Debian's packages; any will do.
command -v node >/dev/null && command -v npm >/dev/null || packages+=(nodejs npm)
ensure_packages "${packages[@]}"

# The browser tests' driver, from the npm registry at the locked versions;
# it uses the chromium above and never downloads a browser of its own.
web="$(dirname "$0")/../tests/web"
if ! cmp -s "$web/package-lock.json" "$web/node_modules/.installed-lock.json"; then
  (cd "$web" && npm ci --no-audit --no-fund --loglevel=error && cp package-lock.json node_modules/.installed-lock.json)
fi
