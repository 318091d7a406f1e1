#!/bin/sh
# Runs a program with the folder "root" as the root folder of its file
# system:
#
#   sh in_root_folder.sh PROGRAM ARG...
#   sh in_root_folder.sh qemu-CPU [-L PREFIX] PROGRAM ARG...
#
# copies PROGRAM and the shared libraries it needs (as ldd lists them) into
# root, runs it there (unshare --root: its arguments are then paths of that
# root), in its folder "sub" (root/sub, so that "." is not the root), and
# removes them again, so that root holds afterwards what the program left.
# A program of another CPU, run by qemu-user, is copied alone: the
# emulator, and the libraries of both, are the system's own, reached in
# root through a read-only bind mount of /usr made in a mount namespace of
# the run's own, with the links of the top folders that lead into /usr
# (/lib, /bin, ...); under a PREFIX other than / (a tree of another
# release's libraries) the case cannot be run (77).
# Exits with the program's status, or with 77 and a reason if it cannot be
# run so here (it needs root, unshare with --root and --wd, and ldd).
PATH=$PATH:/sbin:/usr/sbin
emulator=""
prefix=/
case ${1##*/} in
  qemu-*)
    emulator=$1
    shift
    if [ "$1" = -L ]; then
      prefix=$2
      shift 2
    fi
    ;;
esac
program=$1
shift
if [ "$(id -u)" != 0 ] || ! command -v ldd >/dev/null ||
   ! unshare --root=/ --wd=/ true 2>/dev/null; then
  echo "no program can be run in a folder of its own as the root here (it needs root, unshare --root and ldd)" >&2
  exit 77
fi
case $prefix in
  "" | /) ;;
  *)
    # qemu-user lays PREFIX over the emulated program's root folder: "/" is
    # then PREFIX's own, and a case of the root folder tells nothing.
    echo "the emulator shows $prefix as the root folder: no case of the root folder can be run under it" >&2
    exit 77
    ;;
esac
before=$(cd root && ls -A)
if [ -z "$emulator" ]; then
  libraries=$(ldd "$program" | sed -n 's/.*=> \(\/[^ ]*\).*/\1/p
s/^[[:space:]]*\(\/[^ ]*\) (.*/\1/p')
  for library in $libraries; do
    cp --parents -L "$library" root/ || exit 2
  done
else
  libraries=""
  mkdir root/usr || exit 2
  for top in /bin /sbin /lib /lib32 /lib64 /libx32; do
    if [ -h "$top" ]; then
      ln -s "$(readlink "$top")" "root$top" || exit 2
    fi
  done
fi
cp "$program" root/dirweave || exit 2
# (With /proc, which the sanitizers read, in a mount namespace of its own.)
mkdir root/proc || exit 2
# shellcheck disable=SC2016 # expanded by the inner shell
unshare -m sh -c '
  emulator=$1
  shift
  mount --make-rprivate / 2>/dev/null
  mount -t proc proc root/proc 2>/dev/null
  if [ -n "$emulator" ]; then
    mount --bind -o ro /usr root/usr || exit 2
    exec unshare --root=root --wd=/sub "$emulator" -L / /dirweave "$@"
  fi
  exec unshare --root=root --wd=/sub /dirweave "$@"
' sh "$emulator" "$@"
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
# What was made for the emulator: links, and the empty folders the bind
# mounts stood on (only rmdir, which removes nothing that holds a file).
if [ -n "$emulator" ]; then
  for top in /bin /sbin /lib /lib32 /lib64 /libx32; do
    if [ -h "root$top" ]; then
      rm -f "root$top"
    fi
  done
  rmdir root/usr
fi
exit "$status"
