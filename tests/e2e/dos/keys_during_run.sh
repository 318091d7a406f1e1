#!/bin/sh
# Presses a key in DOSBox's window while a DOS program runs, as a user
# does:
#
#   keys_during_run.sh KEY COMMAND [ARGUMENT...]
#
# runs COMMAND (dosbox_run.sh, the program and its arguments) with
# DOSBox's window on an X display of its own (Xvfb) and DOSBox slowed down,
# and once the program has made the file the output is written into (a
# name DW*.$$$ in the current folder), sends KEY (an xdotool key name, as
# ctrl+c) to that window.  Exits with COMMAND's status, or with 77 if
# Xvfb or xdotool is not installed.
set -eu

if [ $# -lt 2 ]; then
  echo "usage: $0 KEY COMMAND [ARGUMENT...]" >&2
  exit 2
fi
key=$1
shift
for tool in Xvfb xdotool; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "$0: $tool is not installed" >&2
    exit 77
  fi
done

own=$(mktemp -d "${TMPDIR:-/tmp}/dirweave-keys.XXXXXX")
xvfb=
cleanup() {
  if [ -n "$xvfb" ]; then
    kill "$xvfb" 2>/dev/null || :
    wait "$xvfb" 2>/dev/null || :
  fi
  rm -rf "$own"
}
trap cleanup EXIT

# A display of its own, the first free one (-displayfd), kept as it is when
# its last client goes (-noreset), with no network listener.
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp -noreset \
  3>"$own/display" 2>"$own/xvfb.log" &
xvfb=$!
tries=0
while [ ! -s "$own/display" ]; do
  tries=$((tries + 1))
  if [ $tries -gt 100 ] || ! kill -0 "$xvfb" 2>/dev/null; then
    echo "$0: Xvfb did not start:" >&2
    cat "$own/xvfb.log" >&2
    exit 125
  fi
  sleep 0.1
done
DISPLAY=:$(tr -dc '0-9' <"$own/display")
export DISPLAY

# 5000 cycles a millisecond: a listing of megabytes takes some seconds.
DOSBOX_DISPLAY=$DISPLAY DOSBOX_CYCLES="fixed 5000" "$@" &
run=$!
tries=0
while ! ls | grep -qi '^dw.*[.][$][$][$]$'; do
  tries=$((tries + 1))
  if [ $tries -gt 1200 ] || ! kill -0 "$run" 2>/dev/null; then
    echo "$0: no file to write the output into was made" >&2
    break
  fi
  sleep 0.1
done
if [ $tries -le 1200 ] && kill -0 "$run" 2>/dev/null; then
  window=$(xdotool search --sync --class dosbox | head -n 1)
  xdotool windowfocus --sync "$window"
  xdotool key --delay 100 "$key"
fi
status=0
wait "$run" || status=$?
exit "$status"
