#!/usr/bin/env bash
# Sets up what is missing, builds everything and runs every test.
#   scripts/test.sh              release build in build/
#   scripts/test.sh --sanitize   AddressSanitizer + UndefinedBehaviorSanitizer build in build-asan/
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

dir=build
# BUILD_TESTING on: scripts/run-sample.sh may have configured the same
# folder without the tests.
flags=(-DQEL_WERROR=ON -DBUILD_TESTING=ON)
timeout=()
if [ "${1:-}" = "--sanitize" ]; then
  dir=build-asan
  flags+=(-DQEL_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
  # The instrumented programs run several times slower; on a busy machine
  # the longest tests (a 100 MB article paged through) pass the release
  # build's bound for a hang without hanging.
  timeout=(--timeout 150)
fi

cmake -S . -B "$dir" "${flags[@]}" >/dev/null
cmake --build "$dir" -j"$(nproc)"
ctest --test-dir "$dir" --output-on-failure -j"$(nproc)" "${timeout[@]}"
