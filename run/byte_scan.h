// Helpers for scanning text sixteen bytes at a time, shared by the text-file
// layer and the long-line conversion.  On x86 they use SSE2; elsewhere (or
// with DIRWEAVE_NO_SIMD defined) a plain byte loop gives the same results.
// Only the compiler's own headers are used, so that they build anywhere.
#ifndef DIRWEAVE_RUN_BYTE_SCAN_H_
#define DIRWEAVE_RUN_BYTE_SCAN_H_

#include <cstddef>
#include <cstdint>

#if !defined(DIRWEAVE_NO_SIMD) && \
    (defined(__SSE2__) || defined(_M_X64) || \
     (defined(_M_IX86_FP) && _M_IX86_FP >= 2))
#define DIRWEAVE_SSE2 1
#include <emmintrin.h>
#endif

#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#endif

namespace dirweave {

// Index of the lowest set bit of `bits`, which must not be 0.
inline unsigned lowest_bit(std::uint32_t bits) {
#if defined(__GNUC__) || defined(__clang__)
  return static_cast<unsigned>(__builtin_ctz(bits));
#elif defined(_MSC_VER)
  unsigned long index;
  _BitScanForward(&index, bits);
  return static_cast<unsigned>(index);
#else
  unsigned index = 0;
  while ((bits & 1u) == 0) {
    bits >>= 1;
    ++index;
  }
  return index;
#endif
}

// Index of the lowest set bit of `bits`, which must not be 0.
inline unsigned lowest_bit64(std::uint64_t bits) {
#if defined(__GNUC__) || defined(__clang__)
  return static_cast<unsigned>(__builtin_ctzll(bits));
#else
  const auto low = static_cast<std::uint32_t>(bits);
  return low != 0 ? lowest_bit(low)
                  : 32 + lowest_bit(static_cast<std::uint32_t>(bits >> 32));
#endif
}

// Sixteen consecutive bytes, loaded once and compared with single bytes.
class Chunk16 {
 public:
  // Loads the 16 bytes at `p`; all of them must be readable.
  explicit Chunk16(const char* p) {
#ifdef DIRWEAVE_SSE2
    v_ = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
#else
    for (int i = 0; i < 16; ++i) {
      b_[i] = p[i];
    }
#endif
  }

  // Bit i (0 to 15) is set if byte i equals `c`.
  std::uint32_t eq(char c) const {
#ifdef DIRWEAVE_SSE2
    return static_cast<std::uint32_t>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(v_, _mm_set1_epi8(c))));
#else
    std::uint32_t bits = 0;
    for (int i = 0; i < 16; ++i) {
      bits |= static_cast<std::uint32_t>(b_[i] == c) << i;
    }
    return bits;
#endif
  }

  // Bit i (0 to 15) is set if byte i equals `a` or `b`.
  std::uint32_t eq_either(char a, char b) const {
#ifdef DIRWEAVE_SSE2
    const __m128i m = _mm_or_si128(_mm_cmpeq_epi8(v_, _mm_set1_epi8(a)),
                                   _mm_cmpeq_epi8(v_, _mm_set1_epi8(b)));
    return static_cast<std::uint32_t>(_mm_movemask_epi8(m));
#else
    return eq(a) | eq(b);
#endif
  }

  // True if every byte of this chunk and of `next` equals `a` or `b`.
  bool all_either(const Chunk16& next, char a, char b) const {
#ifdef DIRWEAVE_SSE2
    const __m128i va = _mm_set1_epi8(a);
    const __m128i vb = _mm_set1_epi8(b);
    const __m128i m = _mm_and_si128(
        _mm_or_si128(_mm_cmpeq_epi8(v_, va), _mm_cmpeq_epi8(v_, vb)),
        _mm_or_si128(_mm_cmpeq_epi8(next.v_, va),
                     _mm_cmpeq_epi8(next.v_, vb)));
    return _mm_movemask_epi8(m) == 0xFFFF;
#else
    return (eq_either(a, b) & next.eq_either(a, b)) == 0xFFFFu;
#endif
  }

  // Bit i (0 to 15) is set if byte i, taken as unsigned, lies between `lo`
  // and `hi` (both included).  REQUIRES: hi - lo < 128, as unsigned bytes.
  std::uint32_t in_range(unsigned char lo, unsigned char hi) const {
#ifdef DIRWEAVE_SSE2
    // Two additions, and no compare: the first moves the range to the
    // lowest signed values, the second (saturating) leaves just those below
    // zero; the sign bits are the answer.
    const __m128i low = _mm_add_epi8(
        v_, _mm_set1_epi8(static_cast<char>(0x80 - lo)));
    const __m128i sign = _mm_adds_epi8(
        low, _mm_set1_epi8(static_cast<char>(0x7f - (hi - lo))));
    return static_cast<std::uint32_t>(_mm_movemask_epi8(sign));
#else
    std::uint32_t bits = 0;
    for (int i = 0; i < 16; ++i) {
      bits |= static_cast<std::uint32_t>(
                  static_cast<unsigned char>(b_[i] - lo) <= hi - lo)
              << i;
    }
    return bits;
#endif
  }

  // Stores the 16 bytes at `p`; all of them must be writable.
  void store(char* p) const {
#ifdef DIRWEAVE_SSE2
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v_);
#else
    for (int i = 0; i < 16; ++i) {
      p[i] = b_[i];
    }
#endif
  }

 private:
#ifdef DIRWEAVE_SSE2
  __m128i v_;
#else
  char b_[16];
#endif
};

// Byte copies, moves and fills, by the compiler's own routines.
inline void copy_bytes(char* to, const char* from, std::size_t size) {
  __builtin_memcpy(to, from, size);
}
inline void move_bytes(char* to, const char* from, std::size_t size) {
  __builtin_memmove(to, from, size);
}
inline void fill_bytes(char* to, char c, std::size_t size) {
  __builtin_memset(to, c, size);
}

}  // namespace dirweave

#endif  // DIRWEAVE_RUN_BYTE_SCAN_H_
