#!/usr/bin/env bash
# Runs the commands of the user documents as they are printed there, each
# taken from the document's own text, and checks what they made.
#
# What is a recipe (a command to run), and what is only shown:
#   README.md       A fenced block marked ```sh is run by sh (by bash when it
#                   sets pipefail), ```bat by DOSBox's shell and ```cmd by
#                   Wine's cmd; an unmarked block is an example (of a
#                   listing or of output) and is checked where it shows
#                   what a command printed.  Inline commands: those named
#                   in inline_recipes below, found by their words.
#   doc/dirweave.1  Every .EX block; the gzip pipe of OPTIONS.
#   doc/dirweave-longdir.1  Every .EX block.
#   doc/windows/README.TXT (run by Wine's cmd) and doc/dos/README.TXT (by
#                   DOSBox's shell): every run of lines indented by exactly
#                   four spaces whose nearest non-blank line above is not
#                   indented and ends in ':'.  Lines indented by two (the
#                   forms of a command, lists, examples of output) are not.
# Every recipe found must be one this script knows how to check: a fenced
# block, an .EX block or a DOS or Windows command it does not know stops it
# with a message.  A document of README.TXT form with no recipe at all
# stops it too (see required_txt_recipes).
#
# Each recipe runs on a fresh board: the listings DIR1, DIR2, DIR3 and DIR7,
# PCBoard's DIR.LST and a backup DIR1.BAK, and no folder LONG.  After it,
# every file in LONG must be the conversion of the listing of its name (the
# fixtures of tests/e2e), every file each command names as its output must
# be there and right, every original as it was.  On DOSBox and under Wine a
# line that runs a batch file (LONGDIR) is run with CALL, as typing it at
# the prompt comes back to the prompt, and after each line ERRORLEVEL is
# looked at; the programs are those of the packages the documents' own
# build recipes make (DIRWV102.ZIP, the Windows zip), unpacked where the
# recipe puts them or on the PATH.  A MOUNT of a host folder under /home
# (as in "MOUNT C /home/bbs/pcb") is given that folder in a mount namespace
# of its own, with /home a scratch tmpfs: the one named "utils" holds the
# programs, any other a board.
#
# Not run as printed:
#   apt-get install ...       simulated (apt-get install -s): installing would
#                             change the machine.  The earlier CI scripts
#                             install what the recipes need.
#   cmake --install build     run with DESTDIR set, into a scratch folder,
#                             not into /usr/local.
#   bench/run.sh, bench/dos.sh  benchmarks: they print figures, take long
#                             (bench/run.sh writes a 1 GB listing) and test
#                             nothing.
#   Windows ctest under Wine  run as printed, with a persistent wineserver
#                             and a Wine prefix of its own, made before it;
#                             after a failure, which is shown, once more.
# Reuses the build folders of the earlier CI steps (build, build-win,
# build-dos, build-fuzz, build-arm64), whose configure commands are the
# documents', and the ARM packages of .ci/arm.sh (build-arm64-bullseye,
# build-armhf-bullseye).
set -euo pipefail
cd "$(dirname "$0")/.."
source .ci/apt.sh

install_packages cmake make g++ libgtest-dev dpkg-dev file gzip man-db \
  g++-mingw-w64-x86-64-posix googletest wine wine64 g++-multilib dosbox \
  clang libclang-rt-14-dev util-linux

root="$PWD"
work="$(mktemp -d)"
export HOME="$work/home" WINEPREFIX="$work/wine" WINEDEBUG=-all
export WINEDLLOVERRIDES="winedbg.exe=d;mscoree=d;mshtml=d"
mkdir -p "$HOME" "$WINEPREFIX"
wine_started=""
finish() {
  if [[ -n $wine_started ]]; then
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap finish EXIT

fail() {
  printf 'recipes: %s\n' "$*" >&2
  exit 1
}
expect_same() {
  if [[ "$2" != "$3" ]]; then
    printf 'recipes: %s:\n--- expected\n%s\n--- actual\n%s\n' "$1" "$2" "$3" >&2
    exit 1
  fi
}
ran=()
note() { ran+=("$1"); echo "== recipe: $1"; }

# What each test that failed printed, from the CTest log $1 (written with
# --output-on-failure): the lines from its result to the next test's start.
ctest_failures() {
  awk '/^ *Start +[0-9]+: / { shown = 0 }
       /Test +#[0-9]+: .*(\*\*\*|Failed|Not Run)/ {
         shown = 1; print "recipes: failed in CTest:" }
       shown' "$1" | head -n 400
}
# Shows what the failed run of a build recipe, logged in $1, printed: its
# last lines, and each failed test's output.
show_failed_run() {
  tail -n 40 "$1" >&2
  ctest_failures "$1" >&2
}

fixtures=tests/e2e/fixtures
# The listings of a recipe board and the fixtures of their conversion
# (columns 32 and 34).
declare -A listing=([DIR1]=examples/BOARD.DIR [DIR2]=$fixtures/example.dir
  [DIR3]=$fixtures/dos_bytes.dir [DIR7]=$fixtures/no_entries.dir)
declare -A converted=([DIR1]=$fixtures/board.lng [DIR2]=$fixtures/example.lng
  [DIR3]=$fixtures/dos_bytes.lng [DIR7]=$fixtures/no_entries.lng)
for i in $(seq 0 255); do printf "\\$(printf %03o "$i")"; done >"$work/DIR.LST"

make_board() {
  local name
  mkdir -p "$1"
  for name in "${!listing[@]}"; do cp "${listing[$name]}" "$1/$name"; done
  cp "$work/DIR.LST" "$1/DIR.LST"
  cp examples/BOARD.DIR "$1/DIR1.BAK"
}

# Fails unless the board in $1 holds its originals as they were, and LONG,
# if there, only right conversions of listings.
check_board() {
  local name file
  for name in "${!listing[@]}"; do cmp "$1/$name" "${listing[$name]}"; done
  cmp "$1/DIR.LST" "$work/DIR.LST"
  cmp "$1/DIR1.BAK" examples/BOARD.DIR
  [[ -d "$1/LONG" ]] || return 0
  for file in "$1/LONG"/* "$1/LONG"/.*; do
    name="${file##*/}"
    [[ $name == . || $name == .. || ! -e $file ]] && continue
    [[ -n "${converted[$name]:-}" ]] || fail "$2: LONG holds $name"
    cmp "$file" "${converted[$name]}" || fail "$2: LONG/$name is not its conversion"
  done
}

# Fails unless $2 (a path on the board $1) is the conversion of listing $3.
check_converted() {
  local name="${3##*/}"
  [[ -n "${converted[$name]:-}" ]] || fail "$4: $3 is no listing of the board"
  [[ -f "$1/$2" ]] || fail "$4: $2 was not made"
  cmp "$1/$2" "${converted[$name]}" || fail "$4: $2 is not the conversion of $3"
}

# A DOS or Windows path as the recipe gives it, as a path on the board: the
# drive and a leading \PCB\ (the board's folder when C: holds it) or \ go.
board_path() {
  local p="${1//\\//}"
  p="${p#[A-Za-z]:}"
  case "${p^^}" in
    /PCB/*) p="${p:5}" ;;
    /*) p="${p:1}" ;;
  esac
  printf '%s' "$p"
}

# Checks the effect of each line of the DOS or Windows recipe $2 on the board
# $1 ($3 names the recipe; $4 is its console output, if there is one).
check_dos_effects() {
  local board=$1 recipe=$2 what=$3 out=${4:-} line words cmd rest target
  local names name i
  while IFS= read -r line || [[ -n $line ]]; do
    line="${line%$'\r'}"
    read -ra words <<<"$line"
    ((${#words[@]})) || continue
    [[ ${words[0]^^} == CALL ]] && words=("${words[@]:1}")
    if [[ ${words[0]^^} == COMMAND && ${words[1]^^} == /C ]]; then
      words=("${words[@]:2}")
    fi
    cmd="${words[0]^^}"
    # The redirected output, if any.
    target=""
    for ((i = 1; i < ${#words[@]}; i++)); do
      if [[ ${words[i]} == ">" ]]; then target="${words[i + 1]}"; break; fi
    done
    case "$cmd" in
      DIRWEAVE | DIRWEAVE.EXE)
        check_converted "$board" "$(board_path "${words[2]}")" \
          "$(board_path "${words[1]}")" "$what: $line" ;;
      LONGDIR | LONGDIR.BAT)
        names=()
        for ((i = 1; i < ${#words[@]}; i++)); do
          [[ ${words[i]} == ">" || ${words[i]} == [0-9]">"* ]] && break
          names+=("${words[i]}")
        done
        if ((${#names[@]} == 0)); then names=("${!listing[@]}"); fi
        for name in "${names[@]}"; do
          check_converted "$board" "LONG/${name^^}" "$name" "$what: $line"
        done
        if [[ -n $target ]]; then
          [[ -f "$board/$(board_path "$target")" ]] ||
            fail "$what: $line: no $target"
          tr -d '\r' <"$board/$(board_path "$target")" | grep '^LONGDIR: ' >/dev/null ||
            fail "$what: $line: $target holds no count"
        fi ;;
      COPY)
        [[ ${words[1]^^} == /B ]] || fail "$what: $line: COPY without /B"
        local parts
        IFS=+ read -ra parts <<<"${words[2]}"
        for ((i = 0; i < ${#parts[@]}; i++)); do
          parts[i]="$board/$(board_path "${parts[i]}")"
        done
        cat "${parts[@]}" | cmp - "$board/$(board_path "${words[3]}")" ||
          fail "$what: $line: ${words[3]} is not the files joined" ;;
      MD | MKDIR)
        [[ -d "$board/$(board_path "${words[1]}")" ]] ||
          fail "$what: $line: no folder ${words[1]}" ;;
      MOUNT | SET | CD | [A-Z]:) ;;
      # A test of the exit status, for a board's batch file: once every
      # listing was converted, what it would run does not run.
      IF)
        [[ ${words[1]^^} == ERRORLEVEL ]] ||
          fail "$what: $line: recipes.sh knows IF ERRORLEVEL only"
        if [[ ${words[3]^^} == ECHO && -n $out ]]; then
          ! tr -d '\r' <"$out" | grep -F "${line#*ECHO }" >/dev/null ||
            fail "$what: $line: it echoed, though every listing was converted"
        fi ;;
      *) fail "$what: $line: recipes.sh does not know what $cmd should do" ;;
    esac
  done <"$recipe"
  check_board "$board" "$what"
  if [[ -n $out ]] && grep -Ei "can't|not recognized|bad command|illegal|file not found|not converted: [^ .]+\$" \
      <(tr -d '\r' <"$out"); then
    fail "$what: the console output above"
  fi
}

# Writes the recipe $1 as a batch file $2 (CR LF) that runs each line as
# typed, a batch file by CALL, and adds to $3 the number of each line after
# which ERRORLEVEL is 1 or more.  (DOSBox's shell opens the file of a
# redirection even where IF does not run the command: $3 may be made empty.)
batch_of_recipe() {
  local line n=0 first
  printf '@ECHO OFF\r\n' >"$2"
  while IFS= read -r line || [[ -n $line ]]; do
    n=$((n + 1))
    first="${line%% *}"
    case "${first^^}" in
      LONGDIR | LONGDIR.BAT) line="CALL $line" ;;
    esac
    printf '%s\r\n' "$line" "IF ERRORLEVEL 1 ECHO $n. >>$3" >>"$2"
  done <"$1"
}

# --- The recipes' texts ------------------------------------------------------
# (A grep that only tests for a match reads all its input, to the end:
# with pipefail, one that stops at the first match could fail the command
# that still writes to it.)

# README.md's fenced blocks: $work/md/NN.TAG (TAG text when unmarked), and
# NN.intro, the last non-blank line before the block.
mkdir "$work/md"
awk -v dir="$work/md" '
  /^```/ {
    if (!on) {
      n++; on = 1; tag = substr($0, 4); if (tag == "") tag = "text"
      f = sprintf("%s/%02d.%s", dir, n, tag)
      printf "%s\n", last > sprintf("%s/%02d.intro", dir, n)
      printf "" > f
    } else { on = 0; close(f) }
    next
  }
  on { print > f; next }
  NF { last = $0 }' README.md

# The recipes of a document of README.TXT form, one a file: $2/N.
txt_recipes() {
  mkdir -p "$2"
  tr -d '\r' <"$1" | awk -v dir="$2" '
    /^    [^ ]/ && (run || intro) {
      if (!run) { run = 1; n++ }
      print substr($0, 5) > (dir "/" n); next
    }
    { run = 0 }
    /^[[:space:]]*$/ { next }
    { intro = ($0 ~ /^[^ ].*:$/) }'
}

# The .EX blocks of the manual page $1, unescaped: $2/N.
man_examples() {
  mkdir "$2"
  awk -v dir="$2" '
    /^\.EX/ { on = 1; n++; printf "" > (dir "/" n); next }
    /^\.EE/ { on = 0; next }
    on { gsub(/\\-/, "-"); gsub(/\\\(aq/, "\047"); gsub(/\\e/, "\\"); print > (dir "/" n) }
  ' "$1"
}
man_examples doc/dirweave.1 "$work/man"
man_examples doc/dirweave-longdir.1 "$work/man-longdir"

# The inline code of README.md, each span on a line of its own (a span
# broken over two lines joined with a space).
inline_code() {
  tr '\n' ' ' <README.md | grep -o '`[^`]*`' | sed 's/^`//; s/`$//'
}

# --- Simulated installs -----------------------------------------------------

# apt-get install in README.md, inline and in blocks: every package named is
# one apt-get would install (a package file too, given as ./NAME.deb).
simulate_apt() {
  local line=$1 dir=${2:-.}
  [[ $line == "apt-get install "* ]] || fail "not an apt-get install: $line"
  (cd "$dir" && apt-get install -s ${line#apt-get install } >"$work/apt.log" 2>&1) || {
    cat "$work/apt.log" >&2
    fail "$line: apt-get would not install that"
  }
  note "$line (simulated)"
}
while IFS= read -r span; do
  case "$span" in
    "apt-get install ./"*) ;;  # a package built below
    "apt-get install "*) simulate_apt "$span" ;;
  esac
done < <(inline_code)

# --- README.md: the POSIX and build recipes -----------------------------------

# Runs the shell recipe in file $1 in folder $2: by bash if it sets
# pipefail, else by sh; its apt-get lines simulated.
run_sh() {
  local script="$work/script.sh"
  : >"$script"
  while IFS= read -r line; do
    if [[ $line == "apt-get install "* ]]; then
      simulate_apt "$line"
    else
      printf '%s\n' "$line" >>"$script"
    fi
  done <"$1"
  if grep -q 'set -o pipefail' "$script"; then
    # (It shows a pipeline that fails: each command must run all the same.)
    (cd "$2" && bash "$script")
  else
    (cd "$2" && sh -e "$script")
  fi
}

board_n=0
new_board() {
  board_n=$((board_n + 1))
  board="$work/board$board_n"
  make_board "$board"
}

# The pipefail example printed the 10 bytes head passed on, then the
# status 1.
check_pipefail() {
  expect_same "$2: bytes printed" 12 "$(stat -c %s "$1")"
  expect_same "$2: status" 1 "$(tail -c 2 "$1")"
}

# A listing of about a megabyte, for the pipefail example.
big_listing() {
  local i
  for i in $(seq 1 400); do cat examples/BOARD.DIR; done >"$1"
}

# The loop $1 (named $2) with no dirweave on the PATH, over a board whose
# LONG holds an earlier run's DIR1: nothing converted, that DIR1 gone, and
# the status 1.
check_loop_unfooled() {
  new_board
  mkdir -p "$board/LONG"
  cp "${converted[DIR1]}" "$board/LONG/DIR1"
  if env PATH=/usr/bin:/bin sh -c 'command -v dirweave' >/dev/null; then
    fail "$2: a dirweave in /usr/bin or /bin stands in the way of the check"
  fi
  if (PATH=/usr/bin:/bin run_sh "$1" "$board") >"$work/loop.out" 2>/dev/null; then
    fail "$2: status 0 though no listing was converted"
  fi
  grep -qx '0 converted, 4 not converted' "$work/loop.out" ||
    fail "$2: its report without dirweave"
  [[ ! -e "$board/LONG/DIR1" ]] || fail "$2: an earlier run's LONG/DIR1 was left"
}

installed="$work/root/usr/local"
bin="$root/build"
for block in "$work"/md/*.sh; do
  text="$(cat "$block")"
  first="$(head -n 1 "$block")"
  case "$first" in
    "cmake -S . -B build && cmake --build build -j && ./build/dirweave "*)
      note "README: build and convert the example"
      run_sh "$block" . >"$work/example.out"
      cmp build/BOARD.LNG $fixtures/board.lng
      tail -c "$(stat -c %s $fixtures/board.lng)" "$work/example.out" |
        cmp - $fixtures/board.lng ;;
    "cmake -S . -B build && cmake --build build -j && ctest --test-dir build --output-on-failure")
      # .ci/run runs this first, as printed: the two must stay the same.
      grep -qxF "$first" .ci/run || fail "the README's test command is not .ci/run's"
      note "README: build and test (run by .ci/run)" ;;
    "pattern='DIR*'")
      note "README: the loop over a board, then the list of all areas"
      new_board
      (PATH="$installed/bin:$bin:$PATH" run_sh "$block" "$board") >"$work/loop.out"
      expect_same "the loop's report" \
        "$(printf '%s\n' 'converted: DIR1' 'converted: DIR2' 'converted: DIR3' \
          'converted: DIR7' '4 converted, 0 not converted')" \
        "$(grep -E 'converted' "$work/loop.out")"
      check_board "$board" "the loop"
      for name in "${!listing[@]}"; do check_converted "$board" "LONG/$name" "$name" loop; done
      span="$(inline_code | grep -x 'cat LONG/[^ ]* .*> ALLFILES.LNG')" ||
        fail "README: no ALLFILES command"
      note "README: $span"
      (cd "$board" && sh -ec "$span")
      cat "$board/LONG/DIR1" "$board/LONG/DIR2" | cmp - "$board/ALLFILES.LNG"
      check_loop_unfooled "$block" "README's loop" ;;
    "set -o pipefail"*)
      note "README: the pipefail example"
      new_board
      big_listing "$board/big.dir"
      (PATH="$bin:$PATH" run_sh "$block" "$board") >"$work/pipe.out" 2>"$work/pipe.err"
      check_pipefail "$work/pipe.out" "the README's pipefail example"
      grep -q "can't write the OUTPUT file" "$work/pipe.err" ;;
    "cmake --install build")
      note "README: cmake --install build (into DESTDIR)"
      DESTDIR="$work/root" run_sh "$block" . >/dev/null
      expect_same "installed files" "$(printf '%s\n' bin/dirweave \
          bin/dirweave-longdir share/doc/dirweave/changelog.gz \
          share/doc/dirweave/copyright share/lintian/overrides/dirweave \
          share/man/man1/dirweave-longdir.1.gz share/man/man1/dirweave.1.gz)" \
        "$(cd "$installed" && find . -type f | sed 's|^\./||' | sort)"
      inline_code | grep -x 'man dirweave' >/dev/null || fail "README: no man dirweave"
      note "README: man dirweave"
      MANPATH="$installed/share/man" MANPAGER=cat MANWIDTH=80 man dirweave \
        2>/dev/null | grep '^DIRWEAVE(1)' >/dev/null || fail "man dirweave shows no page"
      inline_code | grep -x 'man dirweave-longdir' >/dev/null ||
        fail "README: no man dirweave-longdir"
      note "README: man dirweave-longdir"
      MANPATH="$installed/share/man" MANPAGER=cat MANWIDTH=80 man dirweave-longdir \
        2>/dev/null | grep '^DIRWEAVE-LONGDIR(1)' >/dev/null ||
        fail "man dirweave-longdir shows no page" ;;
    "apt-get install cmake make g++-mingw-w64-x86-64-posix "*)
      note "README: the Windows build, its tests under Wine, its zip"
      # A persistent wineserver, for speed, and the Wine prefix made before
      # (a server that makes it keeps the processes it starts then, whose
      # output CTest would wait for).  .ci/windows.sh runs the tests in a
      # fresh prefix, as by hand.
      wineserver -p
      wine_started=1
      wineboot -i </dev/null >/dev/null 2>&1
      # The same tests passed in .ci/windows.sh a few minutes before.  A
      # failure here is shown whole, and the recipe is run once more as
      # printed: Wine now and then fails a process at its start, and that
      # says nothing of the recipe.  It must pass then.
      if ! run_sh "$block" . >"$work/win-build.out" 2>&1; then
        show_failed_run "$work/win-build.out"
        echo "== recipe: README: the Windows build failed once; run again as printed"
        run_sh "$block" . >"$work/win-build.out" 2>&1 || {
          show_failed_run "$work/win-build.out"
          fail "the Windows recipe"
        }
      fi
      win_zip="$(ls build-win/dirweave-*-win64.zip)" ;;
    "apt-get install cmake make g++ g++-multilib dosbox")
      note "README: the DOS build, its tests under DOSBox, its zips"
      run_sh "$block" . >"$work/dos-build.out" 2>&1 || {
        show_failed_run "$work/dos-build.out"
        fail "the DOS recipe"
      }
      dos_zip="build-dos/$(ls build-dos | grep -ix 'DIRWV[0-9]*\.zip' | head -n 1)"
      [[ -f $dos_zip ]] || fail "the DOS recipe made no DIRWV zip"
      ls build-dos | grep -ix 'DIRWEAVE\.zip' >/dev/null ||
        fail "the DOS recipe made no FreeDOS package" ;;
    "cmake -S . -B build && cmake --build build --target fixtures")
      # On a clean checkout the fixtures are the model's already: the
      # command writes none of them again, and changes no file.
      note "README: the fixtures written again from the model"
      run_sh "$block" . >"$work/fixtures.out"
      grep -q '^0 of [0-9]* fixtures written again' "$work/fixtures.out" ||
        { cat "$work/fixtures.out" >&2; fail "the fixtures are not the model's"; }
      if command -v git >/dev/null && git rev-parse --git-dir >/dev/null 2>&1; then
        [[ -z "$(git status --porcelain -- tests/e2e/fixtures)" ]] ||
          fail "writing the fixtures again changed them"
      fi ;;
    "apt-get install cmake g++ emscripten chromium")
      note "README: the web page, built and tested in Chromium"
      run_sh "$block" . >"$work/web-build.out" 2>&1 || {
        show_failed_run "$work/web-build.out"
        fail "the web page's recipe"
      }
      [[ -s build-web/dirweave.html ]] || fail "the web page's recipe made no page" ;;
    "cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/linux-arm64.cmake "*)
      note "README: the arm64 build, its tests under qemu, its .deb"
      run_sh "$block" . >"$work/arm64-build.out" 2>&1 || {
        show_failed_run "$work/arm64-build.out"
        fail "the arm64 recipe"
      }
      arm64_deb="$(ls build-arm64/dirweave_*_arm64.deb)"
      [[ "$(dpkg-deb -f "$arm64_deb" Architecture)" == arm64 ]] ||
        fail "the arm64 recipe made no arm64 package" ;;
    "bench/run.sh"*) echo "== not run: README: $first (a benchmark)" ;;
    *) fail "README.md: a sh block recipes.sh does not know:
$text" ;;
  esac
done
[[ -n "${win_zip:-}" && -n "${dos_zip:-}" && -n "${arm64_deb:-}" ]] ||
  fail "README: no Windows, DOS or arm64 build recipe"

# Inline commands of README.md.
span="$(inline_code | grep -x 'mkdir -p LONG && gzip -dc DIR1.gz | dirweave /dev/stdin LONG/DIR1 32 34')" ||
  fail "README: the gzip pipe is not as recipes.sh knows it"
note "README: $span"
new_board
gzip -9 <"$board/DIR1" >"$board/DIR1.gz"
(cd "$board" && PATH="$bin:$PATH" sh -ec "$span") >/dev/null
rm "$board/DIR1.gz"
check_converted "$board" LONG/DIR1 DIR1 "gzip pipe"
check_board "$board" "gzip pipe"

span="$(inline_code | grep -x 'dirweave in.dir out.lng 32 34 | true')" ||
  fail "README: no '| true' example"
note "README: $span"
new_board
cp "${listing[DIR2]}" "$board/in.dir"
(cd "$board" && PATH="$bin:$PATH" bash -ec "set -o pipefail; $span")
cmp "$board/out.lng" "${converted[DIR2]}"

span="$(inline_code | grep -x 'cmake -S . -B build && cmake --build build')" ||
  fail "README: no plain build"
note "README: $span"
sh -ec "$span" >/dev/null

span="$(inline_code | grep -x 'cd build && cpack -G DEB')" || fail "README: no cpack -G DEB"
note "README: $span"
sh -ec "$span" >/dev/null
deb="$(inline_code | grep -x 'dirweave_[^ ]*\.deb' | head -n 1)"
[[ -f "build/$deb" ]] || fail "README: cpack made no $deb"
span="$(inline_code | grep -x "apt-get install ./$deb")" ||
  fail "README: the .deb is not installed as $deb"
simulate_apt "$span" build
# The packages for the Pi, as .ci/arm.sh made them.
for arch in arm64 armhf; do
  span="$(inline_code | grep -x "apt-get install ./dirweave_[^ ]*_$arch\.deb")" ||
    fail "README: no install of the $arch package"
  [[ -f "build-$arch-bullseye/${span#apt-get install ./}" ]] ||
    fail "README: .ci/arm.sh made no ${span#apt-get install ./}"
  simulate_apt "$span" "build-$arch-bullseye"
done

span="$(inline_code | grep -x '\./build-fuzz/fuzz/dirweave_fuzz .*')" ||
  fail "README: no fuzz command"
note "README: $span"
if [[ ! -x build-fuzz/fuzz/dirweave_fuzz ]]; then bash .ci/fuzz.sh build-fuzz 1 1 >/dev/null 2>&1; fi
mkdir -p build-fuzz/corpus
sh -ec "$span" >"$work/fuzz.log" 2>&1 || { tail -n 30 "$work/fuzz.log" >&2; fail "the fuzz command"; }

# README.md's examples: the listing before, and what the commands shown
# with the examples after make of it.
before=""
for intro in "$work"/md/*.intro; do
  block="${intro%.intro}.text"
  [[ -f $block ]] || continue
  case "$(cat "$intro")" in
    Before*) before="$block" ;;
    *'`dirweave DIR1 DIR1.LNG '*)
      [[ -n $before ]] || fail "README: an example after, with none before"
      cmd="$(grep -o '`dirweave DIR1 DIR1.LNG [^`]*`' "$intro" | tr -d '`')"
      note "README: the example $cmd"
      mkdir -p "$work/example" && cp "$before" "$work/example/DIR1"
      (cd "$work/example" && PATH="$bin:$PATH" $cmd >/dev/null)
      expect_same "README: $cmd" "$(cat "$block")" \
        "$(tr -d '\r' <"$work/example/DIR1.LNG" | sed 's/ *$//')" ;;
  esac
done

# --- The manual page ----------------------------------------------------------

span="$(sed -n 's/^\.B "\(.*gzip .*\)"$/\1/p' doc/dirweave.1 | sed 's/\\-/-/g')"
expect_same "the manual page's gzip pipe" \
  "mkdir -p LONG && gzip -dc DIR1.gz | dirweave /dev/stdin LONG/DIR1 32 34" "$span"
for block in "$work"/man/*; do
  first="$(head -n 1 "$block")"
  case "$first" in
    "DOSUTIL.ZIP"*" busy") man_before="$block" ;;
    "DOSUTIL.ZIP"*" file") man_after="$block" ;;
    "    |    finder"*) man_after_5_10="$block" ;;
    "dirweave can't open the INPUT file: DIR1.")
      note "manual page: the message of a missing input"
      mkdir -p "$work/missing"
      (cd "$work/missing" && PATH="$bin:$PATH" dirweave DIR1 DIR1.LNG 32 34) \
        >/dev/null 2>"$work/missing.err" && fail "a missing input converted"
      grep -qxF "$first" <(tr -d '\a' <"$work/missing.err") ||
        fail "the manual page's message is not the program's" ;;
    "set -o pipefail")
      note "manual page: the pipefail example"
      new_board
      big_listing "$board/big.dir"
      (PATH="$bin:$PATH" run_sh "$block" "$board") >"$work/pipe.out" 2>/dev/null
      check_pipefail "$work/pipe.out" "the manual page's pipefail example" ;;
    "dirweave in.dir out.lng 32 34 | true")
      note "manual page: $first"
      new_board
      cp "${listing[DIR2]}" "$board/in.dir"
      (cd "$board" && PATH="$bin:$PATH" bash -ec "set -o pipefail; $(cat "$block")")
      cmp "$board/out.lng" "${converted[DIR2]}" ;;
    "dirweave DIR1 DIR1.LNG 32 34")
      note "manual page: $first"
      new_board
      (cd "$board" && PATH="$bin:$PATH" sh -e "$block" >/dev/null)
      check_converted "$board" DIR1.LNG DIR1 "manual page: $first" ;;
    "pattern="*)
      note "manual page: the loop"
      new_board
      (PATH="$bin:$PATH" run_sh "$block" "$board") >"$work/loop.out"
      grep -qx '4 converted, 0 not converted' "$work/loop.out" || fail "the manual page's loop"
      check_board "$board" "the manual page's loop"
      check_loop_unfooled "$block" "the manual page's loop" ;;
    *) fail "doc/dirweave.1: an .EX block recipes.sh does not know:
$(cat "$block")" ;;
  esac
done
[[ -n ${man_before:-} && -n ${man_after:-} && -n ${man_after_5_10:-} ]] ||
  fail "the manual page's examples are not as recipes.sh knows them"
note "manual page: the examples"
mkdir -p "$work/man-example" && cp "$man_before" "$work/man-example/DIR1"
(cd "$work/man-example" && PATH="$bin:$PATH" dirweave DIR1 DIR1.LNG 32 34 >/dev/null &&
  PATH="$bin:$PATH" dirweave DIR1 DIR5.LNG 5 10 >/dev/null)
expect_same "the manual page's example" "$(cat "$man_after")" \
  "$(tr -d '\r' <"$work/man-example/DIR1.LNG" | sed 's/ *$//')"
tr -d '\r' <"$work/man-example/DIR5.LNG" | sed 's/ *$//' | grep -xF "$(cat "$man_after_5_10")" >/dev/null ||
  fail "the manual page's example with 5 and 10"

# The board loop's page, its commands run as installed above: each line on
# the same board, every listing converted, each line's report its own.
[[ -x "$installed/bin/dirweave-longdir" ]] || fail "no dirweave-longdir installed"
n_longdir=0
for block in "$work"/man-longdir/*; do
  [[ -e $block ]] || break
  n_longdir=$((n_longdir + 1))
  note "dirweave-longdir's manual page: $(paste -sd';' "$block")"
  new_board
  while IFS= read -r line; do
    case "$line" in
      dirweave-longdir) names=(DIR1 DIR2 DIR3 DIR7) ;;
      "dirweave-longdir "*) read -ra names <<<"${line#dirweave-longdir }" ;;
      *) fail "doc/dirweave-longdir.1: a line recipes.sh does not know: $line" ;;
    esac
    (cd "$board" && PATH="$installed/bin:$PATH" sh -ec "$line") >"$work/longdir.out" ||
      fail "$line: status $?"
    expect_same "$line" "$(printf 'converted: %s\n' "${names[@]}" | sort
        echo "dirweave-longdir: ${#names[@]} converted, 0 not converted")" \
      "$(grep -E 'converted' "$work/longdir.out" | sed '$!s/^/ /' | sort | sed 's/^ //')"
  done <"$block"
  check_board "$board" "dirweave-longdir's manual page"
done
((n_longdir > 0)) || fail "doc/dirweave-longdir.1 holds no example"

# --- Windows: doc/windows/README.TXT under Wine's cmd ------------------------

win_utils="$work/win-utils"
mkdir -p "$win_utils"
(cd "$win_utils" && cmake -E tar xf "$root/$win_zip")
win_bin="$(dirname "$(find "$win_utils" -name dirweave.exe)")"
txt_recipes doc/windows/README.TXT "$work/win-recipes"
n_win=0
for recipe in "$work"/win-recipes/*; do
  [[ -e $recipe ]] || break
  n_win=$((n_win + 1))
  what="Windows README.TXT, recipe $n_win ($(head -n 1 "$recipe"))"
  note "$what"
  board="$WINEPREFIX/drive_c/PCB"
  rm -rf "$board"
  make_board "$board"
  batch_of_recipe "$recipe" "$win_bin/RECIPE.BAT" 'C:\RECIPE.ERR'
  rm -f "$WINEPREFIX/drive_c/RECIPE.ERR"
  (cd "$board" && wine cmd /c "set PATH=%PATH%;$(winepath -w "$win_bin")&& RECIPE") \
    >"$work/win.out" 2>&1 </dev/null || true
  if [[ -s "$WINEPREFIX/drive_c/RECIPE.ERR" ]]; then
    failed_line="$(tr -d '\r ' <"$WINEPREFIX/drive_c/RECIPE.ERR" | head -n 1)"
    failed_line="${failed_line%.}"
    # Wine's cmd does not read the pattern DIR*. as "no extension", as
    # Windows does: a bare LONGDIR finds the board's DIR.LST and DIR1.BAK
    # there, reports them as no listings and ends with ERRORLEVEL 1.  That
    # alone is no failure of the recipe.
    # (What it printed is in the log the line redirects it to, if any.)
    if [[ "$(sed -n "${failed_line}p" "$recipe" | tr -d '\r' |
             sed 's/>.*//; s/ *$//')" == LONGDIR ]] &&
       ! cat "$work/win.out" "$board"/*.LOG 2>/dev/null | tr -d '\r' |
         grep '^not converted: ' |
         grep -v '(a name with an extension is not a listing)$' >/dev/null; then
      note "$what: ERRORLEVEL 1 from the names with an extension Wine's FOR finds"
    else
      cat "$work/win.out" >&2
      fail "$what: ERRORLEVEL 1 after line $failed_line."
    fi
  fi
  check_dos_effects "$board" "$recipe" "$what" "$work/win.out"
done
((n_win > 0)) || fail "doc/windows/README.TXT holds no recipe"

# --- DOS: README.md's bat blocks and doc/dos/README.TXT in DOSBox ------------

dos_utils="$work/dos-utils"
mkdir -p "$dos_utils"
(cd "$dos_utils" && cmake -E tar xf "$root/$dos_zip")
[[ -f "$dos_utils/DIRWEAVE.EXE" && -f "$dos_utils/LONGDIR.BAT" ]] ||
  fail "$dos_zip holds no DIRWEAVE.EXE and LONGDIR.BAT"

# Runs the DOS recipe $1 ($2 names it) in a DOSBox of its own.
run_dos_recipe() {
  local recipe=$1 what=$2 conf="$work/dosbox.conf" log="$work/dos-log" mounts
  local line drive path board="" dir
  rm -rf "$log" && mkdir -p "$log"
  mounts="$(tr -d '\r' <"$recipe" | awk 'toupper($1) == "MOUNT" { print $2, $3 }')"
  batch_of_recipe "$recipe" "$work/RECIPE.BAT" 'Y:\RECIPE.ERR'
  {
    printf '%s\n' '[sdl]' output=surface '[cpu]' core=dynamic cycles=max \
      '[mixer]' nosound=true '[speaker]' pcspeaker=false '[autoexec]' \
      "MOUNT Y \"$log\""
    if [[ -z $mounts ]]; then
      # No mounts of its own: the board as C:\PCB, the current directory,
      # and the programs on the PATH.
      board="$work/dos-c/PCB"
      rm -rf "$work/dos-c" && make_board "$board"
      printf '%s\n' "MOUNT C \"$work/dos-c\"" "MOUNT U \"$dos_utils\"" \
        'SET PATH=Z:\;U:\' 'C:' 'CD \PCB'
    fi
    tr -d '\r' <"$work/RECIPE.BAT"
    echo EXIT
  } >"$conf"
  if [[ -z $mounts ]]; then
    HOME="$work/home" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
      timeout 300 dosbox -conf "$conf" >"$log/dosbox.out" 2>&1
  else
    # Its host folders, under a scratch /home of a mount namespace of its own.
    local setup="mount -t tmpfs tmpfs /home"
    while read -r drive path; do
      [[ $path == /home/* ]] || fail "$what: MOUNT of $path, not under /home"
      if [[ ${path,,} == */utils ]]; then
        setup+=" && mkdir -p '$path' && cp '$dos_utils'/* '$path'/"
      else
        [[ -z $board ]] || fail "$what: two boards"
        board="$path"
        setup+=" && mkdir -p '$path' && cp -a '$work/mount-board'/. '$path'/"
      fi
    done <<<"$mounts"
    rm -rf "$work/mount-board" && make_board "$work/mount-board"
    [[ -n $board ]] || fail "$what: no board mounted"
    # The board is copied back out of the namespace to be checked.
    setup+=" && HOME='$work/home' SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 300 dosbox -conf '$conf' >'$log/dosbox.out' 2>&1"
    setup+="; rm -rf '$work/mount-board' && cp -a '$board' '$work/mount-board'"
    unshare -m sh -c "$setup"
    board="$work/mount-board"
  fi
  if [[ -s "$log/RECIPE.ERR" ]]; then
    fail "$what: ERRORLEVEL 1 after line $(tr -d '\r ' <"$log/RECIPE.ERR" | head -n 1)"
  fi
  # Names DOSBox wrote in capitals are looked up as the recipe gives them.
  check_dos_effects "$board" "$recipe" "$what"
}

n_dos=0
for block in "$work"/md/*.bat; do
  [[ -e $block ]] || break
  n_dos=$((n_dos + 1))
  what="README.md, DOS recipe $n_dos"
  note "$what"
  run_dos_recipe "$block" "$what"
done
for block in "$work"/md/*.cmd; do
  [[ -e $block ]] || break
  fail "README.md: a cmd block (Windows) recipes.sh does not run yet"
done
txt_recipes doc/dos/README.TXT "$work/dos-recipes"
n_dos_txt=0
for recipe in "$work"/dos-recipes/*; do
  [[ -e $recipe ]] || break
  n_dos_txt=$((n_dos_txt + 1))
  what="DOS README.TXT, recipe $n_dos_txt ($(head -n 1 "$recipe"))"
  note "$what"
  run_dos_recipe "$recipe" "$what"
done
required_txt_recipes=${RECIPES_DOS_TXT_REQUIRED:-1}
if ((n_dos_txt == 0 && required_txt_recipes)); then
  fail "doc/dos/README.TXT holds no recipe"
fi

echo "recipes: ${#ran[@]} run and checked"
