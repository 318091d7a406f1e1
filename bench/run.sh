#!/usr/bin/env bash
# Benchmark of dirweave against cat on made-up listings.
#
# Builds the Release program in build-bench/, writes listings with
# dirweave_listing_gen into a scratch directory, and prints:
#   - the median wall-time ratio against `cat in > out`, and MB/s, for a
#     100 MB and a 64 KiB listing (the small one timed as loops of runs),
#     of the program and of the reference program, timed in turns, and for
#     100 MB that of `cat in > new; mv new out`, the floor of writing the
#     output as the program does (a new file renamed over the old one).
#     Both that and `cat in > out` free the old output's blocks, which on a
#     file system mounted with online discard is the disk's discard, and
#     is no cost of the conversion;
#   - a board's loop: 200 listings of 20 to 100 KB converted one process
#     each, over outputs already there, timed against the same loop of
#     `cat in > out` (each output truncated in place) as the median ratio,
#     for the program, the reference program and the board reference
#     program (commit $BENCH_BOARD_REF), and for the loop of cat that
#     writes each to a name not there yet: what truncating an output costs
#     over writing a new file is the freeing of the old output's blocks,
#     which on a file system mounted with online discard is the disk's
#     discard (replacing it by a rename frees them all the same);
#   - peak resident memory for the 100 MB and a 1 GB listing, and for
#     100 MB written as one entry of many lines and as one single line;
#   - instructions per input byte on a 5 MB listing (callgrind), and the
#     conditional branches mispredicted per line (cachegrind's branch
#     simulation), of the program and of the reference program;
#   - for every listing it writes, whether the output is byte-identical to
#     that of a reference build of the program (commit $BENCH_REF), with its
#     checksum; then the same comparison, output and exit status, with
#     several column settings on the 5 MB listing and on every file in the
#     folder $BENCH_LISTINGS, and the number of outputs that differ.
#
# Settings (environment): BENCH_RUNS (timings per case, default 11),
# BENCH_SMALL_LOOP (runs per timing of the 64 KiB case, default 200),
# BENCH_HUGE=0 to skip the 1 GB listing, BENCH_REF (default a39aae0, the
# last version before the tokenizer and the layout) or BENCH_REF= to skip
# the comparison, BENCH_BOARD_REF (default a39aae0; empty for none) for the
# board's loop, BENCH_LISTINGS (a folder of real listings to compare on; none
# by default), TMPDIR for the scratch directory.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"
runs=${BENCH_RUNS:-11}
small_loop=${BENCH_SMALL_LOOP:-200}
huge=${BENCH_HUGE:-1}
ref=${BENCH_REF-a39aae0}
board_ref=${BENCH_BOARD_REF-a39aae0}
listings=${BENCH_LISTINGS:-}
work=$(mktemp -d "${TMPDIR:-/tmp}/dirweave-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

echo "== build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DDIRWEAVE_TESTS=OFF \
  >/dev/null
cmake --build "$build" --target dirweave dirweave_listing_gen >/dev/null
prog="$build/dirweave"
gen="$build/dirweave_listing_gen"

refprog=""
if [ -n "$ref" ] && git -C "$root" rev-parse --verify -q "$ref^{commit}" \
  >/dev/null; then
  mkdir -p "$work/ref"
  git -C "$root" archive "$ref" | tar -x -C "$work/ref"
  cmake -S "$work/ref" -B "$work/ref/build" -DCMAKE_BUILD_TYPE=Release \
    -DDIRWEAVE_TESTS=OFF >/dev/null
  cmake --build "$work/ref/build" --target dirweave >/dev/null
  refprog="$work/ref/build/dirweave"
elif [ -n "$ref" ]; then
  echo "   reference $ref not found; outputs are not compared"
fi
# The board reference program: the reference program if it is the same
# commit, else built the same way.
boardprog=""
if [ -n "$board_ref" ] && git -C "$root" rev-parse --verify -q \
  "$board_ref^{commit}" >/dev/null; then
  if [ -n "$refprog" ] && [ "$(git -C "$root" rev-parse "$board_ref")" = \
    "$(git -C "$root" rev-parse "$ref")" ]; then
    boardprog="$refprog"
  else
    mkdir -p "$work/board_ref"
    git -C "$root" archive "$board_ref" | tar -x -C "$work/board_ref"
    cmake -S "$work/board_ref" -B "$work/board_ref/build" \
      -DCMAKE_BUILD_TYPE=Release -DDIRWEAVE_TESTS=OFF >/dev/null
    cmake --build "$work/board_ref/build" --target dirweave >/dev/null
    boardprog="$work/board_ref/build/dirweave"
  fi
elif [ -n "$board_ref" ]; then
  echo "   board reference $board_ref not found; the board's loop goes without"
fi

echo "== listings"
"$gen" "$work/big.dir" 100000000
"$gen" "$work/mid.dir" 5000000
"$gen" "$work/small.dir" 65536
"$gen" --shape=entry "$work/entry.dir" 100000000
"$gen" --shape=line "$work/line.dir" 100000000
ls -l "$work"/*.dir | awk '{ print "   ", $5, $NF }' | sed "s|$work/||"

# Prints the wall time in seconds of `reps` runs of the command "$@".
time_loop() {
  local reps=$1
  shift
  local start end
  start=$(date +%s%N)
  for ((i = 0; i < reps; i++)); do
    "$@"
  done
  end=$(date +%s%N)
  echo "$(((end - start) / 1000))e-6"
}
run_cat() { cat "$1" >"$work/out.cat"; }
# The floor of any program that writes its output as dirweave does, into a
# new file beside it that is then renamed over the old one.
run_floor() { cat "$1" >"$work/out.new" && mv -f "$work/out.new" "$work/out.floor"; }
run_prog() { "$prog" "$1" "$work/out.dw" 32 34 >/dev/null; }
run_ref() { "$refprog" "$1" "$work/out.ref" 32 34 >/dev/null; }

# Times cat, the program and the reference program (if there is one) in
# turns, and the floor too if a fourth argument is given; prints the
# median ratio of each to cat, and MB/s.
compare() {
  local name=$1 file=$2 reps=$3 floor=${4:-}
  local bytes cats=() progs=() refs=() floors=()
  bytes=$(wc -c <"$file")
  run_cat "$file"
  run_prog "$file"
  [ -z "$refprog" ] || run_ref "$file"
  [ -z "$floor" ] || run_floor "$file"
  for ((r = 0; r < runs; r++)); do
    cats+=("$(time_loop "$reps" run_cat "$file")")
    progs+=("$(time_loop "$reps" run_prog "$file")")
    if [ -n "$refprog" ]; then
      refs+=("$(time_loop "$reps" run_ref "$file")")
    fi
    if [ -n "$floor" ]; then
      floors+=("$(time_loop "$reps" run_floor "$file")")
    fi
  done
  python3 - "$name" "$bytes" "$reps" "$ref" "${cats[*]}" "${progs[*]}" \
    "${refs[*]:-}" "${floors[*]:-}" <<'EOF'
import statistics, sys
name, size, reps, ref = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
cats = [float(x) for x in sys.argv[5].split()]
def line(who, times):
    ratio = statistics.median(t / c for t, c in zip(times, cats))
    s = statistics.median(times) / reps
    return (f"{who}/cat median ratio {ratio:.2f} "
            f"({s * 1e3:.3f} ms = {size / s / 1e6:.0f} MB/s)")
cat_s = statistics.median(cats) / reps
print(f"   {name}: cat {cat_s * 1e3:.3f} ms = {size / cat_s / 1e6:.0f} MB/s, "
      f"{len(cats)} timings of {reps} run(s)")
print(f"      {line('dirweave', [float(x) for x in sys.argv[6].split()])}")
if sys.argv[7].strip():
    print(f"      {line(ref, [float(x) for x in sys.argv[7].split()])}")
if sys.argv[8].strip():
    print(f"      {line('cat+mv (a new file renamed over the old output)', [float(x) for x in sys.argv[8].split()])}")
EOF
}

echo "== wall time against cat (alternating, median of $runs)"
compare "100 MB" "$work/big.dir" 1 floor
compare "64 KiB" "$work/small.dir" "$small_loop"

# The board's loop: 200 listings of 20 to 100 KB (the sizes spread evenly,
# a seed each), each converted by a process of its own into an output of
# its own that is already there, as a board converts its listings again.
mkdir -p "$work/board" "$work/board.out" "$work/board.new"
for ((i = 0; i < 200; i++)); do
  "$gen" "$work/board/$i.dir" $((20000 + i * 80000 / 199)) $((i + 1)) \
    >/dev/null
done
# The loop: the command $1 on each listing and its output.
board() {
  for ((i = 0; i < 200; i++)); do
    "$1" "$work/board/$i.dir" "$work/board.out/$i"
  done
}
board_cat() { cat "$1" >"$2"; }
board_new() { cat "$1" >"$work/board.new/${2##*/}"; }
board_prog() { "$prog" "$1" "$2" 32 34 >/dev/null; }
board_ref() { "$refprog" "$1" "$2" 32 34 >/dev/null; }
board_board_ref() { "$boardprog" "$1" "$2" 32 34 >/dev/null; }
# Times the loops in turns, $runs times each (the new files removed before
# each), and prints the median ratio of each to the loop of cat.
compare_board() {
  local who=(board_cat board_prog board_new) w t
  [ -z "$refprog" ] || who+=(board_ref)
  [ -z "$boardprog" ] || [ "$boardprog" = "$refprog" ] ||
    who+=(board_board_ref)
  local -A times=()
  for w in "${who[@]}"; do
    board "$w" # once first, so that every output is there
  done
  for ((r = 0; r < runs; r++)); do
    for w in "${who[@]}"; do
      rm -f "$work/board.new"/*
      t=$(time_loop 1 board "$w")
      times[$w]+="$t "
    done
  done
  rm -f "$work/board.new"/*
  local args=()
  for w in "${who[@]}"; do
    args+=("$w" "${times[$w]}")
  done
  python3 - "$ref" "$board_ref" \
    "$([ -n "$boardprog" ] && [ "$boardprog" = "$refprog" ] && echo same)" \
    "${args[@]}" <<'EOF'
import statistics, sys
ref, board_ref, same = sys.argv[1], sys.argv[2], sys.argv[3]
t = {sys.argv[i]: [float(x) for x in sys.argv[i + 1].split()]
     for i in range(4, len(sys.argv), 2)}
cats = t["board_cat"]
names = {
    "board_prog": "dirweave",
    "board_ref": ref + (" (also the board reference)" if same else ""),
    "board_board_ref": board_ref,
    "board_new": "cat to new names (no old output freed: no discard)",
}
print("   board loop, 200 listings of 20-100 KB, a process each: cat over "
      f"the outputs {statistics.median(cats) * 1e3:.1f} ms, "
      f"{len(cats)} timings")
for w in ("board_prog", "board_ref", "board_board_ref", "board_new"):
    if w in t:
        ratio = statistics.median(a / c for a, c in zip(t[w], cats))
        print(f"      {names[w]}/cat median ratio {ratio:.2f} "
              f"({statistics.median(t[w]) * 1e3:.1f} ms)")
EOF
}
compare_board
rm -rf "$work/board" "$work/board.out" "$work/board.new"

# Runs both programs on listing $1 with the settings $2 and $3; true if
# they write the same bytes (or both write nothing) and exit alike.
# Leaves the outputs in $work/cmp.out and $work/cmp.ref.
same_as_ref() {
  local status=0 ref_status=0
  rm -f "$work/cmp.out" "$work/cmp.ref"
  "$prog" "$1" "$work/cmp.out" "$2" "$3" >/dev/null 2>&1 || status=$?
  "$refprog" "$1" "$work/cmp.ref" "$2" "$3" >/dev/null 2>&1 || ref_status=$?
  [ "$status" = "$ref_status" ] || return 1
  if [ -e "$work/cmp.out" ] || [ -e "$work/cmp.ref" ]; then
    cmp -s "$work/cmp.out" "$work/cmp.ref" || return 1
  fi
}
compared=0
differing=0
# Sets v to the verdict on listing $1 with the settings $2 and $3, and
# counts it.
verdict() {
  compared=$((compared + 1))
  if same_as_ref "$@"; then
    v="identical to $ref"
  else
    differing=$((differing + 1))
    v="DIFFERS from $ref"
  fi
}

echo "== output"
for f in big mid small entry line; do
  if [ -n "$refprog" ]; then
    verdict "$work/$f.dir" 32 34
  else
    rm -f "$work/cmp.out"
    "$prog" "$work/$f.dir" "$work/cmp.out" 32 34 >/dev/null || true
    v="no reference"
  fi
  if [ -e "$work/cmp.out" ]; then
    sum="sha256 $(sha256sum "$work/cmp.out" | cut -c1-16)..."
  else
    sum="no output"
  fi
  echo "   $f: $sum  $v"
done
rm -f "$work/cmp.out" "$work/cmp.ref"

echo "== output with other settings"
if [ -n "$refprog" ]; then
  files=("$work/mid.dir")
  if [ -n "$listings" ]; then
    if [ -d "$listings" ]; then
      while IFS= read -r -d '' f; do
        files+=("$f")
      done < <(find "$listings" -maxdepth 1 -type f -print0 | sort -z)
    else
      echo "   BENCH_LISTINGS is not a folder; only the 5 MB listing"
    fi
  fi
  for f in "${files[@]}"; do
    name=$(basename "$f")
    if [ "$f" = "$work/mid.dir" ]; then
      name="mid (5 MB)"
    fi
    for settings in "32 34" "2 3" "33 34" "5 10"; do
      # shellcheck disable=SC2086  # the two columns are split on purpose
      verdict "$f" $settings
      printf '   %-32s %-5s  %s\n' "$name" "$settings" "$v"
    done
  done
  rm -f "$work/cmp.out" "$work/cmp.ref"
  echo "   differing outputs: $differing of $compared (against $ref)"
else
  echo "   no reference"
fi

echo "== peak memory (max RSS)"
rss() { /usr/bin/time -f %M "$prog" "$1" "$work/out.dw" 32 34 2>&1 >/dev/null | tail -1; }
echo "   100 MB:               $(rss "$work/big.dir") KiB"
echo "   100 MB as one entry:  $(rss "$work/entry.dir") KiB"
echo "   100 MB as one line:   $(rss "$work/line.dir") KiB"
rm -f "$work/entry.dir" "$work/line.dir"
if [ "$huge" != 0 ]; then
  "$gen" "$work/huge.dir" 1000000000
  echo "   1 GB:                 $(rss "$work/huge.dir") KiB"
  rm -f "$work/huge.dir" "$work/out.dw"
fi

echo "== instructions and mispredicted branches (valgrind, 5 MB)"
if command -v valgrind >/dev/null; then
  bytes=$(wc -c <"$work/mid.dir")
  lines=$(wc -l <"$work/mid.dir")
  # Prints the instructions per input byte, with callgrind, and the
  # conditional branches mispredicted per input line, with cachegrind's
  # branch simulation, of the program $2 (named $1) on the 5 MB listing.
  counts() {
    local ir mispredicts
    ir=$(valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" \
      "$2" "$work/mid.dir" "$work/out.vg" 32 34 2>&1 >/dev/null |
      sed -n 's/.*Collected : *\([0-9]*\).*/\1/p')
    mispredicts=$(valgrind --tool=cachegrind --cache-sim=no --branch-sim=yes \
      --cachegrind-out-file="$work/cachegrind.out" \
      "$2" "$work/mid.dir" "$work/out.vg" 32 34 2>&1 >/dev/null |
      sed -n 's/.*Mispredicts: *\([0-9,]*\).*/\1/p' | head -1 | tr -d ,)
    python3 -c "import sys; ir, mp, b, l = map(int, sys.argv[2:6]); print(
        f'   {sys.argv[1]}: {ir:,} instructions, {ir / b:.2f} per input byte; '
        f'{mp:,} mispredicted branches, {mp / l:.2f} per line')" \
      "$1" "$ir" "$mispredicts" "$bytes" "$lines"
  }
  counts dirweave "$prog"
  if [ -n "$refprog" ]; then
    counts "$ref" "$refprog"
  fi
else
  echo "   valgrind not installed"
fi
