#!/usr/bin/env bash
# Static checks: clang-tidy (with the checks of .clang-tidy) and cppcheck over
# the program's sources and the fuzz target, with the compile commands of a
# configured build.  Any finding fails.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-static
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DDIRWEAVE_FUZZ=ON \
  -DDIRWEAVE_TESTS=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON

tidy_files=(run/main.cc run/run.cc io/text_file.cc platform/platform_posix.cc
  convert/long_line_conversion.cc fuzz/listing_fuzzer.cc)
clang-tidy -p "$build" --quiet "${tidy_files[@]}"

cppcheck --project="$build/compile_commands.json" \
  --enable=warning,performance,portability --error-exitcode=1 \
  --inline-suppr --suppress=missingIncludeSystem --quiet
echo "static checks passed"
