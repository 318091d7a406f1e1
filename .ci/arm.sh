#!/usr/bin/env bash
# Builds the program and its tests for Linux on ARM, 64-bit (arm64) and
# 32-bit (armhf, ARMv7 with NEON), with clang and Debian's libraries of
# each architecture (cmake/linux-arm64.cmake, cmake/linux-armhf.cmake), in
# build-arm64 and build-armhf; runs every test under qemu-user, the same
# tests as the native build in build (the README's, which .ci/run makes
# first); then builds each one's .deb and checks it: its name, files and
# architecture, lintian, its dependencies as computed from the program, the
# glibc the program needs against the oldest release supported (Debian 12,
# Raspberry Pi OS 12 "bookworm": glibc 2.36), and an install of it with
# apt into a fresh Debian 12 (debootstrap, from the mirror this machine's
# apt uses), where the installed program converts the example under qemu
# with that system's own libraries.
set -euo pipefail
cd "$(dirname "$0")/.."
source .ci/apt.sh

# The oldest release the packages are for, and its glibc.
oldest=bookworm
oldest_glibc=2.36

# The targets' libraries install beside the build machine's own.
for arch in arm64 armhf; do
  # (A new architecture's package lists come with install_packages's
  # update, as its packages are missing then.)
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

# Fails with a message unless the two texts are the same.
expect_same() {
  if [[ "$2" != "$3" ]]; then
    printf '%s:\n--- expected\n%s\n--- actual\n%s\n' "$1" "$2" "$3" >&2
    exit 1
  fi
}

# The names of the tests of the build in $1.
test_names() {
  ctest --test-dir "$1" -N | sed -n 's/^ *Test *#[0-9]*: //p' | sort
}

if [[ ! -f build/CTestTestfile.cmake ]]; then
  cmake -S . -B build && cmake --build build -j "$jobs"
fi
native_tests="$(test_names build)"
version="$(dpkg-parsechangelog -l doc/changelog -S Version)"

for arch in arm64 armhf; do
  build="build-$arch"
  case "$arch" in
    arm64) qemu=qemu-aarch64 machine=b7 class=02 ;;
    armhf) qemu=qemu-arm machine=28 class=01 ;;
  esac
  echo "== $arch"
  cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="cmake/linux-$arch.cmake"
  cmake --build "$build" -j "$jobs"
  # The programs are of the target (ELF class and machine).
  for prog in "$build/dirweave" "$build/tests/dirweave_tests"; do
    expect_same "$prog: ELF class and machine" "$class $machine" \
      "$(od -An -tx1 -j4 -N1 "$prog" | tr -d ' ') $(od -An -tx1 -j18 -N1 "$prog" | tr -d ' ')"
  done
  # Every test of the native build, and each passes under the emulator.
  expect_same "$arch: the tests of the native build" "$native_tests" \
    "$(test_names "$build")"
  ctest --test-dir "$build" -j "$jobs" --no-tests=error --output-on-failure

  (cd "$build" && rm -f ./*.deb && cpack -G DEB)
  deb="$build/dirweave_${version}_${arch}.deb"
  dpkg-deb -I "$deb"
  expect_same "$deb: architecture" "$arch" "$(dpkg-deb -f "$deb" Architecture)"
  expect_same "$deb: files" "$(printf '%s\n' ./usr/bin/dirweave \
      ./usr/share/doc/dirweave/changelog.gz ./usr/share/doc/dirweave/copyright \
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
  # The packaged program converts the example listing.
  "$qemu" -L / "$work/$arch/usr/bin/dirweave" examples/BOARD.DIR \
    "$work/BOARD.LNG" 32 34 >/dev/null
  cmp "$work/BOARD.LNG" tests/e2e/fixtures/board.lng
done

# Installed on the oldest release: a minimal Debian 12 for the build
# machine, with each package's architecture added, gets each package with
# apt (which takes the dependencies from that release), and the program
# installed converts the example there, under qemu with the libraries of
# that system.
mirror="$(sed -n 's/^URIs: *\([^ ]*\).*/\1/p' /etc/apt/sources.list.d/*.sources \
  2>/dev/null | grep -v security | head -1)"
if [[ -z "$mirror" ]]; then
  mirror="$(sed -n 's/^deb  *\(\[[^]]*\]  *\)\{0,1\}\([^ ]*\) .*/\2/p' \
    /etc/apt/sources.list | grep -v security | head -1)"
fi
root="$work/$oldest"
debootstrap --variant=minbase "$oldest" "$root" "$mirror" >"$work/debootstrap.log" ||
  { tail -20 "$work/debootstrap.log" >&2; exit 1; }
for arch in arm64 armhf; do
  chroot "$root" dpkg --add-architecture "$arch"
done
chroot "$root" apt-get update -qq
for arch in arm64 armhf; do
  case "$arch" in
    arm64) qemu=qemu-aarch64 ;;
    armhf) qemu=qemu-arm ;;
  esac
  cp "build-$arch/dirweave_${version}_${arch}.deb" "$root/tmp/"
  chroot "$root" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
    --no-install-recommends "/tmp/dirweave_${version}_${arch}.deb"
  expect_same "installed on $oldest" "$version $arch" \
    "$(chroot "$root" dpkg-query -W -f '${Version} ${Architecture}' dirweave)"
  cp examples/BOARD.DIR "$root/tmp/BOARD.DIR"
  (cd "$root/tmp" && "$qemu" -L "$root" "$root/usr/bin/dirweave" BOARD.DIR \
    BOARD.LNG 32 34 >/dev/null)
  cmp "$root/tmp/BOARD.LNG" tests/e2e/fixtures/board.lng
  rm "$root/tmp/BOARD.LNG"
  chroot "$root" dpkg --purge dirweave
done
