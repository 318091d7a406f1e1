#!/bin/sh
# Runs a program whose input is a FIFO, and sends it a signal part way:
#
#   sh signal_during_read.sh [-i] SIGNAL LISTING FIFO PROGRAM ARG...
#
# makes the FIFO (the program's input), and from beside the program writes
# the file LISTING into it, waits until a file that was not in the current
# folder before holds some of the output, and sends SIGNAL to the program
# while it waits for more input.  The program runs as this shell's own process (exec), so
# that a signal that ends it is seen as its end.  With -i it starts with
# SIGNAL ignored (as under nohup), and the FIFO is closed after the signal,
# so that the program can finish.  (Under Wine, SIGINT is Ctrl-C.)
ignored=false
if [ "$1" = -i ]; then
  ignored=true
  shift
fi
signal=$1
listing=$2
fifo=$3
shift 3
mkfifo "$fifo" || exit 2
before=$(LC_ALL=C ls -A)
# Whether a file that was not here before holds something.
part_written() {
  for name in *; do
    if [ -f "$name" ] && [ -s "$name" ] &&
       ! printf '%s\n' "$before" | grep -Fqx -- "$name"; then
      return 0
    fi
  done
  return 1
}
{
  # Opened once the program has opened it to read.
  exec 3>"$fifo"
  cat "$listing" >&3
  tries=0
  until part_written; do
    tries=$((tries + 1))
    if [ "$tries" -gt 400 ]; then
      echo "$0: the program wrote no output file while reading" >&2
      exit 1
    fi
    sleep 0.05
  done
  kill -s "$signal" $$
  # Held open until the program has gone, unless it goes on.
  if ! $ignored; then
    tries=0
    while kill -0 $$ 2>/dev/null && [ "$tries" -lt 400 ]; do
      tries=$((tries + 1))
      sleep 0.05
    done
  fi
} >/dev/null &
if $ignored; then
  trap '' "$signal"
fi
exec "$@"
