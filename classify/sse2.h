// Byte classifiers for x86 CPUs with SSE2.  The step: sixteen bytes are
// compared with each byte of a set at once, and the mask of the comparison
// says which are in it; three steps make the mask of a block of 48 bytes,
// in which the first byte that matters is found with one test.  See
// classify.h for the contract.
#ifndef DIRWEAVE_CLASSIFY_SSE2_H_
#define DIRWEAVE_CLASSIFY_SSE2_H_

// This classifier's namespace, and that of the code built over it.
#define DIRWEAVE_CLASSIFIER_NS with_sse2

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "classify/blocks.h"
#include "classify/byte_set.h"

namespace dirweave {
inline namespace DIRWEAVE_CLASSIFIER_NS {
namespace classify {

// The classifier's name.
constexpr char kName[] = "sse2";

// A block's bytes past the end, and the one after them.
constexpr std::size_t kOverread = 64;

namespace sse2 {

using blocks::Mask;

DIRWEAVE_ALWAYS_INLINE __m128i load(const char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

DIRWEAVE_ALWAYS_INLINE void store(char* p, __m128i chunk) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), chunk);
}

// The step: byte i of the result is all ones if byte i of `chunk` is in
// `set`, and zero if not; its mask has bit i set for the first.
DIRWEAVE_ALWAYS_INLINE __m128i compare(__m128i chunk, const ByteSet& set) {
  if (set.empty()) {
    return _mm_setzero_si128();
  }
  __m128i in = _mm_cmpeq_epi8(chunk, _mm_set1_epi8(set[0]));
  for (std::size_t i = 1; i < set.size(); ++i) {
    in = _mm_or_si128(in, _mm_cmpeq_epi8(chunk, _mm_set1_epi8(set[i])));
  }
  return in;
}

DIRWEAVE_ALWAYS_INLINE unsigned step(__m128i chunk, const ByteSet& set) {
  return static_cast<unsigned>(_mm_movemask_epi8(compare(chunk, set)));
}

// A block of 48 bytes, loaded once: the searches' block, as far as the
// line feed or the first word of a line of up to 80 columns usually is
// from where a search starts.
struct Block {
  static constexpr std::size_t kSize = 48;
  DIRWEAVE_ALWAYS_INLINE explicit Block(const char* p)
      : c0(load(p)), c1(load(p + 16)), c2(load(p + 32)) {}
  // Bit i is set if byte i of the block is in `set`.
  DIRWEAVE_ALWAYS_INLINE Mask in(const ByteSet& set) const {
    return Mask{step(c0, set)} | Mask{step(c1, set)} << 16 |
           Mask{step(c2, set)} << 32;
  }
  // Bit i is set if byte i of the block is in a or in b.
  DIRWEAVE_ALWAYS_INLINE Mask in(const ByteSet& a, const ByteSet& b) const {
    const auto either = [&a, &b](__m128i chunk) {
      return static_cast<unsigned>(_mm_movemask_epi8(
          _mm_or_si128(compare(chunk, a), compare(chunk, b))));
    };
    return Mask{either(c0)} | Mask{either(c1)} << 16 |
           Mask{either(c2)} << 32;
  }
  // Bits of the bytes in `alone`, or in a and followed by a byte of b:
  // byte i is followed by a byte of b if byte i of the 16 one byte on is
  // in b, the comparisons joined before the mask is taken.
  static DIRWEAVE_ALWAYS_INLINE Mask followed_by(const char* p,
                                                 const ByteSet& a,
                                                 const ByteSet& b,
                                                 const ByteSet& alone) {
    const auto chunk = [&](const char* c) {
      return static_cast<unsigned>(_mm_movemask_epi8(
          _mm_or_si128(_mm_and_si128(compare(load(c), a),
                                     compare(load(c + 1), b)),
                       compare(load(c), alone))));
    };
    return Mask{chunk(p)} | Mask{chunk(p + 16)} << 16 |
           Mask{chunk(p + 32)} << 32;
  }
  DIRWEAVE_ALWAYS_INLINE void store_to(char* to) const {
    store(to, c0);
    store(to + 16, c1);
    store(to + 32, c2);
  }
  __m128i c0, c1, c2;
};

}  // namespace sse2

DIRWEAVE_ALWAYS_INLINE const char* first_in(const char* p, const char* end,
                                            const ByteSet& set) {
  return blocks::first_in<sse2::Block>(p, end, set);
}

DIRWEAVE_ALWAYS_INLINE const char* first_not_in(const char* p, const char* end,
                                                const ByteSet& set) {
  return blocks::first_not_in<sse2::Block>(p, end, set);
}

DIRWEAVE_ALWAYS_INLINE const char* last_in(const char* p, const char* end,
                                           const ByteSet& set) {
  return blocks::last_in<sse2::Block>(p, end, set);
}

DIRWEAVE_ALWAYS_INLINE const char* last_not_in(const char* p, const char* end,
                                               const ByteSet& set) {
  return blocks::last_not_in<sse2::Block>(p, end, set);
}

DIRWEAVE_ALWAYS_INLINE const char* first_followed_by(const char* p,
                                                     const char* end,
                                                     const ByteSet& a,
                                                     const ByteSet& b,
                                                     const ByteSet& alone) {
  return blocks::first_followed_by<sse2::Block>(p, end, a, b, alone);
}

// copy() and fill() are this CPU's own: they go by its store width, and
// are not searches over a block.
DIRWEAVE_ALWAYS_INLINE void copy(char* to, const char* from, std::size_t size) {
  // Most copies are short: their first 64 bytes go without a test.
  sse2::store(to, sse2::load(from));
  sse2::store(to + 16, sse2::load(from + 16));
  sse2::store(to + 32, sse2::load(from + 32));
  sse2::store(to + 48, sse2::load(from + 48));
  // Then the last 16 bytes, without a test (for 64 or fewer, bytes 48 to
  // 63 again): up to 80, the most an entry line's text usually takes, no
  // more.
  const std::size_t tail = (size > 64 ? size : 64) - 16;
  sse2::store(to + tail, sse2::load(from + tail));
  for (std::size_t i = 64; i + 16 < size; i += 16) {
    sse2::store(to + i, sse2::load(from + i));
  }
}

DIRWEAVE_ALWAYS_INLINE void fill(char* to, char c, std::size_t size) {
  // Most fills are short (a line's indentation): their first 32 bytes go
  // without a test.
  const __m128i bytes = _mm_set1_epi8(c);
  sse2::store(to, bytes);
  sse2::store(to + 16, bytes);
  for (std::size_t i = 32; i < size; i += 16) {
    sse2::store(to + i, bytes);
  }
}

DIRWEAVE_ALWAYS_INLINE void move_down(char* to, const char* from,
                                      std::size_t size) {
  std::memmove(to, from, size);
}

DIRWEAVE_ALWAYS_INLINE char* remove(char* p, char* end, const ByteSet& drop,
                                    const ByteSet& stop, char*& kept) {
  return blocks::remove<sse2::Block>(p, end, drop, stop, kept);
}

}  // namespace classify
}  // namespace DIRWEAVE_CLASSIFIER_NS
}  // namespace dirweave

#endif  // DIRWEAVE_CLASSIFY_SSE2_H_
