#!/usr/bin/env bash
# Builds the fuzz target with clang++ in a build folder of its own and runs
# it: about a minute on inputs of up to a few kilobytes, then a short run on
# large inputs.  A crash, a sanitizer finding, a failed property or an input
# that takes too long stops the run with a non-zero status; the input that
# did it is left in build-fuzz/artifacts.
#
# .ci/i386.sh runs it for another build:
#   fuzz.sh [BUILD-FOLDER [SECONDS-SMALL SECONDS-LARGE [CMAKE-ARGUMENT...]]]
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build-fuzz}
small_seconds=${2:-60}
large_seconds=${3:-15}
shift $(($# < 3 ? $# : 3))
# Asserts on, so that a broken precondition stops the fuzzer too.
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DDIRWEAVE_FUZZ=ON \
  -DDIRWEAVE_TESTS=OFF "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -g" "$@"
cmake --build "$build" -j --target dirweave_fuzz

# New inputs go to a scratch corpus; the checked-in seeds are only read.
rm -rf "$build/corpus" "$build/artifacts"
mkdir -p "$build/corpus" "$build/artifacts"
fuzz() {
  "$build/fuzz/dirweave_fuzz" -timeout=20 -rss_limit_mb=2048 \
    -artifact_prefix="$build/artifacts/" -print_final_stats=1 \
    "$@" "$build/corpus" fuzz/corpus
}
fuzz -max_total_time="$small_seconds" -max_len=4096
fuzz -max_total_time="$large_seconds" -max_len=1048576 -len_control=0
