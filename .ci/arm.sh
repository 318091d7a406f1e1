#!/usr/bin/env bash
# Builds the program and its tests for Linux on ARM, 64-bit (arm64) and
# 32-bit (armhf, ARMv7 with NEON), with clang (cmake/linux-arm64.cmake,
# cmake/linux-armhf.cmake), and runs every test under qemu-user, the same
# tests as the native build in build (the README's, which .ci/run makes
# first), twice for each:
#   build-arm64, build-armhf: with this machine's own Debian 12 libraries
#     of each architecture (multiarch), as the README builds them;
#   build-arm64-bullseye, build-armhf-bullseye: with the libraries of
#     Debian 11 "bullseye", the oldest release the packages are for, in a
#     tree of their own (build-bullseye, made by debootstrap from the
#     mirror this machine's apt uses), so that the program needs no newer
#     glibc than bullseye's 2.31 (Debian 12's libraries make it need 2.36;
#     on arm64 they make a static PIE, which needs none: see linked_as).
# The .deb of each second build is checked: its name, files and
# architecture, lintian, its dependencies as computed from the program
# against the newest glibc symbol the program needs, and an install with
# apt on that Debian 11, where the installed program converts the example
# under qemu with that system's own libraries.
set -euo pipefail
cd "$(dirname "$0")/.."
source .ci/apt.sh

# The oldest release the packages are for, and its glibc.
oldest=bullseye
oldest_glibc=2.31
# How each build's program is linked (tests/e2e/linked.sh): a static PIE
# with Debian 12's arm64 libraries; with the shared C library for armhf,
# whose C library has no start files for a static PIE, and against Debian
# 11, whose arm64 static PIE crashes before main (the build's own check
# finds that and links as before).
linked_as() {
  case "$1" in
    build-arm64) echo static-pie ;;
    *) echo dynamic ;;
  esac
}

# The targets' libraries install beside the build machine's own.  (A new
# architecture's package lists come with install_packages's update, as its
# packages are missing then.)
for arch in arm64 armhf; do
  if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
    dpkg --add-architecture "$arch"
  fi
done
install_packages cmake make clang lld qemu-user googletest dpkg-dev file \
  binutils lintian groff-base debootstrap libc6-dev:arm64 \
  libstdc++-12-dev:arm64 libc6-dev:armhf libstdc++-12-dev:armhf
jobs="${JOBS:-$(nproc)}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The names of the tests of the build in $1.
test_names() {
  ctest --test-dir "$1" -N | sed -n 's/^ *Test *#[0-9]*: //p' | sort
}

qemu_of() {
  case "$1" in
    arm64) echo qemu-aarch64 ;;
    armhf) echo qemu-arm ;;
  esac
}

# Builds for $1 (arm64 or armhf) in $2, with the further CMake options
# after them, and runs every test there.
build_and_test() {
  local arch=$1 build=$2 prog machine class
  shift 2
  echo "== $build"
  cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="cmake/linux-$arch.cmake" "$@"
  cmake --build "$build" -j "$jobs"
  # The programs are of the target (ELF class and machine).
  case "$arch" in
    arm64) class=02 machine=b7 ;;
    armhf) class=01 machine=28 ;;
  esac
  for prog in "$build/dirweave" "$build/tests/dirweave_tests"; do
    expect_same "$prog: ELF class and machine" "$class $machine" \
      "$(od -An -tx1 -j4 -N1 "$prog" | tr -d ' ') $(od -An -tx1 -j18 -N1 "$prog" | tr -d ' ')"
  done
  sh tests/e2e/linked.sh readelf "$build/dirweave" "$(linked_as "$build")"
  # Every test of the native build, and each passes under the emulator.
  expect_same "$build: the tests of the native build" "$native_tests" \
    "$(test_names "$build")"
  ctest --test-dir "$build" -j "$jobs" --no-tests=error --output-on-failure
}

if [[ ! -f build/CTestTestfile.cmake ]]; then
  cmake -S . -B build && cmake --build build -j "$jobs"
fi
# (Less the tests of the x86-64 program's AVX2 build, which only x86-64
# has.)
native_tests="$(test_names build | grep -v -e '^avx2\.' -e '^avx2_build_')"
version="$(dpkg-parsechangelog -l doc/changelog -S Version)"

for arch in arm64 armhf; do
  build_and_test "$arch" "build-$arch"
done

# Debian 11 for the build machine, with each target's C and C++ libraries;
# made once (build-bullseye/.complete says it is whole).
root="$PWD/build-$oldest"
if [[ ! -f "$root/.complete" ]]; then
  rm -rf "$root"
  mirror="$(sed -n 's/^URIs: *\([^ ]*\).*/\1/p' /etc/apt/sources.list.d/*.sources \
    2>/dev/null | grep -v security | head -1)"
  if [[ -z "$mirror" ]]; then
    mirror="$(sed -n 's/^deb  *\(\[[^]]*\]  *\)\{0,1\}\([^ ]*\) .*/\2/p' \
      /etc/apt/sources.list | grep -v security | head -1)"
  fi
  debootstrap --variant=minbase "$oldest" "$root" "$mirror" \
    >"$work/debootstrap.log" || { tail -20 "$work/debootstrap.log" >&2; exit 1; }
  for arch in arm64 armhf; do
    chroot "$root" dpkg --add-architecture "$arch"
  done
  chroot "$root" apt-get update -qq
  chroot "$root" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
    --no-install-recommends libc6-dev:arm64 libstdc++-10-dev:arm64 \
    libc6-dev:armhf libstdc++-10-dev:armhf >"$work/sysroot.log" ||
    { tail -20 "$work/sysroot.log" >&2; exit 1; }
  touch "$root/.complete"
fi

for arch in arm64 armhf; do
  build="build-$arch-$oldest"
  qemu="$(qemu_of "$arch")"
  build_and_test "$arch" "$build" -DCMAKE_SYSROOT="$root"

  (cd "$build" && rm -f ./*.deb && cpack -G DEB)
  deb="$build/dirweave_${version}_${arch}.deb"
  dpkg-deb -I "$deb"
  expect_same "$deb: architecture" "$arch" "$(dpkg-deb -f "$deb" Architecture)"
  expect_same "$deb: files" "$(printf '%s\n' ./usr/bin/dirweave \
      ./usr/bin/dirweave-longdir \
      ./usr/share/doc/dirweave/changelog.gz ./usr/share/doc/dirweave/copyright \
      ./usr/share/man/man1/dirweave-longdir.1.gz \
      ./usr/share/man/man1/dirweave.1.gz)" \
    "$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)"
  lintian --fail-on error,warning "$deb"
  # The newest glibc symbol version the program needs is the libc6 that the
  # computed dependency asks for, and no newer than the oldest release's.
  dpkg-deb -x "$deb" "$work/$arch"
  needed="$(objdump -T "$work/$arch/usr/bin/dirweave" |
    grep -o 'GLIBC_[0-9.]*' | sed 's/GLIBC_//' | sort -uV | tail -1)"
  expect_same "$deb: dependencies" "libc6 (>= $needed)" \
    "$(dpkg-deb -f "$deb" Depends)"
  if ! dpkg --compare-versions "$needed" le "$oldest_glibc"; then
    echo "$deb: the program needs glibc $needed, $oldest has $oldest_glibc" >&2
    exit 1
  fi

  # Installed there with apt (which checks the dependencies against that
  # release's packages), it converts the example with its libraries.
  cp "$deb" "$root/tmp/"
  chroot "$root" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
    --no-install-recommends "/tmp/${deb##*/}"
  expect_same "installed on $oldest" "$version $arch" \
    "$(chroot "$root" dpkg-query -W -f '${Version} ${Architecture}' dirweave)"
  cp examples/BOARD.DIR "$root/tmp/BOARD.DIR"
  (cd "$root/tmp" && "$qemu" -L "$root" "$root/usr/bin/dirweave" BOARD.DIR \
    BOARD.LNG 32 34 >/dev/null)
  cmp "$root/tmp/BOARD.LNG" tests/e2e/fixtures/board.lng
  rm "$root/tmp/BOARD.LNG" "$root/tmp/BOARD.DIR" "$root/tmp/${deb##*/}"
  chroot "$root" dpkg --purge dirweave
done
