#!/usr/bin/env bash
# Instructions per input byte of the ARM programs, 64-bit and 32-bit, with
# the NEON classifier and with the byte loops (DIRWEAVE_NO_SIMD), on the
# 5 MB listing of bench/run.sh, as qemu-user counts them (a plugin of its
# own, bench/qemu_insns.c); and whether the four outputs are the same.  A
# count of qemu's, not a time: no board is needed, and it is the same at
# every run.  Needs what .ci/arm.sh installs, and a C compiler for the
# plugin.  Builds in build-bench-arm/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/build-bench-arm"
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

echo "== build"
cc -shared -fPIC -O2 -Wall -o "$out/libqemu_insns.so" "$root/bench/qemu_insns.c"
cmake -S "$root" -B "$out/gen" -DCMAKE_BUILD_TYPE=Release -DDIRWEAVE_TESTS=OFF \
  >/dev/null
cmake --build "$out/gen" --target dirweave_listing_gen >/dev/null
for arch in arm64 armhf; do
  for kind in neon bytes; do
    # (Through CXXFLAGS, which the toolchain file's flags are added to.)
    flags=""
    [[ $kind == bytes ]] && flags="-DDIRWEAVE_NO_SIMD"
    rm -rf "$out/$arch-$kind"
    CXXFLAGS="$flags" cmake -S "$root" -B "$out/$arch-$kind" \
      -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$root/cmake/linux-$arch.cmake" \
      -DDIRWEAVE_TESTS=OFF -DDIRWEAVE_BENCH_TOOLS=OFF >/dev/null
    cmake --build "$out/$arch-$kind" --target dirweave >/dev/null
  done
done
"$out/gen/dirweave_listing_gen" "$work/mid.dir" 5000000
bytes=$(wc -c <"$work/mid.dir")

echo "== instructions per input byte (qemu-user, 5 MB listing, 32 34)"
for arch in arm64 armhf; do
  case "$arch" in
    arm64) qemu=qemu-aarch64 ;;
    armhf) qemu=qemu-arm ;;
  esac
  for kind in neon bytes; do
    insns=$("$qemu" -L / -plugin "$out/libqemu_insns.so" -d plugin \
      "$out/$arch-$kind/dirweave" "$work/mid.dir" "$work/$arch-$kind.lng" \
      32 34 2>&1 >/dev/null | sed -n 's/^insns: //p')
    python3 -c "import sys; n, b = map(int, sys.argv[3:5]); print(
        f'   {sys.argv[1]} {sys.argv[2]:5}: {n:,} instructions, {n / b:.2f} per byte')" \
      "$arch" "$kind" "$insns" "$bytes"
  done
done
same=yes
for f in "$work"/*.lng; do cmp -s "$f" "$work/arm64-neon.lng" || same=no; done
echo "   the four outputs the same: $same"
