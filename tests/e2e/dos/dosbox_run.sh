#!/bin/sh
# Runs a DOS program under DOSBox, headless, as if it ran here: the current
# folder is drive C: and the current directory, the program's folder is
# drive D:, and the program's standard output, standard error and exit
# status come back as this script's own.  The end-to-end tests of the DOS
# build run every case through it:
#
#   dosbox_run.sh PROGRAM [ARGUMENT...]
#
# The program runs as D:\NAME with the arguments on its command line.  A
# floppy image A.IMG in the current folder is drive A:.  DOSBOX_MOUNTS
# names further drives, as LETTER=FOLDER words with the folder relative to
# the current one: "F=. G=SUB" makes F: a second drive on the current
# folder and G: one on its folder SUB, as sysops mount a board's folders.
# A word LETTER=FILE mounts the disk image FILE as a floppy drive: "B=A.IMG"
# makes B: a second drive on the image of A:, "B=B.IMG" one on another
# image.
# RUNERR.EXE, beside the program, catches its standard error (the DOS shell
# redirects standard output only).  DOSBOX_DISPLAY, an X display, gives
# DOSBox a window there to send keys to (keys_during_run.sh), and
# DOSBOX_CYCLES its speed (default max; "fixed 5000" runs a program slowly
# enough for a key to come in its middle).  Each run has a DOSBox
# configuration and files of its own, so runs may go in parallel.
set -eu

if [ $# -lt 1 ]; then
  echo "usage: $0 PROGRAM [ARGUMENT...]" >&2
  exit 2
fi
prog=$1
shift
prog_dir=$(cd "$(dirname "$prog")" && pwd)
prog_name=$(basename "$prog" | tr '[:lower:]' '[:upper:]')
if [ ! -f "$prog_dir/RUNERR.EXE" ]; then
  echo "$0: no RUNERR.EXE beside $prog" >&2
  exit 2
fi

for mount in ${DOSBOX_MOUNTS:-}; do
  if [ ! -d "${mount#*=}" ] && [ ! -f "${mount#*=}" ]; then
    echo "$0: DOSBOX_MOUNTS: no folder or image ${mount#*=}" >&2
    exit 2
  fi
done

own=$(mktemp -d "${TMPDIR:-/tmp}/dirweave-dosbox.XXXXXX")
trap 'rm -rf "$own"' EXIT

# The command line, each argument quoted if it holds a blank or is empty;
# a '%' is doubled for the batch file.
line="D:\\RUNERR.EXE E:\\STDERR.TXT D:\\$prog_name"
for arg in "$@"; do
  arg=$(printf '%s' "$arg" | sed 's/%/%%/g')
  case $arg in
    '' | *' '* | *'	'*) line="$line \"$arg\"" ;;
    *) line="$line $arg" ;;
  esac
done

# The exit status, through a chain of IF ERRORLEVEL.  Every redirection is
# on a line of its own after a GOTO: DOSBox's shell opens the file of a
# redirection under IF even when the test fails.
{
  printf '@ECHO OFF\r\nC:\r\nCD \\\r\n'
  printf '%s >E:\\STDOUT.TXT\r\n' "$line"
  n=255
  while [ $n -gt 0 ]; do
    printf 'IF ERRORLEVEL %d GOTO S%d\r\n' $n $n
    n=$((n - 1))
  done
  n=0
  while [ $n -le 255 ]; do
    printf ':S%d\r\nECHO %d>E:\\STATUS.TXT\r\nGOTO END\r\n' $n $n
    n=$((n + 1))
  done
  printf ':END\r\n'
} >"$own/RUN.BAT"

cat >"$own/dosbox.conf" <<EOF
[sdl]
output=surface
usescancodes=false
mapperfile=$own/keys.map
[dosbox]
memsize=16
[cpu]
core=dynamic
cycles=${DOSBOX_CYCLES:-max}
[mixer]
nosound=true
[speaker]
pcspeaker=false
[autoexec]
MOUNT C "$(pwd)"
MOUNT D "$prog_dir"
MOUNT E "$own"
$(if [ -f A.IMG ]; then printf 'IMGMOUNT A "%s" -t floppy\n' "$(pwd)/A.IMG"; fi)
$(for mount in ${DOSBOX_MOUNTS:-}; do
    if [ -f "${mount#*=}" ]; then
      printf 'IMGMOUNT %s "%s" -t floppy\n' "${mount%%=*}" "$(pwd)/${mount#*=}"
    else
      printf 'MOUNT %s "%s"\n' "${mount%%=*}" "$(cd "${mount#*=}" && pwd)"
    fi
  done)
CALL E:\\RUN.BAT
EXIT
EOF

# No window (but on DOSBOX_DISPLAY) and no sound; DOSBox keeps its own
# files in HOME.  The time limit only keeps a program that hangs from
# holding the tests forever.  On a display DOSBox takes keys by what X
# names them (not by their codes, which Xvfb and xdotool give their own
# way), and only those the tests send: Ctrl and C.  (Ctrl+Pause, X's
# Break, DOSBox 0.74 drops, whatever it is bound to.)
video=dummy
if [ -n "${DOSBOX_DISPLAY:-}" ]; then
  video=x11
  DISPLAY=$DOSBOX_DISPLAY
  export DISPLAY
  printf '%s\n' 'key_lctrl "key 306"' 'key_c "key 99"' >"$own/keys.map"
fi
if ! HOME="$own" SDL_VIDEODRIVER=$video SDL_AUDIODRIVER=dummy \
    timeout 300 dosbox -conf "$own/dosbox.conf" >"$own/dosbox.log" 2>&1 ||
   [ ! -f "$own/STATUS.TXT" ]; then
  echo "$0: DOSBox did not run $prog_name to its end:" >&2
  cat "$own/dosbox.log" >&2
  exit 125
fi

[ -f "$own/STDOUT.TXT" ] && cat "$own/STDOUT.TXT"
[ -f "$own/STDERR.TXT" ] && cat "$own/STDERR.TXT" >&2
status=$(tr -dc '0-9' <"$own/STATUS.TXT")
exit "$status"
