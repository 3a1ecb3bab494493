#!/usr/bin/env bash
# Runs the bash completion of qel-press on command lines, as bash-completion
# would, in a directory of sample files, and compares what it offers.
#   qel_press_completion_test.sh path/to/completion/qel-press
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
touch NEWS0001.QEL old.qel 'spring issue.QEL' issue.txt

# Prints the offers for the command line, the word under the cursor last,
# sorted and joined by "|".
offers() {
  COMP_LINE=$1
  COMP_POINT=${#COMP_LINE}
  read -ra COMP_WORDS <<<"$COMP_LINE"
  [[ $COMP_LINE == *' ' ]] && COMP_WORDS+=('')
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _qel_press qel-press "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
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

data_files='NEWS0001.QEL|notes|old.qel|spring issue.QEL'
check 'qel-press ' 'build|check|list|preview|show|web'
check 'qel-press web ' "$data_files"
check 'qel-press web NEWS0001.QEL -' '--help|-o'
check 'qel-press p' 'preview'
check 'qel-press -' '--help|--version'
check 'qel-press build ' "NEWS0001.QEL|issue.txt|notes|old.qel|spring issue.QEL"
check 'qel-press build issue.txt -' '--help|-o'
check 'qel-press build issue.txt -o ' "$data_files"
check 'qel-press build issue.txt -o out.QEL ' ''
check 'qel-press check ' "$data_files"
check 'qel-press list N' 'NEWS0001.QEL'
check 'qel-press check NEWS0001.QEL ' ''
check 'qel-press check --' '--help'
check 'qel-press show ' "$data_files"
check 'qel-press show NEWS0001.QEL ' ''
check 'qel-press preview ' "$data_files"
check 'qel-press preview NEWS0001.QEL -' '--format|--help|--keys'
check 'qel-press preview NEWS0001.QEL --format ' 'ansi|html|text'
check 'qel-press preview NEWS0001.QEL --format h' 'html'
check 'qel-press preview NEWS0001.QEL --keys ' ''
check 'qel-press preview --format text ' "$data_files"
check 'qel-press preview --keys 2 --format text N' 'NEWS0001.QEL'

if ((failures > 0)); then
  echo "$failures command lines completed wrongly"
  exit 1
fi
echo "every command line completed as expected"
