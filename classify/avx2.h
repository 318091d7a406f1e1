// Byte classifiers for x86-64 CPUs with AVX2.  The step: 32 bytes are
// compared with each byte of a set at once (vpcmpeqb), and the mask of the
// comparison (vpmovmskb) says which are in it; two steps make the mask of
// a block of 64 bytes, in which the first byte that matters is found with
// one test: the line feed or the first word of most lines is within 64
// bytes of where a search starts.  See classify.h for the contract.
//
// Only code compiled for AVX2 (-mavx2) includes this; the program runs it
// only where the CPU has AVX2 (run/conversion_choice.h).
#ifndef DIRWEAVE_CLASSIFY_AVX2_H_
#define DIRWEAVE_CLASSIFY_AVX2_H_

// This classifier's namespace, and that of the code built over it.
#define DIRWEAVE_CLASSIFIER_NS with_avx2

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "classify/blocks.h"
#include "classify/byte_set.h"

namespace dirweave {
inline namespace DIRWEAVE_CLASSIFIER_NS {
namespace classify {

// The classifier's name.
constexpr char kName[] = "avx2";

// A block's bytes past the end (the byte after a block is read only for
// a block that starts before the end).
constexpr std::size_t kOverread = 64;

namespace avx2 {

using blocks::Mask;

DIRWEAVE_ALWAYS_INLINE __m256i load(const char* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

DIRWEAVE_ALWAYS_INLINE void store(char* p, __m256i chunk) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), chunk);
}

// The step: byte i of the result is all ones if byte i of `chunk` is in
// `set`, and zero if not; its mask has bit i set for the first.
DIRWEAVE_ALWAYS_INLINE __m256i compare(__m256i chunk, const ByteSet& set) {
  if (set.empty()) {
    return _mm256_setzero_si256();
  }
  __m256i in = _mm256_cmpeq_epi8(chunk, _mm256_set1_epi8(set[0]));
  for (std::size_t i = 1; i < set.size(); ++i) {
    in = _mm256_or_si256(in, _mm256_cmpeq_epi8(chunk, _mm256_set1_epi8(set[i])));
  }
  return in;
}

DIRWEAVE_ALWAYS_INLINE Mask bits(__m256i in) {
  return Mask{static_cast<std::uint32_t>(_mm256_movemask_epi8(in))};
}

// A block of 64 bytes, loaded once, in two halves.
struct Block {
  static constexpr std::size_t kSize = 64;
  DIRWEAVE_ALWAYS_INLINE explicit Block(const char* p)
      : c0(load(p)), c1(load(p + 32)) {}
  // Bit i is set if byte i of the block is in `set`.
  DIRWEAVE_ALWAYS_INLINE Mask in(const ByteSet& set) const {
    return bits(compare(c0, set)) | bits(compare(c1, set)) << 32;
  }
  // Bit i is set if byte i of the block is in a or in b.
  DIRWEAVE_ALWAYS_INLINE Mask in(const ByteSet& a, const ByteSet& b) const {
    const auto either = [&a, &b](__m256i chunk) {
      return bits(_mm256_or_si256(compare(chunk, a), compare(chunk, b)));
    };
    return either(c0) | either(c1) << 32;
  }
  // Bits of the bytes in `alone`, or in a and followed by a byte of b:
  // byte i is followed by a byte of b if byte i of the 32 one byte on is
  // in b, the comparisons joined before the mask is taken.
  static DIRWEAVE_ALWAYS_INLINE Mask followed_by(const char* p,
                                                 const ByteSet& a,
                                                 const ByteSet& b,
                                                 const ByteSet& alone) {
    const auto half = [&](const char* c) {
      const __m256i here = load(c);
      return bits(_mm256_or_si256(
          _mm256_and_si256(compare(here, a), compare(load(c + 1), b)),
          compare(here, alone)));
    };
    return half(p) | half(p + 32) << 32;
  }
  DIRWEAVE_ALWAYS_INLINE void store_to(char* to) const {
    store(to, c0);
    store(to + 32, c1);
  }
  __m256i c0, c1;
};

}  // namespace avx2

DIRWEAVE_ALWAYS_INLINE const char* first_in(const char* p, const char* end,
                                            const ByteSet& set) {
  return blocks::first_in<avx2::Block>(p, end, set);
}

DIRWEAVE_ALWAYS_INLINE const char* first_not_in(const char* p, const char* end,
                                                const ByteSet& set) {
  return blocks::first_not_in<avx2::Block>(p, end, set);
}

DIRWEAVE_ALWAYS_INLINE const char* last_in(const char* p, const char* end,
                                           const ByteSet& set) {
  return blocks::last_in<avx2::Block>(p, end, set);
}

DIRWEAVE_ALWAYS_INLINE const char* last_not_in(const char* p, const char* end,
                                               const ByteSet& set) {
  return blocks::last_not_in<avx2::Block>(p, end, set);
}

DIRWEAVE_ALWAYS_INLINE const char* first_followed_by(const char* p,
                                                     const char* end,
                                                     const ByteSet& a,
                                                     const ByteSet& b,
                                                     const ByteSet& alone) {
  return blocks::first_followed_by<avx2::Block>(p, end, a, b, alone);
}

// copy() and fill() go by this CPU's store width, 32 bytes.
DIRWEAVE_ALWAYS_INLINE void copy(char* to, const char* from, std::size_t size) {
  // Most copies are short: their first 64 bytes go without a test.
  avx2::store(to, avx2::load(from));
  avx2::store(to + 32, avx2::load(from + 32));
  // Then the last 32 bytes, without a test (for 64 or fewer, bytes 32 to
  // 63 again): up to 96, more than an entry line's text usually takes.
  const std::size_t tail = (size > 64 ? size : 64) - 32;
  avx2::store(to + tail, avx2::load(from + tail));
  for (std::size_t i = 64; i + 32 < size; i += 32) {
    avx2::store(to + i, avx2::load(from + i));
  }
}

DIRWEAVE_ALWAYS_INLINE void fill(char* to, char c, std::size_t size) {
  // Most fills are short (a line's indentation): their first 32 bytes go
  // without a test.
  const __m256i bytes = _mm256_set1_epi8(c);
  avx2::store(to, bytes);
  for (std::size_t i = 32; i < size; i += 32) {
    avx2::store(to + i, bytes);
  }
}

DIRWEAVE_ALWAYS_INLINE void move_down(char* to, const char* from,
                                      std::size_t size) {
  std::memmove(to, from, size);
}

DIRWEAVE_ALWAYS_INLINE char* remove(char* p, char* end, const ByteSet& drop,
                                    const ByteSet& stop, char*& kept) {
  return blocks::remove<avx2::Block>(p, end, drop, stop, kept);
}

}  // namespace classify
}  // namespace DIRWEAVE_CLASSIFIER_NS
}  // namespace dirweave

#endif  // DIRWEAVE_CLASSIFY_AVX2_H_
