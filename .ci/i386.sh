#!/usr/bin/env bash
# Builds the program and its tests for Linux on the i386 (cmake/linux-i386.cmake:
# 32-bit code for the 386, no SSE2, so the portable code paths the DOS
# program runs) in build-i386, runs every test, unit and end-to-end, then
# fuzzes that 32-bit code for a short fixed time in build-i386-fuzz (clang's
# i386 libFuzzer runtime, from libclang-rt-14-dev).  A finding stops the run
# with a non-zero status and leaves its input in build-i386-fuzz/artifacts.
set -euo pipefail
cd "$(dirname "$0")/.."
source .ci/apt.sh

install_packages cmake make g++ g++-multilib googletest clang libclang-rt-14-dev

build="build-i386"
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/linux-i386.cmake
cmake --build "$build" -j
# The programs really are 32-bit (ELF class 1), and built without SSE2.
for prog in "$build/dirweave" "$build/tests/dirweave_tests"; do
  [[ "$(od -An -tx1 -j4 -N1 "$prog")" == " 01" ]]
done
if g++ -m32 -march=i386 -dM -E -x c++ /dev/null | grep -q __SSE2__; then
  echo "-m32 -march=i386 should leave SSE2 out" >&2
  exit 1
fi
ctest --test-dir "$build" -j "$(nproc)" --output-on-failure

# The fuzz target, as .ci/fuzz.sh builds it but 32-bit.
bash .ci/fuzz.sh build-i386-fuzz 40 10 \
  -DCMAKE_TOOLCHAIN_FILE=cmake/linux-i386.cmake -DCMAKE_C_COMPILER=clang
