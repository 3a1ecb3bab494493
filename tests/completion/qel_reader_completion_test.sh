#!/usr/bin/env bash
# Runs the bash completion of qel-reader on command lines, as bash-completion
# would, in a directory of sample files, and compares what it offers.
#   qel_reader_completion_test.sh path/to/completion/qel-reader
set -uo pipefail

completion=$(realpath "$1")
# shellcheck source=/dev/null
source /usr/share/bash-completion/bash_completion || exit 1
# shellcheck source=/dev/null
source "$completion" || exit 1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir notes
touch NEWS0001.QEL old.qel 'spring issue.QEL' issue.txt -- -dash.qel

# Prints the offers for the command line, the word under the cursor last,
# sorted and joined by "|".
offers() {
  COMP_LINE=$1
  COMP_POINT=${#COMP_LINE}
  read -ra COMP_WORDS <<<"$COMP_LINE"
  [[ $COMP_LINE == *' ' ]] && COMP_WORDS+=('')
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _qel_reader qel-reader "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd'|'
}

failures=0
check() {
  local got
  got=$(offers "$1")
  if [[ $got != "$2" ]]; then
    printf 'FAIL  "%s"\n  expected: %s\n  got:      %s\n' "$1" "$2" "$got"
    failures=$((failures + 1))
  fi
}

# Directories and data files; issue.txt is neither.
data_files='-dash.qel|NEWS0001.QEL|notes|old.qel|spring issue.QEL'
check 'qel-reader ' "$data_files"
check 'qel-reader N' 'NEWS0001.QEL'
check 'qel-reader s' 'spring issue.QEL'
check 'qel-reader no' 'notes'
check 'qel-reader -' '--help|--version'
check 'qel-reader --v' '--version'
check 'qel-reader -- ' "$data_files"
check 'qel-reader -- -' '-dash.qel'
check 'qel-reader old.qel ' ''
check 'qel-reader old.qel -' ''
check 'qel-reader -- old.qel ' ''

if ((failures > 0)); then
  echo "$failures command lines completed wrongly"
  exit 1
fi
echo "every command line completed as expected"
