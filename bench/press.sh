#!/usr/bin/env bash
# qel-press's time and peak memory against the size of the issue, as one
# Markdown table: an issue of two short articles and a last one of N lines,
# N doubling from 2,000 to 64,000, each command run once on it (check, build,
# list, show of the long article, web). Then the ratio of each doubling's
# time, which should stay at most 2 (within 20 %). Then the large issues:
# a source of about 100 MB whose last article has 1,500,000 lines (check,
# build, list, show), and web on an issue of about 10 MB.
#   bench/press.sh                     builds in build-bench/
#   BUILD_DIR=somewhere bench/press.sh
#   LINES="2000 4000" bench/press.sh   other sizes ("" for none)
#   LARGE=0 bench/press.sh             without the large issues
set -euo pipefail
cd "$(dirname "$0")/.."

dir=${BUILD_DIR:-build-bench}
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$dir" -j"$(nproc)" --target qel-press >/dev/null
press="$PWD/$dir/qel-press"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The source: two short articles, then the long one. (Every article but
# the last must start within the first 99,999 bytes, the most a position
# field names, so a large issue is large by its last article.)
write_source() {
  awk -v n="$1" 'BEGIN {
    print "@ A short one"; print "Two lines"; print "of text."
    print "@ Another"; print "One line."
    print "@ The long one"
    for (i = 1; i <= n; i++) printf "Line %d of the long article, words to fill a line of a page.\n", i
  }' >"$work/source.txt"
}

# "seconds kB" of one run, its output thrown away.
measure() {
  /usr/bin/time -f '%e %M' -o "$work/time" "$@" >/dev/null 2>"$work/err" || {
    cat "$work/err" >&2
    return 1
  }
  cat "$work/time"
}

cell() { awk '{ printf "%.2f s, %.1f MB", $1, $2 / 1024 }' <<<"$1"; }

printf '| lines | data file | check | build | list | show | web | web page |\n'
printf '|---:|---:|---:|---:|---:|---:|---:|---:|\n'
previous=""
ratios=""
for n in ${LINES-2000 4000 8000 16000 32000 64000}; do
  write_source "$n"
  build=$(measure "$press" build "$work/source.txt" -o "$work/issue.qel" --force)
  check=$(measure "$press" check "$work/issue.qel")
  list=$(measure "$press" list "$work/issue.qel")
  show=$(measure "$press" show "$work/issue.qel" 3)
  web=$(measure "$press" web "$work/issue.qel" -o "$work/issue.html" --force)
  printf '| %d | %d kB | %s | %s | %s | %s | %s | %d kB |\n' "$n" $(($(stat -c %s "$work/issue.qel") / 1024)) \
    "$(cell "$check")" "$(cell "$build")" "$(cell "$list")" "$(cell "$show")" "$(cell "$web")" \
    $(($(stat -c %s "$work/issue.html") / 1024))
  seconds=${web%% *}
  if [ -n "$previous" ]; then
    ratios+="$(awk -v a="$previous" -v b="$seconds" 'BEGIN { printf "%.2f", (a > 0 ? b / a : 0) }') "
  fi
  previous=$seconds
done
printf '\nweb: time of each doubling over the one before: %s\n' "${ratios:-none}"

if [ -n "${LARGE:-1}" ] && [ "${LARGE:-1}" != 0 ]; then
  printf '\n| issue | source | check | build | list | show | web |\n|---|---:|---:|---:|---:|---:|---:|\n'
  write_source 1500000
  source_mb=$(($(stat -c %s "$work/source.txt") / 1048576))
  build=$(measure "$press" build "$work/source.txt" -o "$work/issue.qel" --force)
  check=$(measure "$press" check "$work/issue.qel")
  list=$(measure "$press" list "$work/issue.qel")
  show=$(measure "$press" show "$work/issue.qel" 3)
  printf '| last article 1,500,000 lines | %d MB | %s | %s | %s | %s | |\n' "$source_mb" \
    "$(cell "$check")" "$(cell "$build")" "$(cell "$list")" "$(cell "$show")"
  write_source 150000
  "$press" build "$work/source.txt" -o "$work/issue.qel" --force 2>/dev/null
  web=$(measure "$press" web "$work/issue.qel" -o "$work/issue.html" --force)
  printf '| last article 150,000 lines | %d MB | | | | | %s |\n' $(($(stat -c %s "$work/source.txt") / 1048576)) "$(cell "$web")"
fi
