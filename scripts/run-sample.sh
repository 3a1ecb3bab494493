#!/usr/bin/env bash
# Builds qel-reader (installing what is missing) and starts it on the sample issue.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build >/dev/null
cmake --build build -j"$(nproc)" --target qel-reader >/dev/null
exec build/qel-reader examples
