#!/usr/bin/env bash
# Builds the program and its tests with AddressSanitizer,
# UndefinedBehaviorSanitizer and asserts in a build folder of their own and
# runs the whole test suite (unit and end-to-end) under them.  Any finding
# stops the program with an exit status of its own and a report on standard
# error, which fails the test that ran it.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-sanitize
sanitizers="-fsanitize=address,undefined"
# Optimised, but with the asserts of the code's preconditions on.
cmake -S . -B "$build" \
  "-DCMAKE_CXX_FLAGS=$sanitizers -fno-sanitize-recover=all" \
  "-DCMAKE_CXX_FLAGS_RELEASE=-O1 -g" \
  "-DCMAKE_EXE_LINKER_FLAGS=$sanitizers"
cmake --build "$build" -j

# The flags must have reached both programs: a link setting that drops the
# sanitizers (a static C++ library, say) would make this run prove nothing.
# Instrumented code calls into both runtimes.
for program in "$build/dirweave" "$build/tests/dirweave_tests"; do
  symbols=$(nm "$program")
  for hook in __asan_report __ubsan_handle; do
    if [[ $symbols != *"$hook"* ]]; then
      echo "sanitize: $program has no $hook calls: not sanitized" >&2
      exit 1
    fi
  done
done

export ASAN_OPTIONS=detect_leaks=1:exitcode=86
export UBSAN_OPTIONS=print_stacktrace=1:exitcode=87
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
