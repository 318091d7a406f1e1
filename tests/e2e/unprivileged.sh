#!/bin/sh
# Runs a program as a user whom file permissions bind:
#
#   sh unprivileged.sh BEFORE AFTER PROGRAM ARG...
#
# Run by root: gives the current folder and all it holds to the user nobody
# (65534), runs the shell commands BEFORE as root, the program as nobody
# (with setpriv), and then AFTER as root.  Run by another user: runs all
# three as that user.  Exits with the program's status, or with 77 and a
# reason when the program cannot be run so here (BEFORE may say so too, by
# exiting with 77, as metadata.sh's only_root and needs do).  (Wrapper commands
# pass no ';' or '|': write BEFORE and AFTER with '&&', ':' for nothing.)
. "$(dirname "$0")/metadata.sh"
before=$1
after=$2
shift 2
as_user=""
if [ "$(id -u)" = 0 ]; then
  as_user="setpriv --reuid=65534 --regid=65534 --clear-groups"
  chown -R 65534:65534 . || exit 2
  if ! $as_user test -w . 2>/dev/null || ! $as_user test -x "$1"; then
    echo "the user nobody cannot reach this folder or the program here (it needs setpriv, and folders open to all users)" >&2
    exit 77
  fi
fi
eval "$before"
$as_user "$@"
status=$?
eval "$after"
exit "$status"
