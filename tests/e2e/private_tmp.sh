#!/bin/sh
# Runs a program with a /tmp of its own and TMPDIR empty, as where no
# folder for temporary files is set:
#
#   sh private_tmp.sh PROGRAM ARG...
#
# in a mount namespace of its own, with an empty file system on /tmp (open
# to all, as /tmp is), so that none of the machine's /tmp is touched.
# Afterwards "tmp.after" holds the names left there.  Exits with the
# program's status, or with 77 and a reason if that cannot be made here
# (it needs root and unshare -m).
if [ "$(id -u)" != 0 ] || ! unshare -m true 2>/dev/null; then
  echo "no /tmp of its own can be made here (it needs root and unshare -m)" >&2
  exit 77
fi
# shellcheck disable=SC2016 # expanded by the inner shell
unshare -m sh -c '
  mount --make-rprivate / 2>/dev/null
  mount -t tmpfs -o size=1m,mode=1777 dirweave /tmp || exit 77
  TMPDIR= "$@"
  status=$?
  ls -A /tmp >tmp.after || exit 2
  exit "$status"
' sh "$@"
