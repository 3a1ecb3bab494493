#!/usr/bin/env bash
# Runs the bash completion of qel-press on command lines, as bash-completion
# would, in a directory of sample files, and compares what it offers.
#   qel_press_completion_test.sh path/to/completion/qel-press
# shellcheck source=completion_harness.sh
source "$(dirname "$0")/completion_harness.sh" "$1" _qel_press

mkdir notes
touch NEWS0001.QEL old.qel 'spring issue.QEL' issue.txt

data_files='NEWS0001.QEL|notes|old.qel|spring issue.QEL'
check 'qel-press ' 'build|check|list|preview|show|web'
check 'qel-press web ' "$data_files"
check 'qel-press web NEWS0001.QEL -' '--all|--force|--help|--output|-o'
check 'qel-press p' 'preview'
check 'qel-press -' '--help|--version'
check 'qel-press build ' "NEWS0001.QEL|issue.txt|notes|old.qel|spring issue.QEL"
check 'qel-press build issue.txt -' '--all|--force|--help|--output|-o'
check 'qel-press build issue.txt -o ' "$data_files"
check 'qel-press build issue.txt --output ' "$data_files"
check 'qel-press build issue.txt --output=' "$data_files"
check 'qel-press build issue.txt -o out.QEL ' ''
check 'qel-press build --force -o out.QEL ' "NEWS0001.QEL|issue.txt|notes|old.qel|spring issue.QEL"
check 'qel-press build -- ' "NEWS0001.QEL|issue.txt|notes|old.qel|spring issue.QEL"
check 'qel-press build -- -x ' ''
check 'qel-press check ' "$data_files"
check 'qel-press list N' 'NEWS0001.QEL'
check 'qel-press check NEWS0001.QEL ' ''
check 'qel-press check --' '--all|--help'
check 'qel-press check --all ' "$data_files"
check 'qel-press show ' "$data_files"
check 'qel-press show NEWS0001.QEL ' ''
check 'qel-press preview ' "$data_files"
check 'qel-press preview NEWS0001.QEL -' '--format|--help|--keys'
check 'qel-press preview NEWS0001.QEL --format ' 'ansi|html|text'
check 'qel-press preview NEWS0001.QEL --format h' 'html'
check 'qel-press preview NEWS0001.QEL --keys ' ''
check 'qel-press preview --format text ' "$data_files"
check 'qel-press preview --keys 2 --format text N' 'NEWS0001.QEL'

report
