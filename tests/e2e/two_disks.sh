#!/bin/sh
# Runs a program with two file systems that give one file the same number:
#
#   sh two_disks.sh PROGRAM ARG...
#
# makes an ext2 file system holding what the folder "disk" holds, and a
# copy of it, mounts them on the folders "a" and "b" (made here, in a mount
# namespace of its own), so that each file has the same inode number on
# both, and runs the program.  "b.after" then holds what b held after the
# run.  Exits with the program's status, or with 77 and a reason if the two
# cannot be made here (it needs root, loop devices and mke2fs -d).
PATH=$PATH:/sbin:/usr/sbin
if [ "$(id -u)" != 0 ] || ! command -v mke2fs >/dev/null ||
   ! mke2fs -q -t ext2 -d disk -F a.img 512 >/dev/null 2>&1; then
  echo "two file systems cannot be made here (it needs root, loop devices and mke2fs -d)" >&2
  exit 77
fi
cp a.img b.img && mkdir a b b.after || exit 2
# shellcheck disable=SC2016 # expanded by the inner shell
unshare -m sh -c '
  mount -o loop a.img a 2>/dev/null && mount -o loop b.img b 2>/dev/null ||
    exit 77
  for name in disk/*; do
    name=${name#disk/}
    if [ "$(stat -c %i "a/$name")" != "$(stat -c %i "b/$name")" ] ||
       [ "$(stat -c %d "a/$name")" = "$(stat -c %d "b/$name")" ]; then
      echo "$name: not one number on two file systems" >&2
      exit 2
    fi
  done
  "$@"
  status=$?
  cp -pR b/. b.after/ || exit 2
  exit "$status"
' sh "$@"
status=$?
if [ "$status" = 77 ]; then
  echo "two file systems cannot be mounted here (it needs root and loop devices)" >&2
fi
exit "$status"
