#!/usr/bin/env bash
# Builds the .deb and the Windows .zip and checks what they hold (lintian's
# errors fail the .deb); checks the manual page and the install, and runs the
# README's batch loop.
set -euo pipefail
cd "$(dirname "$0")/.."
source .ci/apt.sh

install_packages cmake make g++ libgtest-dev dpkg-dev file groff-base \
  g++-mingw-w64-x86-64-posix lintian
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Fails with a message unless the two texts are the same.
expect_same() {
  if [[ "$2" != "$3" ]]; then
    printf '%s:\n--- expected\n%s\n--- actual\n%s\n' "$1" "$2" "$3" >&2
    exit 1
  fi
}

# Native: the manual page's test, the install and the .deb.
build=build-pkg
cmake -S . -B "$build"
cmake --build "$build" -j
ctest --test-dir "$build" -R '^man_page$' --no-tests=error --output-on-failure

cmake --install "$build" --prefix "$work/usr"
expect_same "installed files" "$(printf '%s\n' bin/dirweave share/doc/dirweave/changelog.gz \
    share/doc/dirweave/copyright share/man/man1/dirweave.1.gz)" \
  "$(cd "$work/usr" && find . -type f | sed 's|^\./||' | sort)"
gzip -dc "$work/usr/share/man/man1/dirweave.1.gz" | cmp - doc/dirweave.1
gzip -dc "$work/usr/share/doc/dirweave/changelog.gz" | cmp - doc/changelog
cmp "$work/usr/share/doc/dirweave/copyright" LICENSE

# Every DIR file of a board in one go, as the README shows it.
mkdir "$work/board"
cp examples/BOARD.DIR "$work/board/DIR1"
cp tests/e2e/fixtures/example.dir "$work/board/DIR2"
(
  cd "$work/board"
  PATH="$work/usr/bin:$PATH"
  mkdir -p LONG
  for f in DIR*; do
    dirweave "$f" "LONG/$f" 32 34 || echo "not converted: $f"
  done
) >"$work/loop.log"
cmp "$work/board/LONG/DIR1" tests/e2e/fixtures/board.lng
cmp "$work/board/LONG/DIR2" tests/e2e/fixtures/example.lng
cmp "$work/board/DIR1" examples/BOARD.DIR
if grep 'not converted' "$work/loop.log"; then exit 1; fi

(cd "$build" && cpack -G DEB)
deb="$(ls "$build"/dirweave_*_*.deb)"
dpkg-deb -I "$deb"
expect_same ".deb files" "$(printf '%s\n' ./usr/bin/dirweave ./usr/share/doc/dirweave/changelog.gz \
    ./usr/share/doc/dirweave/copyright ./usr/share/man/man1/dirweave.1.gz)" \
  "$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)"
expect_same ".deb package" "dirweave utils" \
  "$(dpkg-deb -f "$deb" Package Section | sed 's/^[^:]*: //' | paste -sd' ')"
dpkg-deb -f "$deb" Maintainer | grep -q '<.*@.*>'
dpkg-deb -f "$deb" Depends | grep -q '^libc6'
# The changelog's latest entry is the version packaged.
expect_same "changelog version" "$(dpkg-deb -f "$deb" Version)" \
  "$(dpkg-parsechangelog -l doc/changelog -S Version)"
# Lintian's errors fail the build; its warnings are shown.
lintian --fail-on error "$deb"
# The packaged program converts the example listing.
dpkg-deb -x "$deb" "$work/deb"
"$work/deb/usr/bin/dirweave" examples/BOARD.DIR "$work/BOARD.LNG" 32 34 >/dev/null
cmp "$work/BOARD.LNG" tests/e2e/fixtures/board.lng

# Windows: the .zip.
build_win=build-pkg-win
cmake -S . -B "$build_win" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DDIRWEAVE_TESTS=OFF
cmake --build "$build_win" -j
(cd "$build_win" && cpack -G ZIP)
zip="$(ls "$build_win"/dirweave-*-win64.zip)"
top="$(basename "$zip" .zip)"
expect_same ".zip files" "$(printf '%s\n' "$top/README.md" "$top/dirweave.exe")" \
  "$(cmake -E tar tf "$zip" | grep -v '/$' | sort)"
echo "Packages: $deb $zip"
