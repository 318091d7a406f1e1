# Cross-builds the program and its tests for Linux on 32-bit ARM (armhf, as
# 32-bit Raspberry Pi OS runs), for ARMv7 with NEON (every Raspberry Pi
# from the Pi 2 on; not the Pi 1 or Zero, whose ARMv6 has no NEON), with the
# NEON classifier, as cmake/linux-arm64.cmake does for 64-bit ARM, with the
# armhf libraries (libc6-dev:armhf libstdc++-12-dev:armhf):
#
#   cmake -S . -B build-armhf -DCMAKE_TOOLCHAIN_FILE=cmake/linux-armhf.cmake
#   cmake --build build-armhf -j && ctest --test-dir build-armhf
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(dirweave_target arm-linux-gnueabihf)
set(dirweave_qemu qemu-arm)
set(dirweave_arch_flags "-march=armv7-a -mfpu=neon -mfloat-abi=hard")
# With NEON, the tests require its classifier to be the one compiled in.
set(DIRWEAVE_EXPECTED_CLASSIFIER neon)
include(${CMAKE_CURRENT_LIST_DIR}/linux-arm-clang.cmake)
