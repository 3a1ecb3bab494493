#!/usr/bin/env bash
# Builds qel-reader (installing only what building it needs) and starts it
# on the sample issue. The tests' own tools come with scripts/test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --build
cmake -S . -B build -DBUILD_TESTING=OFF >/dev/null
cmake --build build -j"$(nproc)" --target qel-reader >/dev/null
exec build/qel-reader examples
