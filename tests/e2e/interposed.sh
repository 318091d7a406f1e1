#!/bin/sh
# Runs a program with the test double interpose.cc between it and the C
# library:
#
#   sh interposed.sh LIBRARY EVENT[=COUNT] PROGRAM ARG...
#
# LIBRARY is the built double, EVENT one of the events it names (COUNT its
# DIRWEAVE_INTERPOSE_COUNT).  Under AddressSanitizer the double comes first
# all the same.  The double stands only in a program that the dynamic
# loader starts (the tests' dirweave_dynamic): in a static one the case
# would run without its event, and pass or fail for nothing.  So it is
# asked first whether it is in the program (the event "loaded", which ends
# the process at once with the status 99), and the case fails if not.
library=$1
event=${2%%=*}
case $2 in
  *=*)
    DIRWEAVE_INTERPOSE_COUNT=${2#*=}
    export DIRWEAVE_INTERPOSE_COUNT
    ;;
esac
shift 2
ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0
DIRWEAVE_INTERPOSE=$event
export ASAN_OPTIONS DIRWEAVE_INTERPOSE
case ${1##*/} in
  qemu-*)
    # Under qemu-user the double (built for the emulated CPU) goes into the
    # emulated program, not into the emulator.
    QEMU_SET_ENV=LD_PRELOAD=$library
    export QEMU_SET_ENV
    ;;
  *)
    LD_PRELOAD=$library
    export LD_PRELOAD
    ;;
esac
status=0
DIRWEAVE_INTERPOSE=loaded "$@" </dev/null >/dev/null 2>&1 || status=$?
if [ "$status" != 99 ]; then
  echo "interposed.sh: the test double is not in the program run by: $*" \
    "(status $status; a program linked statically has no dynamic loader" \
    "to put it there: run dirweave_dynamic)" >&2
  exit 2
fi
exec "$@"
