#!/usr/bin/env bash
# Builds qel-reader and the benchmarks (Release) and prints one table: the
# design's figures measured on an 80x25 pseudo-terminal, each against its
# bound or against less on the same text. Takes about two minutes; give it
# an otherwise idle machine, since wall-clock figures are among them.
#   bench/run.sh                       builds in build-bench/
#   BUILD_DIR=somewhere bench/run.sh
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
. scripts/ensure_packages.sh
command -v less >/dev/null || ensure_packages less

dir=${BUILD_DIR:-build-bench}
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DQEL_BENCHMARKS=ON >/dev/null
cmake --build "$dir" -j"$(nproc)" --target qel-reader pty_bench news_bench >/dev/null
"$dir/bench/pty_bench" "$(command -v less)"
