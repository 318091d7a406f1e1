#!/bin/sh
# Runs a program with its standard error closed, and exits with its status;
# or with 9, naming them, if the current folder holds other files afterwards
# than before:
#
#   sh without_stderr.sh PROGRAM ARG...
#
# Run by root, the program runs in a mount namespace of its own whose /dev
# is a file system of its own, with a null device and the links to the
# standard streams: the null device it opens and writes is none of the
# machine's, and if it is no longer the device afterwards, the exit
# status is 9 too.
before=$(LC_ALL=C ls -A)
if [ "$(id -u)" = 0 ] && unshare -m true 2>/dev/null; then
  # shellcheck disable=SC2016 # expanded by the inner shell
  unshare -m sh -c '
    mount --make-rprivate / 2>/dev/null
    mount -t tmpfs -o mode=755 dirweave /dev &&
      mknod -m 666 /dev/null c 1 3 && mknod -m 666 /dev/zero c 1 5 &&
      mknod -m 666 /dev/urandom c 1 9 && ln -s /proc/self/fd /dev/fd &&
      ln -s fd/0 /dev/stdin && ln -s fd/1 /dev/stdout &&
      ln -s fd/2 /dev/stderr || exit 2
    "$@" 2>&-
    status=$?
    if [ ! -c /dev/null ] || [ "$(stat -c %t:%T /dev/null)" != 1:3 ]; then
      echo "$0: /dev/null is no longer the device" >&2
      exit 9
    fi
    exit "$status"
  ' sh "$@"
  status=$?
else
  "$@" 2>&-
  status=$?
fi
after=$(LC_ALL=C ls -A)
if [ "$after" != "$before" ]; then
  printf 'files before:\n%s\nfiles after:\n%s\n' "$before" "$after" >&2
  exit 9
fi
exit "$status"
