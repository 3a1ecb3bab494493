#!/usr/bin/env bash
# Runs the bash completion of qel-reader on command lines, as bash-completion
# would, in a directory of sample files, and compares what it offers.
#   qel_reader_completion_test.sh path/to/completion/qel-reader
# shellcheck source=completion_harness.sh
source "$(dirname "$0")/completion_harness.sh" "$1" _qel_reader

mkdir notes
touch NEWS0001.QEL old.qel 'spring issue.QEL' issue.txt -- -dash.qel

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

report
