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

# The batch loop of the DOS README.TXT in its FOR form, which DOSBox's shell
# cannot run (.ci/packages.sh runs the rest of it there), under Wine's
# cmd.exe with the Windows program, on two listings and one whose output
# cannot be made (LONG\DIR3 is a folder).
board="$WINEPREFIX/board"
mkdir -p "$board/LONG/DIR3" "$board/bin"
cp examples/BOARD.DIR "$board/DIR1"
cp tests/e2e/fixtures/example.dir "$board/DIR2"
cp tests/e2e/fixtures/example.dir "$board/DIR3"
cp "$build/dirweave.exe" "$board/bin/DIRWEAVE.EXE"
sed -n '/^  @ECHO OFF$/,/^  :END$/p' doc/dos/README.TXT |
  sed 's/^  //; s/$/\r/' >"$board/LONGDIR.BAT"
bin="$(winepath -w "$board/bin")"
# (cmd's own exit status is that of the last conversion, here a failure.)
(cd "$board" && wine cmd /c "set PATH=%PATH%;$bin&& LONGDIR") \
  >"$board/loop.log" 2>&1 || true
cmp "$board/LONG/DIR1" tests/e2e/fixtures/board.lng
cmp "$board/LONG/DIR2" tests/e2e/fixtures/example.lng
if [[ "$(tr -d '\r' <"$board/loop.log" | grep '^not converted')" != \
      "not converted: DIR3" ]]; then
  echo "the batch loop printed:" >&2
  cat "$board/loop.log" >&2
  exit 1
fi
