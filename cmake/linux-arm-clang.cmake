# What cmake/linux-arm64.cmake and cmake/linux-armhf.cmake share: clang
# and lld for the target ${dirweave_target}, the target's libraries where
# Debian's multiarch puts them, and the tests under ${dirweave_qemu}, which
# finds the target's dynamic loader and libraries under / as well.
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${dirweave_target})
set(CMAKE_CXX_COMPILER_TARGET ${dirweave_target})
set(CMAKE_LIBRARY_ARCHITECTURE ${dirweave_target})
if(NOT DEFINED dirweave_arch_flags)
  set(dirweave_arch_flags "")
endif()
set(CMAKE_C_FLAGS_INIT "${dirweave_arch_flags}")
set(CMAKE_CXX_FLAGS_INIT "${dirweave_arch_flags}")
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "-fuse-ld=lld")
endforeach()

# With CMAKE_SYSROOT (a Debian tree of the target's libraries, as
# .ci/arm.sh makes one of an older release for the packages), the program
# is linked against that tree's libraries, and runs with them.
if(CMAKE_SYSROOT)
  set(dirweave_target_root ${CMAKE_SYSROOT})
else()
  set(dirweave_target_root /)
endif()
find_program(DIRWEAVE_QEMU NAMES ${dirweave_qemu} ${dirweave_qemu}-static)
if(DIRWEAVE_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${DIRWEAVE_QEMU} -L ${dirweave_target_root})
endif()

