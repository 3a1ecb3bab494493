#!/usr/bin/env bash
# Installs what building and testing need, from Debian's packages, when missing.
#   scripts/setup.sh           the programs and every test
#   scripts/setup.sh --build   the programs alone (qel-reader, qel-press)
set -euo pipefail

# What the programs need: a compiler, CMake, terminfo, CLI11, nettle,
# nlohmann-json and utf8proc.
build=(g++ cmake make pkg-config libncurses-dev libcli11-dev nettle-dev nlohmann-json3-dev libutf8proc-dev)
# What the tests need besides: GoogleTest, libvterm, the multiplexers, a
# browser and its driver, sshd, poppler and groff.
tests=(googletest libgtest-dev libgmock-dev libbenchmark-dev libvterm-dev
  groff-base bash-completion tmux screen chromium openssh-server openssh-client poppler-utils)
. "$(dirname "$0")/ensure_packages.sh"

if [ "${1:-}" = "--build" ]; then
  ensure_packages "${build[@]}"
  exit 0
fi

packages=("${build[@]}" "${tests[@]}")
# node and npm may come from elsewhere than Debian's packages; any will do.
command -v node >/dev/null && command -v npm >/dev/null || packages+=(nodejs npm)
ensure_packages "${packages[@]}"

# The browser tests' driver, from the npm registry at the locked versions;
# it uses the chromium above and never downloads a browser of its own.
web="$(dirname "$0")/../tests/web"
if ! cmp -s "$web/package-lock.json" "$web/node_modules/.installed-lock.json"; then
  (cd "$web" && npm ci --no-audit --no-fund --loglevel=error && cp package-lock.json node_modules/.installed-lock.json)
fi
