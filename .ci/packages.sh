#!/usr/bin/env bash
# Builds the .deb, the Windows .zip and the DOS .zip and checks what they
# hold (lintian's errors fail the .deb); checks the manual page and the
# install, and runs the READMEs' batch loops.
set -euo pipefail
cd "$(dirname "$0")/.."
source .ci/apt.sh

install_packages cmake make g++ libgtest-dev dpkg-dev file groff-base \
  g++-mingw-w64-x86-64-posix lintian g++-multilib dosbox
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

# DOS: the .zip.
build_dos=build-pkg-dos
cmake -S . -B "$build_dos" -DCMAKE_TOOLCHAIN_FILE=cmake/dos-i386.cmake \
  -DDIRWEAVE_TESTS=OFF
cmake --build "$build_dos" -j
mkdir "$work/dos-log"
# The .zip: the three files at the top, as PKUNZIP unpacks them.
(cd "$build_dos" && cpack)
dos_zip="$(realpath "$build_dos"/dirweave-*-dos.zip)"
names="$(cmake -E tar tf "$dos_zip" | sort | paste -sd' ')"
if [[ "$names" != "DIRWEAVE.EXE FILE_ID.DIZ README.TXT" ]]; then
  echo "$dos_zip holds: $names" >&2
  exit 1
fi
mkdir "$work/dos-zip"
(cd "$work/dos-zip" && cmake -E tar xf "$dos_zip")
cmp "$work/dos-zip/DIRWEAVE.EXE" "$build_dos/DIRWEAVE.EXE"

# Fails unless FILE is plain ASCII text with every line ended by CR LF, at
# most MAX_LINES lines of at most MAX_COLUMNS characters.
check_dos_text() {
  local file=$1 max_lines=$2 max_columns=$3
  LC_ALL=C awk -v file="$file" -v lines="$max_lines" -v cols="$max_columns" '
    BEGIN { RS = "\n"; bad = 0 }
    {
      if (substr($0, length($0)) != "\r") { print file ": line " NR " does not end in CR LF"; bad = 1 }
      text = substr($0, 1, length($0) - 1)
      if (length(text) > cols) { print file ": line " NR " is longer than " cols; bad = 1 }
      if (text ~ /[^ -~]/) { print file ": line " NR " is not plain ASCII"; bad = 1 }
    }
    END {
      if (NR > lines) { print file ": more than " lines " lines"; bad = 1 }
      exit bad
    }' "$file" >&2
  # The last byte ends a line.
  [[ "$(tail -c 2 "$file" | od -An -c | tr -d ' ')" == '\r\n' ]]
}
check_dos_text "$work/dos-zip/README.TXT" 100000 79
check_dos_text "$work/dos-zip/FILE_ID.DIZ" 10 45

# The README's batch loop, taken from README.TXT as it stands, on a board of
# two listings and one whose output cannot be made (LONG\DIR3 is a folder).
# DOSBox's shell has no FOR, so the files are named on its command line,
# and it redirects no batch file's output, so the batch's own message is
# sent to a file.
mkdir -p "$work/dos-board/LONG/DIR3"
cp examples/BOARD.DIR "$work/dos-board/DIR1"
cp tests/e2e/fixtures/example.dir "$work/dos-board/DIR2"
cp tests/e2e/fixtures/example.dir "$work/dos-board/DIR3"
tr -d '\r' <"$work/dos-zip/README.TXT" |
  sed -n '/^  @ECHO OFF$/,/^  :END$/p' |
  sed 's/^  //; s/^\(IF ERRORLEVEL 1 ECHO .*\)$/\1>>E:\\LOOP.TXT/; s/$/\r/' \
  >"$work/dos-board/LONGDIR.BAT"
grep -q '^FOR %%F IN (DIR\*) DO CALL %0 %%F' "$work/dos-board/LONGDIR.BAT"
grep -q 'LOOP.TXT' "$work/dos-board/LONGDIR.BAT"
cat >"$work/dos-box.conf" <<EOF
[sdl]
output=surface
[cpu]
core=dynamic
cycles=max
[mixer]
nosound=true
[speaker]
pcspeaker=false
[autoexec]
MOUNT C "$work/dos-board"
MOUNT D "$work/dos-zip"
MOUNT E "$work/dos-log"
SET PATH=Z:\\;D:\\
C:
CALL LONGDIR.BAT DIR1 DIR2 DIR3
EXIT
EOF
HOME="$work" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
  timeout 300 dosbox -conf "$work/dos-box.conf" >"$work/dos-box.log" 2>&1
cmp "$work/dos-board/LONG/DIR1" tests/e2e/fixtures/board.lng
cmp "$work/dos-board/LONG/DIR2" tests/e2e/fixtures/example.lng
cmp "$work/dos-board/DIR1" examples/BOARD.DIR
loop="$(tr -d '\r' <"$work/dos-log/LOOP.TXT")"
if [[ "$loop" != "not converted: DIR3" ]]; then
  printf 'the batch loop printed:\n%s\n' "$(cat "$work/dos-log/LOOP.TXT")" >&2
  exit 1
fi

echo "Packages: $deb $zip $dos_zip"
