# Sourced by the completion tests: loads bash-completion and the completion
# under test, moves to a fresh directory, and gives `check` and `report`.
#   source completion_harness.sh path/to/completion FUNCTION
set -uo pipefail

completion=$(realpath "$1")
complete_with=$2
export LC_ALL=C  # one order of the offers, whatever the machine's locale
# shellcheck source=/dev/null
source /usr/share/bash-completion/bash_completion || exit 1
# shellcheck source=/dev/null
source "$completion" || exit 1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

# Prints the offers for the command line, the word under the cursor last,
# sorted and joined by "|".
offers() {
  COMP_LINE=$1
  COMP_POINT=${#COMP_LINE}
  read -ra COMP_WORDS <<<"$COMP_LINE"
  [[ $COMP_LINE == *' ' ]] && COMP_WORDS+=('')
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  "$complete_with" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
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

report() {
  if ((failures > 0)); then
    echo "$failures command lines completed wrongly"
    exit 1
  fi
  echo "every command line completed as expected"
}
