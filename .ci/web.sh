#!/usr/bin/env bash
# The page that converts in a web browser: built with Debian's emscripten,
# tested in Debian's Chromium (driven by npm's playwright-core, with no
# browser of its own downloaded) against the native program, and put into
# the .deb, the Windows zip and the two DOS zips.
set -euo pipefail
cd "$(dirname "$0")/.."
source .ci/apt.sh

install_packages cmake make g++ emscripten chromium dpkg-dev file lintian \
  g++-mingw-w64-x86-64-posix g++-multilib clang libclang-rt-14-dev
# Node.js comes with emscripten; npm with it where Node.js is not Debian's.
command -v npm >/dev/null || install_packages npm
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Debian's emscripten finds its Node.js modules there.
export NODE_PATH=/usr/share/nodejs

# The native program, whose output the page's is compared with (the
# README's build folder).
cmake -S . -B build
cmake --build build -j
emcmake cmake -S web -B build-web -DDIRWEAVE_NATIVE_BUILD="$PWD/build"
cmake --build build-web -j
page="$PWD/build-web/dirweave.html"
echo "The page: $(stat -c %s "$page") bytes"
(cd web && npm ci --no-audit --no-fund)
timeout 900 ctest --test-dir build-web --output-on-failure --no-tests=error

# The page's wrapper natively under AddressSanitizer, which sees what the
# browser does not (a write past a buffer, in memory nothing else uses
# yet): each listing of the browser test, one after the other in one run,
# at the same settings, held to the program's output.
clang++ -std=c++17 -O1 -g -fsanitize=address,undefined -fno-sanitize-recover=all \
  -I. web/test/page_core_check.cc web/page_core.cc run/run.cc io/text_file.cc \
  convert/*.cc platform/platform_posix.cc -o "$work/page_core_check"
build/dirweave_listing_gen "$work/GEN.DIR" 300000 7
build/dirweave_listing_gen --shape=entry "$work/ENTRY.DIR" 200000 3
build/dirweave_listing_gen --shape=line "$work/LINE.DIR" 100000 1
listings=(examples/BOARD.DIR tests/e2e/fixtures/*.dir "$work"/GEN.DIR
  "$work"/ENTRY.DIR "$work"/LINE.DIR)
for columns in '32 34' '2 3' '5 10' '123 340'; do
  read -r mark text <<<"$columns"
  rm -rf "$work/core" "$work/native" && mkdir "$work/core" "$work/native"
  # (New memory filled with the digit 7, so that a column's text read past
  # its end reads another column.)
  ASAN_OPTIONS=malloc_fill_byte=55 \
    "$work/page_core_check" "$mark" "$text" "$work/core" "${listings[@]}"
  for listing in "${listings[@]}"; do
    build/dirweave "$listing" "$work/native/${listing##*/}" "$mark" "$text" >/dev/null
    cmp "$work/core/${listing##*/}" "$work/native/${listing##*/}"
  done
done
expect_refusal="$("$work/page_core_check" 1 34 "$work/core" examples/BOARD.DIR || true)"
[[ "$expect_refusal" == *"ERROR: '|' position is 1 or less. (arg-3)"* ]]

# The packages with the page.
cmake -S . -B build-web-deb -DDIRWEAVE_TESTS=OFF -DDIRWEAVE_WEB_PAGE="$page"
cmake --build build-web-deb -j
(cd build-web-deb && rm -f ./*.deb && cpack -G DEB)
deb="$(ls build-web-deb/dirweave_*_*.deb)"
dpkg-deb -c "$deb" >"$work/deb.txt"
grep -q ' \./usr/share/doc/dirweave/dirweave\.html$' "$work/deb.txt"
dpkg-deb -x "$deb" "$work/deb"
cmp "$work/deb/usr/share/doc/dirweave/dirweave.html" "$page"
lintian --fail-on error "$deb"

cmake -S . -B build-web-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DDIRWEAVE_TESTS=OFF -DDIRWEAVE_WEB_PAGE="$page"
cmake --build build-web-win -j
(cd build-web-win && rm -f ./*.zip && cpack -G ZIP)
zip="$(realpath build-web-win/dirweave-*-win64.zip)"
mkdir "$work/win"
(cd "$work/win" && cmake -E tar xf "$zip")
cmp "$work/win/$(basename "$zip" .zip)/dirweave.html" "$page"

cmake -S . -B build-web-dos -DCMAKE_TOOLCHAIN_FILE=cmake/dos-i386.cmake \
  -DDIRWEAVE_TESTS=OFF -DDIRWEAVE_WEB_PAGE="$page"
cmake --build build-web-dos -j
(cd build-web-dos && rm -f ./*.ZIP ./*.zip && cpack)
mkdir "$work/dos" "$work/freedos"
(cd "$work/dos" && cmake -E tar xf "$(ls "$OLDPWD"/build-web-dos/DIRWV*.ZIP)")
(cd "$work/freedos" && cmake -E tar xf "$OLDPWD/build-web-dos/DIRWEAVE.ZIP")
cmp "$work/dos/DIRWEAVE.HTM" "$page"
cmp "$work/freedos/DOC/DIRWEAVE/DIRWEAVE.HTM" "$page"
echo "The page is in $deb, $zip and build-web-dos's DOS zips"
