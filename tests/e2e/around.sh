#!/bin/sh
# Runs a program between two pieces of shell script:
#
#   sh around.sh BEFORE AFTER PROGRAM ARG...
#
# runs the commands BEFORE, then the program, then the commands AFTER, all
# in this shell and the current folder, and exits with the program's status
# (or with BEFORE's own, if BEFORE exits: 77 says that the case cannot be
# made here).  BEFORE and AFTER may use metadata.sh's functions (only_root,
# needs, metadata and the like).  (Wrapper
# commands pass no ';' or '|': write BEFORE and AFTER with '&&', ':' for
# nothing.)
. "$(dirname "$0")/metadata.sh"
before=$1
after=$2
shift 2
eval "$before"
"$@"
status=$?
eval "$after"
exit "$status"
