#!/usr/bin/env bash
# Static checks: clang-tidy (with the checks of .clang-tidy) and cppcheck over
# the program's sources and the fuzz target, with the compile commands of a
# configured build.  Any finding fails.  Prints the findings and the verdict
# only: the configure step's report is kept in build-static/configure.log
# (shown if configuring fails), and clang's count of the warnings it
# generated, in system headers too, which clang-tidy leaves unshown, is
# dropped from clang-tidy's output.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-static
mkdir -p "$build"
if ! cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DDIRWEAVE_FUZZ=ON \
    -DDIRWEAVE_TESTS=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
    >"$build/configure.log" 2>&1; then
  cat "$build/configure.log" >&2
  exit 1
fi

failed=()
tidy_files=(run/main.cc run/run.cc io/text_file.cc platform/platform_posix.cc
  convert/layout.cc convert/tokenizer.cc fuzz/listing_fuzzer.cc)
# (Only a line that is that count and nothing else is dropped; clang-tidy's
# status is the pipeline's.)
clang-tidy -p "$build" --quiet "${tidy_files[@]}" 2>&1 |
  sed -E '/^[0-9]+ warnings? generated\.$/d' || failed+=(clang-tidy)

cppcheck --project="$build/compile_commands.json" \
  --enable=warning,performance,portability --error-exitcode=1 \
  --inline-suppr --suppress=missingIncludeSystem --quiet || failed+=(cppcheck)

if ((${#failed[@]})); then
  echo "static checks failed: ${failed[*]}" >&2
  exit 1
fi
echo "static checks passed"
