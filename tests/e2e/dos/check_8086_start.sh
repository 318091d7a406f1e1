#!/bin/sh
# Checks that the DOS start-up runs nothing but 8086 code until its
# processor check has passed: an 8086, 80186 or 80286 must get as far as
# the message that the program needs a 386.
#
#   check_8086_start.sh OBJDUMP OBJECT...
#
# Of the OBJECTs, the one of platform/dos_start.cc is disassembled as 8086
# code, from _start to dos_cpu_checked (where the 386 code begins).  Every
# instruction there must be one of the few the check is written with, none
# with an operand- or address-size prefix, a 32-bit register or an
# immediate pushed (the 80186 added that); the check and its message to
# DOS must be there.
set -eu

objdump=$1
shift
object=
for file in "$@"; do
  case $file in
    *dos_start.cc.o | *dos_start.cc.obj) object=$file ;;
  esac
done
if [ -z "$object" ]; then
  echo "$0: no object of dos_start.cc among: $*" >&2
  exit 2
fi

"$objdump" -d -m i8086 -j .text.start "$object" | awk '
  /^[0-9a-f]+ <_start>:$/ { inside = 1; next }
  /^[0-9a-f]+ <dos_cpu_checked>:$/ { inside = 0; reached = 1; next }
  !inside || !/^ +[0-9a-f]+:\t/ { next }
  {
    split($0, field, "\t")
    bytes = field[2]; code = field[3]
    sub(/ +$/, "", bytes)
    mnemonic = code; sub(/ .*/, "", mnemonic)
    operands = code; sub(/^[^ ]* */, "", operands)
    ++count; seen[mnemonic] = 1
    why = ""
    if (bytes ~ /^(66|67|0f)/) why = "a 386 prefix or opcode"
    else if (operands ~ /%e/) why = "a 32-bit register"
    else if (mnemonic == "push" && operands ~ /^\$/) why = "an immediate pushed"
    else if (mnemonic !~ /^(pushf|popf|push|pop|mov|and|or|test|cmp|je|jne|jmp|int)$/)
      why = "no instruction of the check"
    if (why != "") { print "not 8086 code (" why "): " $0; bad = 1 }
  }
  END {
    if (!reached) { print "no dos_cpu_checked after _start"; bad = 1 }
    if (!seen["pushf"] || !seen["popf"] || !seen["int"]) {
      print "the check or its message is missing"; bad = 1
    }
    if (!bad) print count " instructions of 8086 code before the 386 code"
    exit bad
  }'
