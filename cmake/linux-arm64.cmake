# Cross-builds the program and its tests for Linux on 64-bit ARM (arm64,
# AArch64, as 64-bit Raspberry Pi OS runs), with the NEON classifier, by
# clang for the target aarch64-linux-gnu and lld, against Debian's arm64
# libraries installed beside the build machine's own (multiarch; this needs
# no cross GCC, which could not be installed beside g++-multilib).  The
# tests run under qemu-user, end-to-end tests included; GoogleTest is
# compiled from its sources:
#
#   dpkg --add-architecture arm64 && apt-get update
#   apt-get install clang lld qemu-user googletest libc6-dev:arm64 \
#     libstdc++-12-dev:arm64
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/linux-arm64.cmake
#   cmake --build build-arm64 -j && ctest --test-dir build-arm64
#
# .ci/arm.sh does the same, for this and cmake/linux-armhf.cmake, and
# builds the Debian packages.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(dirweave_target aarch64-linux-gnu)
set(dirweave_qemu qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-arm-clang.cmake)
