#!/usr/bin/env bash
# Counts the instructions the DOS program spends per input byte, two ways,
# on a made-up 2 MB listing with the settings 32 34:
#
#   - callgrind: the DOS program's code compiled for Linux on the i386 with
#     the DOS build's own flags, -m32 in place of -m16 (the same 32-bit
#     instructions, without the operand-size prefixes), its DOS calls made
#     Linux system calls (bench/dos_linux/), run under
#     `valgrind --tool=callgrind`;
#   - DOSBox: DIRWEAVE.EXE itself under DOSBox's normal core at a fixed
#     20,000 cycles a millisecond, about one instruction a cycle, timed with
#     the wall clock.
#
# Each figure is (count on the listing - count on an empty listing) / bytes,
# so the start of the program (and of DOSBox) drops out.  Every output is
# compared byte for byte with that of the native program.  A benchmark, not
# a test: it prints figures and is not run by CI.
#
# Needs CMake, g++ and g++-multilib, Python 3, valgrind and dosbox.  It
# builds the native program and the listing generator in build-bench/, the
# DOS program in build-dos/ and the Linux i386 one in a scratch folder
# under $TMPDIR.  Settings (environment): DOS_BYTES (the listing's size,
# default 2097152), DOS_RUNS (DOSBox runs of each listing, the median is
# taken; default 3), DOS_CYCLES (DOSBox's cycles a millisecond, default
# 20000).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
bytes=${DOS_BYTES:-2097152}
runs=${DOS_RUNS:-3}
cycles=${DOS_CYCLES:-20000}
work=$(mktemp -d "${TMPDIR:-/tmp}/dirweave-dos-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

echo "== build"
cmake -S "$root" -B "$root/build-bench" -DCMAKE_BUILD_TYPE=Release \
  -DDIRWEAVE_TESTS=OFF >/dev/null
cmake --build "$root/build-bench" --target dirweave dirweave_listing_gen \
  >/dev/null
native="$root/build-bench/dirweave"
gen="$root/build-bench/dirweave_listing_gen"
# The compile commands of the DOS build say which sources make the program
# and with which flags.
cmake -S "$root" -B "$root/build-dos" \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/dos-i386.cmake" \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
cmake --build "$root/build-dos" --target dirweave >/dev/null
exe="$root/build-dos/DIRWEAVE.EXE"
echo "   DIRWEAVE.EXE: $(stat -c %s "$exe") bytes"

# The Linux i386 program: the sources of the DOS program's targets
# (dirweave_core, dirweave_main and dirweave) but the DOS start-up, each compiled with its
# own command with -m32 for -m16 and bench/dos_linux searched first, and
# bench/dos_linux/start.cc in place of the start-up.
lin="$work/dirweave-dos-linux"
python3 - "$root" "$root/build-dos/compile_commands.json" "$work/obj" "$lin" <<'PY'
import json, os, re, shlex, subprocess, sys
root, commands, objdir, program = sys.argv[1:5]
os.makedirs(objdir)
start_up = os.path.join(root, "platform", "dos_start.cc")
own_start = os.path.join(root, "bench", "dos_linux", "start.cc")
objects, sources, template = [], [], None
for entry in json.load(open(commands)):
    args = shlex.split(entry["command"])
    out = args[args.index("-o") + 1]
    if not re.match(r"CMakeFiles/(dirweave_core|dirweave_main|dirweave)\.dir/", out):
        continue
    if os.path.samefile(entry["file"], start_up):
        template = entry  # compiled below with the start-up given here
        continue
    sources.append((args, entry["file"], entry["directory"]))
if template is None:
    sys.exit("no DOS start-up among the DOS program's sources")
sources.append((shlex.split(template["command"]), own_start,
                template["directory"]))
for n, (args, source, directory) in enumerate(sources):
    if "-m16" not in args:
        sys.exit("the DOS build no longer compiles with -m16")
    args = [("-m32" if a == "-m16" else a) for a in args]
    args[args.index("-o") + 1] = obj = os.path.join(objdir, f"{n}.o")
    args[args.index("-c") + 1] = source
    args[1:1] = ["-iquote", os.path.join(root, "bench", "dos_linux")]
    subprocess.run(args, cwd=directory, check=True)
    objects.append(obj)
    print("   compiled", os.path.relpath(source, root))
subprocess.run([sources[0][0][0], "-m32", "-nostdlib", "-static", "-no-pie",
                "-o", program] + objects, check=True)
PY

echo "== listings"
"$gen" "$work/BIG.DIR" "$bytes"
: >"$work/EMPTY.DIR"
size=$(stat -c %s "$work/BIG.DIR")
"$native" "$work/BIG.DIR" "$work/big.native" 32 34 >/dev/null
"$native" "$work/EMPTY.DIR" "$work/empty.native" 32 34 >/dev/null
echo "   BIG.DIR: $size bytes (dirweave_listing_gen), EMPTY.DIR: 0 bytes"

# Says whether the output $1 is the native program's output $2.
same() {
  if cmp -s "$1" "$2"; then
    echo "identical to the native program's"
  else
    echo "DIFFERS from the native program's"
  fi
}

echo "== callgrind (Linux i386 build of the DOS program)"
# Prints the instructions of a run of the Linux i386 program on $1.
instructions() {
  valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" \
    "$lin" "$1" "$2" 32 34 2>&1 >/dev/null |
    sed -n 's/.*Collected : *\([0-9]*\).*/\1/p'
}
ir_big=$(instructions "$work/BIG.DIR" "$work/big.lin")
ir_empty=$(instructions "$work/EMPTY.DIR" "$work/empty.lin")
echo "   BIG.DIR: $ir_big instructions, output $(same "$work/big.lin" "$work/big.native")"
echo "   EMPTY.DIR: $ir_empty instructions, output $(same "$work/empty.lin" "$work/empty.native")"

echo "== DOSBox (core=normal, cycles=fixed $cycles, median of $runs)"
# Prints the wall time in nanoseconds of DOSBox converting C:\$1 into
# C:\$2, headless, as tests/e2e/dos/dosbox_run.sh runs it.
dosbox_time() {
  local own="$work/dosbox"
  rm -rf "$own"
  mkdir -p "$own"
  cat >"$own/dosbox.conf" <<CONF
[sdl]
output=surface
[dosbox]
memsize=16
[cpu]
core=normal
cputype=386
cycles=fixed $cycles
[mixer]
nosound=true
[speaker]
pcspeaker=false
[autoexec]
MOUNT C "$work"
MOUNT D "$(dirname "$exe")"
C:
D:\\$(basename "$exe") $1 $2 32 34 >E.OUT
EXIT
CONF
  local start end
  start=$(date +%s%N)
  HOME="$own" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    timeout 600 dosbox -conf "$own/dosbox.conf" >"$own/dosbox.log" 2>&1
  end=$(date +%s%N)
  if ! grep -q FINISHED "$work/E.OUT" 2>/dev/null; then
    echo "DOSBox did not run $(basename "$exe") to its end:" >&2
    cat "$own/dosbox.log" >&2
    exit 1
  fi
  rm -f "$work/E.OUT"
  echo $((end - start))
}
big_times=()
empty_times=()
for ((r = 0; r < runs; r++)); do
  big_times+=("$(dosbox_time BIG.DIR BIG.LNG)")
  empty_times+=("$(dosbox_time EMPTY.DIR EMPTY.LNG)")
done
echo "   BIG.DIR: ${big_times[*]} ns, output $(same "$work/BIG.LNG" "$work/big.native")"
echo "   EMPTY.DIR: ${empty_times[*]} ns, output $(same "$work/EMPTY.LNG" "$work/empty.native")"

python3 - "$size" "$ir_big" "$ir_empty" "$cycles" "${big_times[*]}" \
  "${empty_times[*]}" <<'PY'
import statistics, sys
size, ir_big, ir_empty, cycles = (int(x) for x in sys.argv[1:5])
t_big = statistics.median(int(x) for x in sys.argv[5].split()) / 1e9
t_empty = statistics.median(int(x) for x in sys.argv[6].split()) / 1e9
callgrind = (ir_big - ir_empty) / size
dosbox = (t_big - t_empty) * cycles * 1000 / size
print(f"   DOSBox: {t_big:.2f} s on BIG.DIR, {t_empty:.2f} s on EMPTY.DIR")
print(f"DOS instructions per input byte: callgrind {callgrind:.1f}, "
      f"DOSBox {dosbox:.1f}")
PY
