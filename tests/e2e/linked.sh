#!/bin/sh
# Checks how a program is linked, from its ELF headers (readelf):
#
#   sh linked.sh READELF PROGRAM static-pie|dynamic
#   sh linked.sh READELF --run static-pie|dynamic [qemu-CPU [-L PREFIX]] PROGRAM ARG...
#
# static-pie: a position-independent executable, whose addresses are drawn
# at random at each run, with no program interpreter (the dynamic loader)
# and no shared library to load; dynamic: one that the dynamic loader
# starts, with the libraries it needs.  Prints what it found otherwise,
# and exits with 1.  With --run, a wrapper of an end-to-end case: the
# program (run by the emulator if one comes first) is checked, then run
# with its arguments.
readelf=$1
run=false
if [ "$2" = --run ]; then
  run=true
  kind=$3
  shift 3
  program=$1
  case ${1##*/} in
    qemu-*)
      program=$2
      if [ "$2" = -L ]; then
        program=$4
      fi
      ;;
  esac
else
  program=$2
  kind=$3
fi
case $kind in
  static-pie | dynamic) ;;
  *)
    echo "linked.sh: no such way of linking: $kind" >&2
    exit 2
    ;;
esac
headers=$("$readelf" -hlW "$program") || exit 2
dynamic=$("$readelf" -dW "$program") || exit 2
failed=0
if ! printf '%s\n' "$headers" | grep -q '^ *Type: *DYN '; then
  echo "$program is not position-independent:" >&2
  printf '%s\n' "$headers" | grep '^ *Type:' >&2
  failed=1
fi
interpreter=false
needs=false
printf '%s\n' "$headers" | grep -q '^ *INTERP ' && interpreter=true
printf '%s\n' "$dynamic" | grep -q '(NEEDED)' && needs=true
if [ "$kind" = static-pie ] && { $interpreter || $needs; }; then
  echo "$program is linked dynamically:" >&2
  printf '%s\n' "$headers" | grep 'program interpreter' >&2
  printf '%s\n' "$dynamic" | grep '(NEEDED)' >&2
  failed=1
fi
if [ "$kind" = dynamic ] && ! { $interpreter && $needs; }; then
  echo "$program has no program interpreter or needs no shared library" >&2
  failed=1
fi
if $run && [ $failed = 0 ]; then
  exec "$@"
fi
exit $failed
