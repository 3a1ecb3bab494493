#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on) in build-fuzz/ and runs them.
#   scripts/fuzz.sh --ci                 replay every seed corpus, then run each target for 20 s
#   scripts/fuzz.sh SECONDS [TARGET...]  run each target (all by default) for SECONDS
# New inputs go to build-fuzz/corpus/TARGET; the seed corpora in fuzz/corpus
# are only read. A crash stops the script; its input is in build-fuzz/crashes.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/ensure_packages.sh

targets=(reader position_field key_decoder screen_render press_check press_build)
build=build-fuzz

install_clang() { ensure_packages clang libclang-rt-14-dev; }

build_targets() {
  scripts/setup.sh
  install_clang
  cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DQEL_FUZZ=ON >/dev/null
  cmake --build "$build" -j"$(nproc)" --target "${targets[@]/#/fuzz_}"
}

# Runs every seed once; any failure fails the script.
replay() {
  local t=$1 log="$build/replay-$1.log"
  echo "== replay $t ($(ls fuzz/corpus/"$t" | wc -l) seeds)"
  if ! "$build/fuzz/fuzz_$t" -runs=0 fuzz/corpus/"$t" >"$log" 2>&1; then
    tail -n 40 "$log"
    return 1
  fi
}

# Runs one target for $2 seconds and prints its executions.
run() {
  local t=$1 seconds=$2 log="$build/fuzz-$1.log"
  mkdir -p "$build/corpus/$t" "$build/crashes"
  echo "== fuzz $t for ${seconds}s"
  if ! "$build/fuzz/fuzz_$t" "$build/corpus/$t" fuzz/corpus/"$t" -dict=fuzz/dict/"$t".dict \
      -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
      -artifact_prefix="$build/crashes/$t-" >"$log" 2>&1; then
    grep -E 'ERROR|property broken|SUMMARY|Test unit written' "$log" || tail -n 30 "$log"
    return 1
  fi
  local units rate
  units=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  printf '   %s executions, %s per second, corpus %s inputs\n' "$units" "$rate" "$(ls "$build/corpus/$t" | wc -l)"
}

if [ "${1:-}" = "--ci" ]; then
  build_targets
  for t in "${targets[@]}"; do replay "$t"; done
  for t in "${targets[@]}"; do run "$t" 20; done
  exit 0
fi

seconds=${1:-60}
shift || true
[ $# -gt 0 ] && targets=("$@")
build_targets
for t in "${targets[@]}"; do run "$t" "$seconds"; done
