// Byte classifiers for x86 CPUs with SSE2: sixteen bytes are compared at
// once, and the position of the first that matters is read off the mask of
// the comparison.  See classify.h for the contract.
#ifndef DIRWEAVE_CLASSIFY_SSE2_H_
#define DIRWEAVE_CLASSIFY_SSE2_H_

#include <emmintrin.h>

#include <cstddef>
#include <cstring>

#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#endif

namespace dirweave {
namespace classify {

constexpr std::size_t kOverread = 16;

namespace sse2 {

DIRWEAVE_ALWAYS_INLINE __m128i load(const char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Bit i is set if byte i of the 16 at p is c.
DIRWEAVE_ALWAYS_INLINE unsigned equal(const char* p, __m128i c) {
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(load(p), c)));
}

// Index of the lowest set bit; `bits` is not 0.
DIRWEAVE_ALWAYS_INLINE unsigned lowest(unsigned bits) {
#if defined(_MSC_VER) && !defined(__clang__)
  unsigned long index;
  _BitScanForward(&index, bits);
  return static_cast<unsigned>(index);
#else
  return static_cast<unsigned>(__builtin_ctz(bits));
#endif
}

// The first byte at or after p whose bit in `mask_of(p)` is set, or end.
template <typename Mask>
DIRWEAVE_ALWAYS_INLINE const char* first(const char* p, const char* end, Mask mask_of) {
  for (; p < end; p += 16) {
    const unsigned bits = mask_of(p);
    if (bits != 0) {
      const char* const at = p + lowest(bits);
      return at < end ? at : end;
    }
  }
  return end;
}

// Index of the highest set bit; `bits` is not 0.
DIRWEAVE_ALWAYS_INLINE unsigned highest(unsigned bits) {
#if defined(_MSC_VER) && !defined(__clang__)
  unsigned long index;
  _BitScanReverse(&index, bits);
  return static_cast<unsigned>(index);
#else
  return 31u - static_cast<unsigned>(__builtin_clz(bits));
#endif
}

}  // namespace sse2

DIRWEAVE_ALWAYS_INLINE const char* find(const char* p, const char* end, char c) {
  const __m128i wanted = _mm_set1_epi8(c);
  return sse2::first(p, end,
                     [wanted](const char* at) { return sse2::equal(at, wanted); });
}

DIRWEAVE_ALWAYS_INLINE const char* skip(const char* p, const char* end, char c) {
  const __m128i unwanted = _mm_set1_epi8(c);
  return sse2::first(p, end, [unwanted](const char* at) {
    return ~sse2::equal(at, unwanted) & 0xFFFFu;
  });
}

DIRWEAVE_ALWAYS_INLINE const char* find_pair(const char* p, const char* end, char c,
                             char next_a, char next_b) {
  if (end - p < 2) {
    return end;
  }
  const __m128i first = _mm_set1_epi8(c);
  const __m128i a = _mm_set1_epi8(next_a);
  const __m128i b = _mm_set1_epi8(next_b);
  const char* const last = end - 1;  // a pair starts before it
  for (; p < last; p += 16) {
    const __m128i next = sse2::load(p + 1);
    const __m128i pair = _mm_and_si128(
        _mm_cmpeq_epi8(sse2::load(p), first),
        _mm_or_si128(_mm_cmpeq_epi8(next, a), _mm_cmpeq_epi8(next, b)));
    const auto bits = static_cast<unsigned>(_mm_movemask_epi8(pair));
    if (bits != 0) {
      const char* const at = p + sse2::lowest(bits);
      return at < last ? at : end;
    }
  }
  return end;
}

DIRWEAVE_ALWAYS_INLINE const char* find_last(const char* p, const char* end, char c) {
  const __m128i wanted = _mm_set1_epi8(c);
  const char* found = nullptr;
  for (; p < end; p += 16) {
    unsigned bits = sse2::equal(p, wanted);
    if (end - p < 16) {
      bits &= (1u << (end - p)) - 1;  // only the bytes before end
    }
    if (bits != 0) {
      found = p + sse2::highest(bits);
    }
  }
  return found;
}

DIRWEAVE_ALWAYS_INLINE void copy(char* to, const char* from, std::size_t size) {
  for (std::size_t i = 0; i < size; i += 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), sse2::load(from + i));
  }
}

DIRWEAVE_ALWAYS_INLINE void move_down(char* to, const char* from, std::size_t size) {
  std::memmove(to, from, size);
}

DIRWEAVE_ALWAYS_INLINE const char* move_until(char* to, const char* from, const char* end,
                              char a, char b) {
  const __m128i wanted_a = _mm_set1_epi8(a);
  const __m128i wanted_b = _mm_set1_epi8(b);
  const std::ptrdiff_t gap = from - to;
  for (const char* p = from; p < end; p += 16) {
    const __m128i chunk = sse2::load(p);
    const auto bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
        _mm_cmpeq_epi8(chunk, wanted_a), _mm_cmpeq_epi8(chunk, wanted_b))));
    if (bits == 0) {
      // (A chunk stored 16 or more bytes lower ends before the bytes still
      // to be loaded; nearer, it waits for the stop to be known.)
      if (gap >= 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + (p - from)), chunk);
      }
      continue;
    }
    const char* found = p + sse2::lowest(bits);
    if (found > end) {
      found = end;
    }
    if (gap >= 16) {
      // Whole chunks, the last one too: its bytes from the stop on land
      // below the stop.
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + (p - from)), chunk);
    } else if (gap > 0) {
      std::memmove(to, from, static_cast<std::size_t>(found - from));
    }
    return found;
  }
  if (gap > 0 && gap < 16) {
    std::memmove(to, from, static_cast<std::size_t>(end - from));
  }
  return end;
}

}  // namespace classify
}  // namespace dirweave

#endif  // DIRWEAVE_CLASSIFY_SSE2_H_
