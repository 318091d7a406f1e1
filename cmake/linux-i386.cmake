# Builds the program and its tests for Linux on the i386, 32-bit code with
# nothing newer than the 386 (Debian package g++-multilib).  There is no
# SSE2 then, so the tests exercise the portable code paths, those the DOS
# program runs.  The build machine runs the result itself, so this is not a
# cross build (the end-to-end tests that need Linux run too); only
# GoogleTest, whose installed libraries are 64-bit, is compiled from its
# sources (Debian package googletest):
#
#   cmake -S . -B build-i386 -DCMAKE_TOOLCHAIN_FILE=cmake/linux-i386.cmake
#   cmake --build build-i386 -j && ctest --test-dir build-i386
#
# .ci/i386.sh does the same, then fuzzes the 32-bit build.
set(CMAKE_C_FLAGS_INIT "-m32 -march=i386")
set(CMAKE_CXX_FLAGS_INIT "-m32 -march=i386")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)

set(DIRWEAVE_GTEST_SOURCE /usr/src/googletest CACHE PATH
  "GoogleTest sources to build with the tests (empty: find_package(GTest))")
