#!/bin/sh
# Runs a program with a folder on a small file system of its own:
#
#   sh small_disk.sh SIZE FOLDER PROGRAM ARG...
#
# mounts a tmpfs of SIZE (as "64k") on FOLDER, in a mount namespace of its
# own (unshare; as root, or in a user namespace of its own otherwise),
# with what FOLDER held, and runs the program.  FOLDER.after then holds
# what the file system held after the run.  Exits with the program's
# status, or with 77 and a reason if no such file system can be made here.
size=$1
folder=$2
shift 2
if [ "$(id -u)" = 0 ]; then
  namespace="unshare -m"
else
  namespace="unshare -rm"
fi
if ! $namespace sh -c 'mount -t tmpfs -o "size=$1" dirweave "$2"' sh \
     "$size" "$folder" 2>/dev/null; then
  echo "no small file system can be mounted here ($namespace: needs root, or user namespaces)" >&2
  exit 77
fi
# shellcheck disable=SC2016 # expanded by the inner shell
$namespace sh -c '
  size=$1 folder=$2
  shift 2
  mkdir "$folder.after" &&
    cp -pR "$folder/." "$folder.after/" &&
    mount -t tmpfs -o "size=$size" dirweave "$folder" 2>/dev/null &&
    cp -pR "$folder.after/." "$folder/" || exit 77
  rm -rf "$folder.after"/* || exit 2
  "$@"
  status=$?
  cp -pR "$folder/." "$folder.after/" || exit 2
  exit "$status"
' sh "$size" "$folder" "$@"
status=$?
if [ "$status" = 77 ]; then
  echo "the small file system could not be made ready" >&2
fi
exit "$status"
