#!/bin/sh
# Checks how a program is linked, from its ELF headers (readelf):
#
#   sh linked.sh READELF PROGRAM static-pie
#
# static-pie: a position-independent executable, whose addresses are drawn
# at random at each run, with no program interpreter (the dynamic loader)
# and no shared library to load.  Prints what it found otherwise, and
# exits with 1.
readelf=$1
program=$2
case $3 in
  static-pie) ;;
  *)
    echo "linked.sh: no such way of linking: $3" >&2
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
if printf '%s\n' "$headers" | grep -q '^ *INTERP '; then
  echo "$program has a program interpreter:" >&2
  printf '%s\n' "$headers" | grep 'program interpreter' >&2
  failed=1
fi
if printf '%s\n' "$dynamic" | grep -q '(NEEDED)'; then
  echo "$program needs shared libraries:" >&2
  printf '%s\n' "$dynamic" | grep '(NEEDED)' >&2
  failed=1
fi
exit $failed
