#!/usr/bin/env bash
# Builds qel-reader and the many-sessions benchmark (Release) and runs it:
# 200 readers at once on local pseudo-terminals, then 50 through a test sshd
# on 127.0.0.1 (that part needs root: it makes a test account, removed at
# the end). Bounded: each part stops after 4 minutes at most, and takes
# about 10 s on an idle 2-core machine. Wall-clock figures need an otherwise
# idle machine; the load average is printed beside them.
#   bench/sessions.sh                        both parts, at their full size
#   bench/sessions.sh --local 50 --ssh 0     other sizes
#   BUILD_DIR=somewhere bench/sessions.sh
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
dir=${BUILD_DIR:-build-bench}
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DQEL_BENCHMARKS=ON >/dev/null
cmake --build "$dir" -j"$(nproc)" --target qel-reader sessions_bench >/dev/null
# 200 sessions hold 600 descriptors in the benchmark.
ulimit -n 4096 2>/dev/null || true
"$dir/bench/sessions_bench" "$@"
