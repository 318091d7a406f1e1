# On x86-64, with GCC or Clang, the program holds a second build of the
# conversion (dirweave_conversion_sources), compiled for AVX2 (its code in
# the namespace of that classifier, classify/classify.h), in the library
# dirweave_core, and runs it where the CPU has AVX2
# (run/conversion_choice.h); the SSE2 build runs on any other.  Included
# by CMakeLists.txt once dirweave_core is made.
option(DIRWEAVE_AVX2 "On x86-64, an AVX2 build of the conversion too, \
picked when the program starts" ON)
set(dirweave_avx2_options -mavx2)
if(DIRWEAVE_AVX2 AND NOT DIRWEAVE_DOS AND CMAKE_SIZEOF_VOID_P EQUAL 8
   AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$"
   AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang" AND NOT MSVC)
  include(CheckCXXSourceCompiles)
  include(CheckCXXCompilerFlag)
  if(WIN32)
    # GCC for Windows keeps the stack aligned to 16 bytes only, and may
    # spill AVX registers with aligned moves: the assembler makes them
    # unaligned ones.
    check_cxx_compiler_flag(-Wa,-muse-unaligned-vector-move
      DIRWEAVE_HAVE_UNALIGNED_VECTOR_MOVE)
    if(DIRWEAVE_HAVE_UNALIGNED_VECTOR_MOVE)
      list(APPEND dirweave_avx2_options -Wa,-muse-unaligned-vector-move)
    endif()
  endif()
  # The program's own build is the SSE2 one (not already AVX2, nor the
  # byte loops), and the compiler takes -mavx2 and answers for the CPU.
  check_cxx_source_compiles("
#if defined(__AVX2__) || !defined(__SSE2__) || defined(DIRWEAVE_NO_SIMD)
#error not an SSE2 build
#endif
int main() { return 0; }" DIRWEAVE_BUILDS_FOR_SSE2)
  list(JOIN dirweave_avx2_options " " CMAKE_REQUIRED_FLAGS)
  check_cxx_source_compiles("
#include <immintrin.h>
int main() {
  __builtin_cpu_init();
  return __builtin_cpu_supports(\"avx2\") +
         _mm256_movemask_epi8(_mm256_setzero_si256());
}" DIRWEAVE_HAVE_AVX2)
  unset(CMAKE_REQUIRED_FLAGS)
  if(DIRWEAVE_BUILDS_FOR_SSE2 AND DIRWEAVE_HAVE_AVX2)
    add_library(dirweave_avx2 OBJECT ${dirweave_conversion_sources})
    target_include_directories(dirweave_avx2 PRIVATE
      ${CMAKE_CURRENT_SOURCE_DIR})
    target_compile_options(dirweave_avx2 PRIVATE ${dirweave_warnings}
      ${dirweave_avx2_options})
    target_sources(dirweave_core PRIVATE $<TARGET_OBJECTS:dirweave_avx2>)
    target_compile_definitions(dirweave_core PUBLIC DIRWEAVE_AVX2_CONVERSION)
  endif()
endif()
