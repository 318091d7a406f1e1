#!/usr/bin/env bash
# Cross-builds the program for 64-bit Windows with mingw-w64 and runs every
# test, unit and end-to-end, under Wine, headless, in a fresh Wine prefix.
set -euo pipefail
cd "$(dirname "$0")/.."
source .ci/apt.sh

install_packages cmake make g++-mingw-w64-x86-64-posix googletest wine wine64

build=build-win
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
cmake --build "$build" -j

# Linked statically, dirweave.exe needs only DLLs of Windows itself.
for dll in $(x86_64-w64-mingw32-objdump -p "$build/dirweave.exe" |
             sed -n 's/^[[:space:]]*DLL Name: //p'); do
  case "${dll,,}" in
    kernel32.dll | msvcrt.dll) ;;
    *) echo "dirweave.exe needs $dll" >&2; exit 1 ;;
  esac
done

# A first run in a fresh Wine prefix, as by hand after the README's
# commands: the unit tests' discovery (run again) makes the prefix while
# CTest waits for it, and the first test makes it when nothing else has.
# A few tests each time: the whole suite runs below.
first_run() {
  local prefix status=0
  prefix="$(mktemp -d "${TMPDIR:-/tmp}/dirweave-wine.XXXXXX")"
  WINEPREFIX="$prefix/wine" ctest --test-dir "$build" --output-on-failure \
    "$@" || status=$?
  WINEPREFIX="$prefix/wine" wineserver -k || true
  WINEPREFIX="$prefix/wine" wineserver -w || true
  rm -rf "$prefix"
  return "$status"
}
touch "$build/tests/dirweave_tests.exe"
first_run -R '^(e2e\.example|TextReaderTest\..*)$'
first_run -R '^e2e\.example$'

# For the whole suite, a Wine prefix of its own, made before the tests: a
# persistent wineserver saves every test the seconds Wine otherwise takes
# to start and let go.  (It also keeps running the processes Wine starts
# while it makes a prefix, whose output CTest would wait for.)
WINEPREFIX="$(mktemp -d "${TMPDIR:-/tmp}/dirweave-wine.XXXXXX")"
export WINEPREFIX WINEDEBUG=-all
export WINEDLLOVERRIDES="winedbg.exe=d;mscoree=d;mshtml=d"
finish() {
  wineserver -k || true
  wineserver -w || true
  rm -rf "$WINEPREFIX"
}
trap finish EXIT
wineserver -p
wineboot -i </dev/null >/dev/null 2>&1

ctest --test-dir "$build" --output-on-failure -j2

# Runs the cmd command line $2 in the folder $1, with no input and a limit
# on time and on the size of what it writes: a batch file gone wrong (DEL
# asking about a folder, with no one to answer) must not hold CI or fill
# its disk.
run_cmd() {
  (cd "$1" && ulimit -f 10240 && timeout 300 wine cmd /c "$2" </dev/null)
}

# LONGDIR.BAT as the Windows and DOS packages ship it (CR LF), under Wine's
# cmd.exe with the Windows program on the PATH: with no names, in its FOR
# form, which DOSBox's shell cannot run (.ci/packages.sh runs the names
# there), and with names.  The board holds two listings, one whose output
# cannot be made (LONG\DIR3 is a folder, with a file in it that nothing
# may remove), PCBoard's DIR.LST (binary bytes) and a backup DIR1.BAK.
# Wine's cmd does not read DIR*. as "names without an extension", so there
# the pattern finds DIR.LST and DIR1.BAK too: the batch file itself must
# refuse them.
for i in $(seq 0 255); do printf "\\$(printf %03o "$i")"; done >"$WINEPREFIX/DIR.LST"
for form in all names; do
  board="$WINEPREFIX/board-$form"
  mkdir -p "$board/LONG/DIR3" "$board/bin"
  printf 'keep\r\n' >"$board/LONG/DIR3/KEEP"
  cp examples/BOARD.DIR "$board/DIR1"
  cp tests/e2e/fixtures/example.dir "$board/DIR2"
  cp tests/e2e/fixtures/example.dir "$board/DIR3"
  cp "$WINEPREFIX/DIR.LST" "$board/DIR.LST"
  cp examples/BOARD.DIR "$board/DIR1.BAK"
  cp "$build/dirweave.exe" "$board/bin/DIRWEAVE.EXE"
  cp "$build/LONGDIR.BAT" "$board/"
  grep -q $'^SET LDPAT=DIR\\*\\.\r$' "$board/LONGDIR.BAT"
  bin="$(winepath -w "$board/bin")"
  if [[ $form == all ]]; then
    run=LONGDIR
  else
    run="LONGDIR DIR1 DIR2 DIR3 DIR.LST DIR1.BAK"
  fi
  # A file not converted (DIR3): LONGDIR's exit status is 1.
  status=0
  run_cmd "$board" "set PATH=%PATH%;$bin&& $run" \
    >"$board/loop.log" 2>&1 || status=$?
  if [[ $status != 1 ]]; then
    echo "LONGDIR ($form) ended with $status, not 1; the end of its output:" >&2
    tail -c 4000 "$board/loop.log" >&2
    exit 1
  fi
  cmp "$board/LONG/DIR1" tests/e2e/fixtures/board.lng
  cmp "$board/LONG/DIR2" tests/e2e/fixtures/example.lng
  if [[ "$(cd "$board/LONG" && ls -A | paste -sd' ')" != "DIR1 DIR2 DIR3" ||
        "$(cat "$board/LONG/DIR3/KEEP")" != $'keep\r' ]]; then
    echo "LONG holds: $(ls -A "$board/LONG")" >&2
    exit 1
  fi
  cmp "$board/DIR.LST" "$WINEPREFIX/DIR.LST"
  cmp "$board/DIR1.BAK" examples/BOARD.DIR
  cmp "$board/DIR1" examples/BOARD.DIR
  # One line for each file, in the order found (Wine's own for the FOR
  # form), and the count last.
  lines="$(tr -d '\r' <"$board/loop.log" |
    grep -E '^(not )?converted|^LONGDIR:')"
  expected="$(printf '%s\n' 'LONGDIR: 2 converted, 3 not converted' \
    'converted: DIR1' 'converted: DIR2' 'not converted: DIR3' \
    'not converted: DIR.LST (a name with an extension is not a listing)' \
    'not converted: DIR1.BAK (a name with an extension is not a listing)' |
    sort)"
  if [[ "$(sort <<<"$lines")" != "$expected" ||
        "$(tail -n 1 <<<"$lines")" != 'LONGDIR: 2 converted, 3 not converted' ]] ||
     ! grep -q "can't open the OUTPUT file: LONG.DIR3" "$board/loop.log"; then
    echo "LONGDIR ($form) printed:" >&2
    cat "$board/loop.log" >&2
    exit 1
  fi
done

# LONGDIR with DIRWEAVE not on the PATH, over a LONG\DIR1 of an earlier
# run: that file is removed and not counted, and the status is 1.  Then,
# with DIRWEAVE found, names in quotes, one with a space: all converted,
# status 0.  (A batch file gives cmd the quotes as they are written.)
board="$WINEPREFIX/board-again"
mkdir -p "$board/LONG" "$board/bin"
cp examples/BOARD.DIR "$board/DIR1"
cp tests/e2e/fixtures/example.dir "$board/DIR 5"
cp "$build/dirweave.exe" "$board/bin/DIRWEAVE.EXE"
cp "$build/LONGDIR.BAT" "$board/"
printf 'an earlier run\r\n' >"$board/LONG/DIR1"
status=0
run_cmd "$board" "LONGDIR DIR1" >"$board/missing.log" 2>&1 ||
  status=$?
lines="$(tr -d '\r' <"$board/missing.log" | grep -E '^(not )?converted|^LONGDIR:')"
if [[ $status != 1 || -e "$board/LONG/DIR1" ||
      "$lines" != "$(printf '%s\n' 'not converted: DIR1' \
        'LONGDIR: 0 converted, 1 not converted')" ]]; then
  echo "LONGDIR without DIRWEAVE ended with $status and printed:" >&2
  cat "$board/missing.log" >&2
  exit 1
fi
printf 'set PATH=%%PATH%%;%s\r\nLONGDIR "DIR1" "DIR 5"\r\n' \
  "$(winepath -w "$board/bin")" >"$board/RUN.BAT"
status=0
run_cmd "$board" RUN.BAT >"$board/quoted.log" 2>&1 || status=$?
lines="$(tr -d '\r' <"$board/quoted.log" | grep -E '^(not )?converted|^LONGDIR:')"
if [[ $status != 0 ||
      "$lines" != "$(printf '%s\n' 'converted: DIR1' 'converted: DIR 5' \
        'LONGDIR: 2 converted, 0 not converted')" ]]; then
  echo "LONGDIR \"DIR1\" \"DIR 5\" ended with $status and printed:" >&2
  cat "$board/quoted.log" >&2
  exit 1
fi
cmp "$board/LONG/DIR1" tests/e2e/fixtures/board.lng
cmp "$board/LONG/DIR 5" tests/e2e/fixtures/example.lng
# No listing found: status 1 too (a board's loop that converted nothing).
board="$WINEPREFIX/board-empty"
mkdir -p "$board"
cp "$build/LONGDIR.BAT" "$board/"
status=0
run_cmd "$board" LONGDIR >"$board/none.log" 2>&1 || status=$?
if [[ $status != 1 ]] ||
   ! tr -d '\r' <"$board/none.log" |
     grep -qx 'LONGDIR: 0 converted, 0 not converted'; then
  echo "LONGDIR with no listing ended with $status and printed:" >&2
  cat "$board/none.log" >&2
  exit 1
fi

# No part of a name is run or read again: listings whose names hold
# & ^ % ! ( ) ' ` ; and spaces, and one with an extension, found by the
# pattern (under cmd as it starts, and with delayed expansion on, /V:ON)
# and named in quotes from a batch file.  Each is converted, or refused,
# and printed by its name; nothing else runs (a name's "echo INJECTED"
# would print INJECTED on a line of its own).  Named, DIR%OS% stays out:
# Wine's cmd reads %OS% again in %* (Windows's does not), and cmd at the
# prompt reads it in what is typed.
odd_names=('DIR&echo INJECTED' 'DIR^1' 'DIR%OS%' 'DIR!x!' 'DIR!OS!' 'DIR(1)'
  "DIR'q" 'DIR`x' 'DIR;a' 'DIR 5' 'DIR)&(echo INJECTED')
for form in all all-delayed names; do
  board="$WINEPREFIX/board-odd-$form"
  mkdir -p "$board/bin"
  cp "$build/dirweave.exe" "$board/bin/DIRWEAVE.EXE"
  cp "$build/LONGDIR.BAT" "$board/"
  names=()
  for name in "${odd_names[@]}"; do
    cp examples/BOARD.DIR "$board/$name"
    [[ $form == names && $name == *%* ]] || names+=("$name")
  done
  cp examples/BOARD.DIR "$board/DIR.A&B"
  expected="$(printf 'converted: %s\n' "${names[@]}"
    echo 'not converted: DIR.A&B (a name with an extension is not a listing)'
    echo "LONGDIR: ${#names[@]} converted, 1 not converted")"
  bin="$(winepath -w "$board/bin")"
  case $form in
    all) run_cmd "$board" "set PATH=%PATH%;$bin&& LONGDIR" ;;
    all-delayed) run_cmd "$board" "set PATH=%PATH%;$bin&& cmd /V:ON /c LONGDIR" ;;
    names)
      { printf 'set PATH=%%PATH%%;%s\r\nLONGDIR' "$bin"
        printf ' "%s"' "${names[@]}" 'DIR.A&B'
        printf '\r\n'; } >"$board/RUN.BAT"
      run_cmd "$board" RUN.BAT ;;
  esac >"$board/odd.log" 2>&1 && status=0 || status=$?
  lines="$(tr -d '\r' <"$board/odd.log" | grep -E '^(not )?converted|^LONGDIR:|INJECTED$' |
    grep -v '^ ')"
  if [[ $status != 1 || "$(sort <<<"$lines")" != "$(sort <<<"$expected")" ||
        "$(tail -n 1 <<<"$lines")" != "$(tail -n 1 <<<"$expected")" ]]; then
    echo "LONGDIR ($form) over odd names ended with $status and printed:" >&2
    cat "$board/odd.log" >&2
    exit 1
  fi
  for name in "${names[@]}"; do
    cmp "$board/LONG/$name" tests/e2e/fixtures/board.lng
  done
  expect="$(printf '%s\n' "${names[@]}" | LC_ALL=C sort)"
  if [[ "$(cd "$board/LONG" && ls -A | LC_ALL=C sort)" != "$expect" ]]; then
    echo "LONG holds: $(ls -A "$board/LONG")" >&2
    exit 1
  fi
done
