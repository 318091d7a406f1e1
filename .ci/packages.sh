#!/usr/bin/env bash
# Builds the .deb, the Windows .zip and the two DOS .zip files and checks
# what they hold (lintian's errors fail the .deb; every name in a DOS zip is
# an 8.3 name; the FreeDOS package's LSM); checks the manual page and the
# install; runs the README's POSIX loop, and LONGDIR.BAT under DOSBox.
set -euo pipefail
cd "$(dirname "$0")/.."
source .ci/apt.sh

install_packages cmake make g++ libgtest-dev dpkg-dev file groff-base \
  g++-mingw-w64-x86-64-posix lintian g++-multilib dosbox git
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The version packaged, from the changelog's latest entry (as the .deb's).
version="$(dpkg-parsechangelog -l doc/changelog -S Version)"

# Makes a board in folder $1: two listings (DIR1, DIR2), one whose output
# cannot be made (DIR3: LONG/DIR3 is a folder, with a file in it that
# nothing may remove), PCBoard's DIR.LST (binary
# bytes, as in later versions) and a backup DIR1.BAK, neither a listing.
make_board() {
  mkdir -p "$1/LONG/DIR3"
  printf 'keep\r\n' >"$1/LONG/DIR3/KEEP"
  cp examples/BOARD.DIR "$1/DIR1"
  cp tests/e2e/fixtures/example.dir "$1/DIR2"
  cp tests/e2e/fixtures/example.dir "$1/DIR3"
  local i
  for i in $(seq 0 255); do printf "\\$(printf %03o "$i")"; done >"$1/DIR.LST"
  cp examples/BOARD.DIR "$1/DIR1.BAK"
  cp "$1/DIR.LST" "$work/DIR.LST"
}

# Fails unless the board in $1 came out of a loop as it should: LONG holds
# DIR1 and DIR2 converted, and the folder DIR3 as it was, nothing else;
# every file of the board is as it was.
check_board() {
  cmp "$1/LONG/DIR1" tests/e2e/fixtures/board.lng
  cmp "$1/LONG/DIR2" tests/e2e/fixtures/example.lng
  expect_same "$1/LONG" "$(printf '%s\n' DIR1 DIR2 DIR3)" \
    "$(cd "$1/LONG" && ls -A)"
  expect_same "$1/LONG/DIR3" KEEP "$(ls -A "$1/LONG/DIR3")"
  [[ "$(cat "$1/LONG/DIR3/KEEP")" == $'keep\r' ]]
  cmp "$1/DIR1" examples/BOARD.DIR
  cmp "$1/DIR1.BAK" examples/BOARD.DIR
  cmp "$1/DIR2" tests/e2e/fixtures/example.dir
  cmp "$1/DIR.LST" "$work/DIR.LST"
}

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

# Native: the manual page's test, the install and the .deb.
build=build-pkg
cmake -S . -B "$build"
cmake --build "$build" -j
ctest --test-dir "$build" -R '^man_page$' --no-tests=error --output-on-failure

cmake --install "$build" --prefix "$work/usr"
expect_same "installed files" "$(printf '%s\n' bin/dirweave bin/dirweave-longdir \
    share/doc/dirweave/changelog.gz share/doc/dirweave/copyright \
    share/lintian/overrides/dirweave \
    share/man/man1/dirweave-longdir.1.gz share/man/man1/dirweave.1.gz)" \
  "$(cd "$work/usr" && find . -type f | sed 's|^\./||' | sort)"
gzip -dc "$work/usr/share/man/man1/dirweave.1.gz" | cmp - doc/dirweave.1
gzip -dc "$work/usr/share/man/man1/dirweave-longdir.1.gz" | cmp - doc/dirweave-longdir.1
cmp "$work/usr/bin/dirweave-longdir" doc/dirweave-longdir
[[ -x "$work/usr/bin/dirweave-longdir" ]]
gzip -dc "$work/usr/share/doc/dirweave/changelog.gz" | cmp - doc/changelog
cmp "$work/usr/share/doc/dirweave/copyright" LICENSE

# The README's loop over the listings of a board, as it stands there, and
# the same loop in the manual page.  (awk reads to the end: had it stopped
# at the block's end, sed, still writing the section, would be ended by
# SIGPIPE now and then, which pipefail makes a failure.)
loop="$(sed -n '/^## Converting a whole board/,/^## /p' README.md |
  awk '/^```sh$/ && !done { on = 1; next } on && /^```$/ { on = 0; done = 1 } on')"
grep -q "^pattern='DIR\*'$" <<<"$loop"
expect_same "the manual page's loop" "$loop" \
  "$(sed -n '/^pattern=/,/^\[ "\$failed"/p' doc/dirweave.1 |
     sed 's/\\-/-/g; s/\\(aq/'"'"'/g')"
make_board "$work/board"
# (It ends with the status 1: a listing was not converted.)
status=0
(
  cd "$work/board"
  PATH="$work/usr/bin:$PATH"
  sh -c "$loop"
) >"$work/loop.log" 2>"$work/loop.err" || status=$?
expect_same "the README's loop: its status" 1 "$status"
check_board "$work/board"
expect_same "the README's loop" "$(printf '%s\n' 'converted: DIR1' \
    'converted: DIR2' 'not converted: DIR3' '2 converted, 1 not converted')" \
  "$(grep -E '^(not )?converted|converted, ' "$work/loop.log")"
grep -q "can't open the OUTPUT file: LONG/DIR3" "$work/loop.err"

(cd "$build" && cpack -G DEB)
deb="$(ls "$build"/dirweave_*_*.deb)"
dpkg-deb -I "$deb"
expect_same ".deb files" "$(printf '%s\n' ./usr/bin/dirweave ./usr/bin/dirweave-longdir \
    ./usr/share/doc/dirweave/changelog.gz ./usr/share/doc/dirweave/copyright \
    ./usr/share/lintian/overrides/dirweave \
    ./usr/share/man/man1/dirweave-longdir.1.gz ./usr/share/man/man1/dirweave.1.gz)" \
  "$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)"
expect_same ".deb package" "dirweave utils" \
  "$(dpkg-deb -f "$deb" Package Section | sed 's/^[^:]*: //' | paste -sd' ')"
dpkg-deb -f "$deb" Maintainer | grep -q '<.*@.*>'
# The program is a static PIE (as the build checks, and linked.sh here
# checks of the stripped program packaged): the package depends on none.
expect_same ".deb dependencies" "" "$(dpkg-deb -f "$deb" Depends)"
# The changelog's latest entry is the version packaged.
expect_same "changelog version" "$(dpkg-deb -f "$deb" Version)" \
  "$(dpkg-parsechangelog -l doc/changelog -S Version)"
# Lintian's errors fail the build; its warnings are shown, and the one
# override (cmake/lintian-overrides) with its reason.
lintian --fail-on error --show-overrides "$deb"
# The packaged program converts the example listing.
dpkg-deb -x "$deb" "$work/deb"
sh tests/e2e/linked.sh readelf "$work/deb/usr/bin/dirweave" static-pie
"$work/deb/usr/bin/dirweave" examples/BOARD.DIR "$work/BOARD.LNG" 32 34 >/dev/null
cmp "$work/BOARD.LNG" tests/e2e/fixtures/board.lng

# The .deb installed by dpkg (into a root of its own: the machine's stays as
# it is), and its board loop, dirweave-longdir, run from there: on the board
# of the loops above, then on names that hold & ; $ ` ' " and spaces, found
# by the pattern, and named, with names that start with a dash.  Each is
# converted and printed by its name; nothing a name holds is run (it would
# make the file INJECTED).
root="$work/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
: >"$root/var/lib/dpkg/status"
dpkg --root="$root" --force-depends --force-script-chrootless -i "$deb" >/dev/null
expect_same "dpkg -L dirweave, its commands" \
  "$(printf '%s\n' /usr/bin/dirweave /usr/bin/dirweave-longdir)" \
  "$(dpkg --root="$root" -L dirweave | grep '^/usr/bin/.' | sort)"
longdir() {
  (cd "$1" && shift && PATH="$root/usr/bin:$PATH" dirweave-longdir "$@")
}
make_board "$work/deb-board"
# (An earlier LONG/DIR2 that is a link to no file is removed, not written
# through.)
ln -s nowhere "$work/deb-board/LONG/DIR2"
status=0
longdir "$work/deb-board" >"$work/deb-loop.log" 2>"$work/deb-loop.err" || status=$?
expect_same "dirweave-longdir: its status" 1 "$status"
check_board "$work/deb-board"
expect_same "dirweave-longdir" "$(printf '%s\n' 'converted: DIR1' \
    'converted: DIR2' 'not converted: DIR3' \
    'dirweave-longdir: 2 converted, 1 not converted')" \
  "$(grep -E 'converted' "$work/deb-loop.log")"
grep -q "can't open the OUTPUT file: LONG/DIR3" "$work/deb-loop.err"
# Over an earlier run's LONG with dirweave not found: nothing counts.
rm -rf "$work/deb-board/LONG/DIR3"
status=0
(cd "$work/deb-board" && PATH=/usr/bin:/bin "$root/usr/bin/dirweave-longdir") \
  >"$work/deb-stale.log" 2>/dev/null || status=$?
expect_same "dirweave-longdir without dirweave" "1 $(printf '%s\n' \
    'not converted: DIR1' 'not converted: DIR2' 'not converted: DIR3' \
    'dirweave-longdir: 0 converted, 3 not converted')" \
  "$status $(cat "$work/deb-stale.log")"
expect_same "LONG after dirweave-longdir without dirweave" "" \
  "$(ls -A "$work/deb-board/LONG")"
# No listing found, one named that is not there, and a LONG that is a
# file, not a folder: status 1.
mkdir -p "$work/deb-empty" "$work/deb-long"
make_board "$work/deb-long"
rm -rf "$work/deb-long/LONG" && : >"$work/deb-long/LONG"
for case in empty:: empty:NOPE long::; do
  IFS=: read -r folder names _ <<<"$case"
  case $case in
    empty::) report='dirweave-longdir: 0 converted, 0 not converted' ;;
    empty:NOPE) report="$(printf '%s\n' 'not converted: NOPE' \
      'dirweave-longdir: 0 converted, 1 not converted')" ;;
    long::) report="$(printf 'not converted: %s\n' DIR1 DIR2 DIR3
      echo 'dirweave-longdir: 0 converted, 3 not converted')" ;;
  esac
  status=0
  # shellcheck disable=SC2086 # none, or one name
  longdir "$work/deb-$folder" $names >"$work/deb-$folder.log" 2>/dev/null ||
    status=$?
  expect_same "dirweave-longdir $names in deb-$folder" "1 $report" \
    "$status $(grep converted "$work/deb-$folder.log")"
done
odd=(DIR\&x 'DIR;touch INJECTED' 'DIR$(touch INJECTED)' 'DIR`touch INJECTED`'
  "DIR'q" 'DIR"q' 'DIR 5' 'DIR*' $'DIR\ttab' 'DIR\back\c')
mkdir "$work/deb-odd"
for name in "${odd[@]}" -DIR1 --; do
  cp examples/BOARD.DIR "$work/deb-odd/$name"
done
cp examples/BOARD.DIR "$work/deb-odd/DIR1.BAK"
longdir "$work/deb-odd" >"$work/deb-odd.log"
expect_same "dirweave-longdir over odd names" \
  "$(printf 'converted: %s\n' "${odd[@]}" | LC_ALL=C sort
     echo "dirweave-longdir: ${#odd[@]} converted, 0 not converted")" \
  "$(grep -v '^$\|^DIRWEAVE IS\|^  ' "$work/deb-odd.log" | sed '$!s/^/ /' |
     LC_ALL=C sort | sed 's/^ //')"
status=0
longdir "$work/deb-odd" -DIR1 -- 'DIR;touch INJECTED' DIR1.BAK NOPE \
  >"$work/deb-named.log" 2>/dev/null || status=$?
expect_same "dirweave-longdir -DIR1 -- ... NOPE" "1 $(printf '%s\n' \
    'converted: -DIR1' 'converted: --' 'converted: DIR;touch INJECTED' \
    'not converted: DIR1.BAK (a name with an extension is not a listing)' \
    'not converted: NOPE' 'dirweave-longdir: 3 converted, 2 not converted')" \
  "$status $(grep -v '^$\|^DIRWEAVE IS\|^  ' "$work/deb-named.log")"
for name in "${odd[@]}" -DIR1 --; do
  cmp "$work/deb-odd/LONG/$name" tests/e2e/fixtures/board.lng
done
expect_same "LONG after dirweave-longdir over odd names" \
  "$(printf '%s\n' "${odd[@]}" -DIR1 -- | LC_ALL=C sort)" \
  "$(cd "$work/deb-odd/LONG" && ls -A | LC_ALL=C sort)"
[[ ! -e "$work/deb-odd/INJECTED" && ! -e "$work/deb-odd/LONG/INJECTED" && ! -e INJECTED ]]

# Windows: the .zip, with README.TXT, LONGDIR.BAT (the DOS packages' batch
# file) and the licence, LICENSE.TXT, as DOS text files.
build_win=build-pkg-win
cmake -S . -B "$build_win" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DDIRWEAVE_TESTS=OFF
cmake --build "$build_win" -j
(cd "$build_win" && cpack -G ZIP)
zip="$(realpath "$build_win"/dirweave-*-win64.zip)"
top="$(basename "$zip" .zip)"
expect_same ".zip files" "$(printf '%s\n' "$top/LICENSE.TXT" "$top/LONGDIR.BAT" \
    "$top/README.TXT" "$top/dirweave.exe")" \
  "$(cmake -E tar tf "$zip" | grep -v '/$' | sort)"
mkdir "$work/win-zip"
(cd "$work/win-zip" && cmake -E tar xf "$zip")
check_dos_text "$work/win-zip/$top/README.TXT" 100000 79
check_dos_text "$work/win-zip/$top/LONGDIR.BAT" 1000 79
check_dos_text "$work/win-zip/$top/LICENSE.TXT" 1000 79
tr -d '\r' <"$work/win-zip/$top/LICENSE.TXT" | cmp - LICENSE
grep -q "^DIRWEAVE for Windows, version $version"$'\r$' \
  "$work/win-zip/$top/README.TXT"

# DOS: two zips of 8.3 names, made by one cpack.
build_dos=build-pkg-dos
cmake -S . -B "$build_dos" -DCMAKE_TOOLCHAIN_FILE=cmake/dos-i386.cmake \
  -DDIRWEAVE_TESTS=OFF
cmake --build "$build_dos" -j
# (No zip of an earlier build, nor of an earlier name, is left to be seen.)
rm -f "$build_dos"/*.ZIP "$build_dos"/*.zip
(cd "$build_dos" && cpack)
# DIRWV and the version's digits; the FreeDOS package is named as its LSM.
dos_zip="$PWD/$build_dos/DIRWV${version//./}.ZIP"
freedos_zip="$PWD/$build_dos/DIRWEAVE.ZIP"
expect_same "the DOS packages" \
  "$(printf '%s\n' DIRWEAVE.ZIP "DIRWV${version//./}.ZIP" SOURCES.ZIP)" \
  "$(cd "$build_dos" && ls | grep -i '\.zip$' | sort)"

# Every entry of a zip, folders too, is a path of 8.3 names in capitals.
check_dos_names() {
  local name component components
  while IFS= read -r name; do
    IFS=/ read -ra components <<<"${name%/}"
    for component in "${components[@]}"; do
      if ! LC_ALL=C grep -Eq \
          "^[A-Z0-9_\$~!#%&'(){}@^\`-]{1,8}(\.[A-Z0-9_\$~!#%&'(){}@^\`-]{1,3})?\$" \
          <<<"$component"; then
        echo "$1: $name: $component is no 8.3 name" >&2
        exit 1
      fi
    done
  done < <(cmake -E tar tf "$1")
}
check_dos_names "$dos_zip"
check_dos_names "$freedos_zip"
# (The check does refuse other names: those of the Windows zip.)
if (check_dos_names "$zip") 2>/dev/null; then
  echo "the 8.3 check takes the names of $zip" >&2
  exit 1
fi

# The plain zip: the five files at the top, as PKUNZIP unpacks them.
expect_same "$dos_zip" \
  "$(printf '%s\n' DIRWEAVE.EXE FILE_ID.DIZ LICENSE.TXT LONGDIR.BAT README.TXT)" \
  "$(cmake -E tar tf "$dos_zip" | sort)"
mkdir "$work/dos-zip"
(cd "$work/dos-zip" && cmake -E tar xf "$dos_zip")
cmp "$work/dos-zip/DIRWEAVE.EXE" "$build_dos/DIRWEAVE.EXE"
check_dos_text "$work/dos-zip/README.TXT" 100000 79
check_dos_text "$work/dos-zip/FILE_ID.DIZ" 10 45
check_dos_text "$work/dos-zip/LONGDIR.BAT" 1000 79
cmp "$work/dos-zip/LONGDIR.BAT" "$work/win-zip/$top/LONGDIR.BAT"
cmp "$work/dos-zip/LICENSE.TXT" "$work/win-zip/$top/LICENSE.TXT"
grep -q "^DIRWEAVE for DOS, version $version"$'\r$' "$work/dos-zip/README.TXT"

# The FreeDOS package: the same files as FreeDOS lays them out, the
# licence, the sources of HEAD and the LSM.
expect_same "$freedos_zip" "$(printf '%s\n' APPINFO/DIRWEAVE.LSM \
    BIN/DIRWEAVE.EXE BIN/LONGDIR.BAT DOC/DIRWEAVE/FILE_ID.DIZ \
    DOC/DIRWEAVE/LICENSE.TXT DOC/DIRWEAVE/README.TXT \
    SOURCE/DIRWEAVE/SOURCES.ZIP)" \
  "$(cmake -E tar tf "$freedos_zip" | grep -v '/$' | sort)"
fd="$work/freedos"
mkdir "$fd"
(cd "$fd" && cmake -E tar xf "$freedos_zip")
cmp "$fd/BIN/DIRWEAVE.EXE" "$build_dos/DIRWEAVE.EXE"
cmp "$fd/BIN/LONGDIR.BAT" "$work/dos-zip/LONGDIR.BAT"
cmp "$fd/DOC/DIRWEAVE/README.TXT" "$work/dos-zip/README.TXT"
cmp "$fd/DOC/DIRWEAVE/FILE_ID.DIZ" "$work/dos-zip/FILE_ID.DIZ"
cmp "$fd/DOC/DIRWEAVE/LICENSE.TXT" "$work/dos-zip/LICENSE.TXT"
expect_same "SOURCES.ZIP" "$(git ls-tree -r --name-only HEAD | sort)" \
  "$(cmake -E tar tf "$fd/SOURCE/DIRWEAVE/SOURCES.ZIP" | grep -v '/$' | sort)"
lsm="$fd/APPINFO/DIRWEAVE.LSM"
check_dos_text "$lsm" 100 200
lsm_text="$(tr -d '\r' <"$lsm")"
expect_same "the LSM's first and last lines" "Begin3 End" \
  "$(sed -n '1p;$p' <<<"$lsm_text" | paste -sd' ')"
# Each field once, in this order, with a value.
expect_same "the LSM's fields" "$(printf '%s\n' Title Version Entered-date \
    Description Summary Keywords Author Maintained-by Primary-site \
    Platforms Copying-policy)" \
  "$(sed '1d;$d' <<<"$lsm_text" | grep -v '^[[:space:]]' |
     sed -n 's/^\([A-Za-z-]*\): *[^ ].*$/\1/p')"
[[ "$(sed '1d;$d' <<<"$lsm_text" | grep -cv '^[[:space:]]')" == 11 ]]
lsm_field() { sed -n "s/^$1: *//p" <<<"$lsm_text"; }
expect_same "the LSM's title" DIRWEAVE "$(lsm_field Title)"
# Every field on one line: FreeDOS's package tools read no continuation.
if grep -n '^[[:space:]]' <<<"$lsm_text" >&2; then
  echo "the LSM has a continuation line" >&2
  exit 1
fi
expect_same "the LSM's version" "$version" "$(lsm_field Version)"
expect_same "the LSM's date" \
  "$(date -u -d "$(dpkg-parsechangelog -l doc/changelog -S Date)" +%Y-%m-%d)" \
  "$(lsm_field Entered-date)"
expect_same "the LSM's licence" MIT "$(lsm_field Copying-policy)"
lsm_field Maintained-by | grep -q '<.*@.*>'

# LONGDIR.BAT from the zip under DOSBox's shell, which has no FOR: with
# the names given, on a board as the POSIX loop's; with no names, where it
# says what to do instead and converts nothing; and with twelve names, of
# files that are not there, for the count's carry.  The log is kept as
# README.TXT says, through COMMAND /C; the exit status, which DOSBox's
# COMMAND /C does not pass on, is that of CALL LONGDIR: 1 after a file not
# converted, 0 after all were.  Then on a board whose LONG\DIR1 is left
# from an earlier run, with DIRWEAVE not on the PATH (and ERRORLEVEL 0
# before): DIR1 is not converted, and the status is 1.  Last, on a board
# of names that hold & ^ % ! ( ) ' (DOS names hold no space or quote):
# each is converted and printed by its name, not read again by DOSBox's
# SET or run.  (A redirection under IF makes its file even when the test
# fails: the texts tell.)
mkdir -p "$work/dos-log" "$work/dos-stale/LONG" "$work/dos-odd"
make_board "$work/dos-board"
dos_odd=('DIR&1' 'DIR^1' 'DIR%1' 'DIR%OS%' 'DIR!1' 'DIR(1)' "DIR'1" 'DIR)%')
for name in "${dos_odd[@]}"; do cp examples/BOARD.DIR "$work/dos-odd/$name"; done
cp examples/BOARD.DIR "$work/dos-stale/DIR1"
printf 'an earlier run\r\n' >"$work/dos-stale/LONG/DIR1"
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
MOUNT F "$work/dos-stale"
SET PATH=Z:\\;D:\\
C:
COMMAND /C LONGDIR DIR1 DIR2 DIR3 DIR.LST DIR1.BAK > E:\\NAMES.TXT
COMMAND /C LONGDIR > E:\\NONAMES.TXT
COMMAND /C LONGDIR X1 X2 X3 X4 X5 X6 X7 X8 X9 X10 X11 X12 > E:\\COUNT.TXT
CALL LONGDIR DIR1 DIR2 DIR3
IF ERRORLEVEL 1 ECHO failed>E:\\FAILED.TXT
CALL LONGDIR DIR1 DIR2
IF NOT ERRORLEVEL 1 ECHO converted>E:\\ALL.TXT
SET > E:\\SET.TXT
F:
SET PATH=Z:\\
COMMAND /C D:\\LONGDIR DIR1 > E:\\STALE.TXT
CALL D:\\LONGDIR DIR1
IF ERRORLEVEL 1 ECHO failed>E:\\STALEST.TXT
MOUNT G "$work/dos-odd"
G:
SET PATH=Z:\\;D:\\
COMMAND /C LONGDIR ${dos_odd[*]//%/%%} > E:\\ODD.TXT
EXIT
EOF
HOME="$work" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
  timeout 300 dosbox -conf "$work/dos-box.conf" >"$work/dos-box.log" 2>&1
check_board "$work/dos-board"
dos_log() { tr -d '\r' <"$work/dos-log/$1"; }
expect_same "LONGDIR DIR1 DIR2 DIR3 DIR.LST DIR1.BAK under DOSBox" \
  "$(printf '%s\n' 'converted: DIR1' 'converted: DIR2' 'not converted: DIR3' \
    'not converted: DIR.LST (a name with an extension is not a listing)' \
    'not converted: DIR1.BAK (a name with an extension is not a listing)' \
    'LONGDIR: 2 converted, 3 not converted')" \
  "$(dos_log NAMES.TXT | grep -E '^(not )?converted|^LONGDIR:')"
dos_log NAMES.TXT | grep -q '^DIRWEAVE IS FINISHED\.$'
# DIRWEAVE ran for DIR3 too, and said why (on the screen): the folder
# LONG\DIR3 was not taken for an earlier output to delete.
dos_log NAMES.TXT | grep -qF 'input = DIR3, output = LONG\DIR3,'
if ! dos_log NONAMES.TXT | grep -q 'Name them instead' ||
   dos_log NONAMES.TXT | grep -qi 'illegal\|converted'; then
  echo "LONGDIR with no names under DOSBox printed:" >&2
  dos_log NONAMES.TXT >&2
  exit 1
fi
expect_same "LONGDIR with twelve names under DOSBox" \
  "LONGDIR: 0 converted, 12 not converted" \
  "$(dos_log COUNT.TXT | grep '^LONGDIR:')"
# It leaves no variable of its own behind.
if dos_log SET.TXT | grep '^LD'; then exit 1; fi
expect_same "ERRORLEVEL after LONGDIR DIR1 DIR2 DIR3 under DOSBox" failed \
  "$(dos_log FAILED.TXT)"
expect_same "ERRORLEVEL after LONGDIR DIR1 DIR2 under DOSBox" converted \
  "$(dos_log ALL.TXT)"
expect_same "LONGDIR DIR1 without DIRWEAVE, over an earlier LONG\\DIR1" \
  "$(printf '%s\n' 'not converted: DIR1' 'LONGDIR: 0 converted, 1 not converted')" \
  "$(dos_log STALE.TXT | grep -E '^(not )?converted|^LONGDIR:')"
expect_same "ERRORLEVEL after LONGDIR DIR1 without DIRWEAVE" failed \
  "$(dos_log STALEST.TXT)"
expect_same "LONG after LONGDIR DIR1 without DIRWEAVE" "" \
  "$(ls -A "$work/dos-stale/LONG")"
cmp "$work/dos-stale/DIR1" examples/BOARD.DIR
expect_same "LONGDIR over names with & ^ % ! ( ) ' under DOSBox" \
  "$(printf 'converted: %s\n' "${dos_odd[@]}"
     echo "LONGDIR: ${#dos_odd[@]} converted, 0 not converted")" \
  "$(dos_log ODD.TXT | grep -E '^(not )?converted|^LONGDIR:')"
for name in "${dos_odd[@]}"; do
  cmp "$work/dos-odd/LONG/$name" tests/e2e/fixtures/board.lng
done

echo "Packages: $deb $zip $dos_zip $freedos_zip"
