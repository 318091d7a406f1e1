# Builds the program for MS-DOS in real mode with the system's own GCC and
# ld: 16-bit code for the i386 (-m16), no C library, linked by
# cmake/dos-tiny.ld into DIRWEAVE.EXE, a tiny-model program (code, data and
# stack in one 64 KB segment).  The end-to-end tests run under DOSBox
# (Debian packages dosbox and g++-multilib):
#
#   cmake -S . -B build-dos -DCMAKE_TOOLCHAIN_FILE=cmake/dos-i386.cmake
#   cmake --build build-dos -j && ctest --test-dir build-dos -j8
#
# .ci/dos.sh does the same headless.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(DIRWEAVE_DOS ON)

find_program(DIRWEAVE_DOS_CXX NAMES g++ REQUIRED)
set(CMAKE_CXX_COMPILER ${DIRWEAVE_DOS_CXX})

# Freestanding: no C library, no exceptions, no run-time type information,
# no unwind tables; asserts are off (they would need the C library).
set(CMAKE_CXX_FLAGS_INIT
  "-m16 -march=i386 -ffreestanding -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables -fno-pic -fno-stack-protector -fno-threadsafe-statics")
# Optimised for size in every build type (set here, before CMake adds its
# own -O3); CMakeLists.txt compiles the reader and the tokenizer for speed.
foreach(config RELEASE DEBUG RELWITHDEBINFO MINSIZEREL)
  set(CMAKE_CXX_FLAGS_${config} "-Os -DNDEBUG" CACHE STRING
    "Flags of the DOS build")
endforeach()

# Nothing is linked while CMake checks the compiler: a DOS program cannot
# run here.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# DOSBox runs the tests, through tests/e2e/dos/dosbox_run.sh.
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  get_filename_component(CMAKE_CROSSCOMPILING_EMULATOR
    ${CMAKE_CURRENT_LIST_DIR}/../tests/e2e/dos/dosbox_run.sh ABSOLUTE)
endif()
