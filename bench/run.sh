#!/usr/bin/env bash
# Benchmark of dirweave against cat on made-up listings.
#
# Builds the Release program in build-bench/, writes listings with
# dirweave_listing_gen into a scratch directory, and prints:
#   - the median wall-time ratio against `cat in > out`, and MB/s, for a
#     100 MB and a 64 KiB listing (the small one timed as loops of runs);
#   - peak resident memory for the 100 MB and a 1 GB listing;
#   - instructions per input byte on a 5 MB listing (callgrind);
#   - whether the output is byte-identical to that of a reference build of
#     the program (commit $BENCH_REF), with its checksum.
#
# Settings (environment): BENCH_RUNS (timings per case, default 11),
# BENCH_SMALL_LOOP (runs per timing of the 64 KiB case, default 200),
# BENCH_HUGE=0 to skip the 1 GB listing, BENCH_REF (default a410473, the
# first version of the program) or BENCH_REF= to skip the comparison,
# TMPDIR for the scratch directory.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"
runs=${BENCH_RUNS:-11}
small_loop=${BENCH_SMALL_LOOP:-200}
huge=${BENCH_HUGE:-1}
ref=${BENCH_REF-a410473}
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
fi

echo "== listings"
"$gen" "$work/big.dir" 100000000
"$gen" "$work/mid.dir" 5000000
"$gen" "$work/small.dir" 65536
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
run_prog() { "$prog" "$1" "$work/out.dw" 32 34 >/dev/null; }

# Times cat and the program alternately; prints the median ratio and MB/s.
compare() {
  local name=$1 file=$2 reps=$3
  local bytes cats=() progs=()
  bytes=$(wc -c <"$file")
  run_cat "$file"
  run_prog "$file"
  for ((r = 0; r < runs; r++)); do
    cats+=("$(time_loop "$reps" run_cat "$file")")
    progs+=("$(time_loop "$reps" run_prog "$file")")
  done
  python3 - "$name" "$bytes" "$reps" "${cats[*]}" "${progs[*]}" <<'EOF'
import statistics, sys
name, size, reps = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
cats = [float(x) for x in sys.argv[4].split()]
progs = [float(x) for x in sys.argv[5].split()]
ratio = statistics.median(p / c for p, c in zip(progs, cats))
cat_s = statistics.median(cats) / reps
prog_s = statistics.median(progs) / reps
print(f"   {name}: dirweave/cat median ratio {ratio:.2f}  "
      f"(dirweave {prog_s * 1e3:.3f} ms = {size / prog_s / 1e6:.0f} MB/s, "
      f"cat {cat_s * 1e3:.3f} ms = {size / cat_s / 1e6:.0f} MB/s, "
      f"{len(cats)} timings of {reps} run(s))")
EOF
}

echo "== wall time against cat (alternating, median of $runs)"
compare "100 MB" "$work/big.dir" 1
compare "64 KiB" "$work/small.dir" "$small_loop"

echo "== output"
for f in big mid small; do
  "$prog" "$work/$f.dir" "$work/$f.out" 32 34 >/dev/null
  sum=$(sha256sum "$work/$f.out" | cut -c1-16)
  if [ -n "$refprog" ]; then
    "$refprog" "$work/$f.dir" "$work/$f.ref" 32 34 >/dev/null
    if cmp -s "$work/$f.out" "$work/$f.ref"; then
      verdict="identical to $ref"
    else
      verdict="DIFFERS from $ref"
    fi
    rm -f "$work/$f.ref"
  else
    verdict="no reference"
  fi
  echo "   $f: sha256 $sum...  $verdict"
done
rm -f "$work"/*.out

echo "== peak memory (max RSS)"
rss() { /usr/bin/time -f %M "$prog" "$1" "$work/out.dw" 32 34 2>&1 >/dev/null | tail -1; }
echo "   100 MB: $(rss "$work/big.dir") KiB"
if [ "$huge" != 0 ]; then
  "$gen" "$work/huge.dir" 1000000000
  echo "   1 GB:   $(rss "$work/huge.dir") KiB"
  rm -f "$work/huge.dir" "$work/out.dw"
fi

echo "== instructions per byte (callgrind, 5 MB)"
if command -v valgrind >/dev/null; then
  bytes=$(wc -c <"$work/mid.dir")
  ir=$(valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" \
    "$prog" "$work/mid.dir" "$work/out.dw" 32 34 2>&1 >/dev/null |
    sed -n 's/.*Collected : *\([0-9]*\).*/\1/p')
  python3 -c "import sys; print(f'   {int(sys.argv[1]):,} instructions, '
      f'{int(sys.argv[1]) / int(sys.argv[2]):.2f} per input byte')" \
    "$ir" "$bytes"
else
  echo "   valgrind not installed"
fi
