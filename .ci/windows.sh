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

# A Wine prefix of its own, made before the tests: a persistent wineserver
# saves every test the seconds Wine otherwise takes to start and let go.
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
