#!/bin/sh
# Runs a program with its standard error closed, and exits with its status;
# or with 9, naming them, if the current folder holds other files afterwards
# than before:
#
#   sh without_stderr.sh PROGRAM ARG...
before=$(LC_ALL=C ls -A)
"$@" 2>&-
status=$?
after=$(LC_ALL=C ls -A)
if [ "$after" != "$before" ]; then
  printf 'files before:\n%s\nfiles after:\n%s\n' "$before" "$after" >&2
  exit 9
fi
exit "$status"
