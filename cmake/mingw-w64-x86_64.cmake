# Cross-builds the program for 64-bit Windows with mingw-w64 (Debian package
# g++-mingw-w64-x86-64-posix), statically linked so that dirweave.exe needs no
# DLLs beside it.  The tests run under Wine when it is installed:
#
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#   cmake --build build-win -j && ctest --test-dir build-win
#
# .ci/windows.sh shows how to run them headless in a fresh Wine prefix.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(dirweave_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${dirweave_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${dirweave_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${dirweave_mingw}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${dirweave_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C and C++ runtimes and winpthread go into the .exe.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Wine runs the tests.  Its debug chatter would mix with the program's
# standard error, and without its debugger a crash must not pass for exit 0.
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(DIRWEAVE_WINE NAMES wine wine64)
  find_program(DIRWEAVE_ENV NAMES env)
  if(DIRWEAVE_WINE AND DIRWEAVE_ENV)
    set(CMAKE_CROSSCOMPILING_EMULATOR
      ${DIRWEAVE_ENV} WINEDEBUG=-all WINEDLLOVERRIDES=winedbg.exe=d
      ${DIRWEAVE_WINE})
  endif()
endif()
