#!/bin/sh
# Runs a program with the folder "root" as the root folder of its file
# system:
#
#   sh in_root_folder.sh PROGRAM ARG...
#
# copies PROGRAM and the shared libraries it needs (as ldd lists them) into
# root, runs it there (unshare --root: its arguments are then paths of that
# root), in its folder "sub" (root/sub, so that "." is not the root), and
# removes them again, so that root holds afterwards what the program left.
# Exits with the program's status, or with 77 and a reason if it cannot be
# run so here (it needs root, unshare with --root and --wd, and ldd).
PATH=$PATH:/sbin:/usr/sbin
program=$1
shift
if [ "$(id -u)" != 0 ] || ! command -v ldd >/dev/null ||
   ! unshare --root=/ --wd=/ true 2>/dev/null; then
  echo "no program can be run in a folder of its own as the root here (it needs root, unshare --root and ldd)" >&2
  exit 77
fi
before=$(cd root && ls -A)
libraries=$(ldd "$program" | sed -n 's/.*=> \(\/[^ ]*\).*/\1/p
s/^[[:space:]]*\(\/[^ ]*\) (.*/\1/p')
for library in $libraries; do
  cp --parents -L "$library" root/ || exit 2
done
cp "$program" root/dirweave || exit 2
# (With /proc, which the sanitizers read, in a mount namespace of its own.)
mkdir root/proc || exit 2
# shellcheck disable=SC2016 # expanded by the inner shell
unshare -m sh -c '
  mount --make-rprivate / 2>/dev/null
  mount -t proc proc root/proc 2>/dev/null
  exec unshare --root=root --wd=/sub /dirweave "$@"
' sh "$@"
status=$?
rmdir root/proc
rm -f root/dirweave
# The folders made for the libraries (none of the program's own).
for library in $libraries; do
  top=${library#/}
  top=${top%%/*}
  if ! printf '%s\n' "$before" | grep -Fqx -- "$top"; then
    rm -rf "root/$top"
  fi
done
exit "$status"
