#!/bin/sh
# Runs a program with a file bind-mounted on the output, as a file is given
# to a container:
#
#   sh bind_mount.sh SIZE FILE PROGRAM ARG...
#
# in a mount namespace of its own (so that no mount is seen outside it),
# copies FILE into the folder "disk" (on a file system of its own of SIZE,
# as "64k", a tmpfs, unless SIZE is "-"), mounts that copy on FILE with
# "mount --bind", and runs the program.  Afterwards "disk.after" holds what
# disk held, and "kept" is a copy of the file that the program kept beside
# FILE, if there is one (FILE.dirweave-*).  Exits with the program's
# status, or with 77 and a reason if the mounts cannot be made here (it
# needs root and unshare).
size=$1
file=$2
shift 2
if [ "$(id -u)" != 0 ] || ! unshare -m true 2>/dev/null; then
  echo "no file can be bind-mounted here (it needs root and unshare -m)" >&2
  exit 77
fi
mkdir disk disk.after || exit 2
# shellcheck disable=SC2016 # expanded by the inner shell
unshare -m sh -c '
  size=$1 file=$2
  shift 2
  mount --make-rprivate / 2>/dev/null
  if [ "$size" != - ]; then
    mount -t tmpfs -o "size=$size" dirweave disk || exit 77
  fi
  cp -p "$file" "disk/$file" && mount --bind "disk/$file" "$file" || exit 77
  "$@"
  status=$?
  cp -pR disk/. disk.after/ || exit 2
  for kept in "$file".dirweave-*; do
    if [ -f "$kept" ]; then
      cp "$kept" kept || exit 2
    fi
  done
  exit "$status"
' sh "$size" "$file" "$@"
status=$?
if [ "$status" = 77 ]; then
  echo "the mounts could not be made" >&2
fi
exit "$status"
