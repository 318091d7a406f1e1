#!/usr/bin/env bash
# Builds the DOS program with the system's g++ and runs the end-to-end tests
# under DOSBox, headless.  (.ci/packages.sh makes and checks the DOS .zip.)
set -euo pipefail
cd "$(dirname "$0")/.."
source .ci/apt.sh

# Xvfb and xdotool: DOSBox's window, for the keys a user presses (Ctrl-C).
install_packages cmake make g++ g++-multilib dosbox dosfstools mtools xvfb \
  xdotool

build=build-dos
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/dos-i386.cmake
cmake --build "$build" -j
exe="$build/DIRWEAVE.EXE"
# An MZ header over one image of at most 64 KB.
[[ "$(head -c 2 "$exe")" == MZ ]]
size=$(stat -c %s "$exe")
echo "DIRWEAVE.EXE: $size bytes"
((size < 65536))

ctest --test-dir "$build" -j "$(nproc)" --output-on-failure
