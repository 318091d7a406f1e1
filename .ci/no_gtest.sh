#!/usr/bin/env bash
# The first steps of the README on a machine without GoogleTest (simulated:
# find_package(GTest) is told to find nothing): configuring says the unit
# tests are left out, the program and its end-to-end tests build and pass,
# and a run of every test fails in the test that says how to get them.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-nogtest
rm -rf "$build"
mkdir "$build"
# (CMake wraps its messages: they are read with the lines joined.)
cmake -S . -B "$build" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON 2>&1 |
  tee "$build/configure.log"
tr -s ' \n' ' ' <"$build/configure.log" |
  grep -q 'the unit tests are left out.*apt-get install libgtest-dev'

cmake --build "$build" -j
if [[ -e "$build/tests/dirweave_tests" ]]; then
  echo "no_gtest: the unit tests were built without GoogleTest" >&2
  exit 1
fi
"$build/dirweave" examples/BOARD.DIR "$build/BOARD.LNG" 32 34 >/dev/null
cmp "$build/BOARD.LNG" tests/e2e/fixtures/board.lng

ctest --test-dir "$build" -E '^unit_tests_need_googletest$' --output-on-failure
if ctest --test-dir "$build" --output-on-failure >"$build/ctest.log" 2>&1; then
  echo "no_gtest: every test passed without the unit tests" >&2
  exit 1
fi
grep -q 'unit_tests_need_googletest (Failed)' "$build/ctest.log"
tr -s ' \n' ' ' <"$build/ctest.log" |
  grep -q 'The unit tests were not built.*apt-get install libgtest-dev'
echo "no_gtest: passed"
