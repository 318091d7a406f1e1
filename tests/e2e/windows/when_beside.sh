#!/bin/sh
# Runs a program and, once the file it writes beside NAME is there
# (NAME.dirweave-*), the shell commands COMMAND, in the current folder:
#
#   sh when_beside.sh NAME COMMAND PROGRAM ARG...
#
# (as another program would do while the listing is converted).  Exits
# with the program's status; COMMAND runs at most once, and not at all if
# the program ends first.
name=$1
command=$2
shift 2
{
  tries=0
  until set -- "$name".dirweave-* && [ -f "$1" ]; do
    tries=$((tries + 1))
    [ "$tries" -gt 400 ] && exit 0
    sleep 0.02
  done
  eval "$command"
} &
"$@"
status=$?
wait
exit "$status"
