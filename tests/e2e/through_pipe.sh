#!/bin/sh
# Runs a program with its standard output into a pipe that a shell command
# reads, and exits with the program's own status (128 plus the signal's
# number if a signal ended it) once both have ended:
#
#   sh through_pipe.sh READER PROGRAM ARG...
#
# The status is kept in .status in the current folder.
reader=$1
shift
{ "$@"; echo $? >.status; } | sh -c "$reader"
exit "$(cat .status)"
