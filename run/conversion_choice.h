// Which build of the conversion the program runs: the one place that
// knows which CPU it runs on.
//
// Where the compiler and the target allow it (GCC or Clang for x86-64,
// CMakeLists.txt), the program holds two builds of the conversion
// (convert/listing.h): the SSE2 one, which any x86-64 CPU runs, and one
// compiled for AVX2; DIRWEAVE_AVX2_CONVERSION says so.  Elsewhere it holds
// one, and runs it.
#ifndef DIRWEAVE_RUN_CONVERSION_CHOICE_H_
#define DIRWEAVE_RUN_CONVERSION_CHOICE_H_

#include "convert/listing.h"

#if defined(DIRWEAVE_AVX2_CONVERSION) && defined(DIRWEAVE_CLASSIFY_AVX2_H_)
#error "the AVX2 build of the conversion is linked only beside another one"
#endif

namespace dirweave {

#if defined(DIRWEAVE_AVX2_CONVERSION)
namespace with_avx2 {
extern const Conversion kConversion;
}  // namespace with_avx2
#endif

// The build for a CPU that has AVX2 (`avx2`) or has not: the AVX2 build
// if the program holds one and the CPU has AVX2, and this file's own
// otherwise.
inline const Conversion& conversion_for(bool avx2) {
#if defined(DIRWEAVE_AVX2_CONVERSION)
  if (avx2) {
    return with_avx2::kConversion;
  }
#else
  static_cast<void>(avx2);
#endif
  return kConversion;
}

// The build for the CPU the program runs on.  (GCC's and Clang's answer
// for AVX2 also says that the operating system keeps the AVX registers.)
inline const Conversion& this_cpus_conversion() {
#if defined(DIRWEAVE_AVX2_CONVERSION)
  __builtin_cpu_init();
  return conversion_for(__builtin_cpu_supports("avx2") != 0);
#else
  return conversion_for(false);
#endif
}

}  // namespace dirweave

#endif  // DIRWEAVE_RUN_CONVERSION_CHOICE_H_
