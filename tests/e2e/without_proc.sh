#!/bin/sh
# Runs a program with no /proc, as on a system that has none:
#
#   sh without_proc.sh PROGRAM ARG...
#
# in a mount namespace of its own, with an empty file system on /proc.
# Exits with the program's status, or with 77 and a reason if that cannot
# be made here (it needs root and unshare -m), or if the program cannot
# run without /proc (a sanitizer's runtime reads it, and says so).
if [ "$(id -u)" != 0 ] || ! unshare -m true 2>/dev/null; then
  echo "no /proc can be hidden here (it needs root and unshare -m)" >&2
  exit 77
fi
# shellcheck disable=SC2016 # expanded by the inner shell
unshare -m sh -c '
  mount --make-rprivate / 2>/dev/null
  mount -t tmpfs -o size=4k dirweave /proc || exit 77
  # (Its usage, status 1 and nothing on standard error, else it cannot.)
  said=$("$1" 2>&1 >/dev/null)
  if [ $? != 1 ] || [ -n "$said" ]; then
    echo "the program does not run without /proc here" >&2
    exit 77
  fi
  exec "$@"
' sh "$@"
