#!/bin/sh
# Runs a program with a full device of its own in the current folder:
#
#   sh full_device.sh PROGRAM ARG...
#
# makes "full", a character device like /dev/full (1,7: every write fails
# as on a full disk), runs the program, and exits with its status, or with
# 77 and a reason if no such device can be made and written here (it
# needs root, and a file system that allows devices).  Afterwards "full"
# must still be that device: a program that replaced it fails with 9.
PATH=$PATH:/sbin:/usr/sbin
if [ "$(id -u)" != 0 ] || ! mknod full c 1 7 2>/dev/null ||
   ! (: >full) 2>/dev/null; then
  rm -f full
  echo "no device can be made and opened here (it needs root, and a file system without nodev)" >&2
  exit 77
fi
"$@"
status=$?
if [ ! -c full ] || [ "$(stat -c %t:%T full)" != 1:7 ]; then
  echo "$0: full is no longer the device" >&2
  exit 9
fi
exit "$status"
