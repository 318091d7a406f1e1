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

constexpr std::size_t kOverread = 48;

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
// The first three chunks are read without a test of the end: they lie
// within the kOverread bytes after it.
template <typename Mask>
DIRWEAVE_ALWAYS_INLINE const char* first(const char* p, const char* end,
                                         Mask mask_of) {
  static_assert(kOverread >= 48, "three chunks may be read past the end");
  unsigned bits = mask_of(p);
  if (bits == 0) {
    p += 16;
    bits = mask_of(p);
    if (bits == 0) {
      p += 16;
      bits = mask_of(p);
    }
    while (bits == 0) {
      p += 16;
      if (p >= end) {
        return end;
      }
      bits = mask_of(p);
    }
  }
  const char* const at = p + lowest(bits);
  return at < end ? at : end;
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

DIRWEAVE_ALWAYS_INLINE const char* find(const char* p, const char* end,
                                        char c) {
  const __m128i wanted = _mm_set1_epi8(c);
  return sse2::first(
      p, end, [wanted](const char* at) { return sse2::equal(at, wanted); });
}

DIRWEAVE_ALWAYS_INLINE const char* skip(const char* p, const char* end,
                                        char c) {
  const __m128i unwanted = _mm_set1_epi8(c);
  return sse2::first(p, end, [unwanted](const char* at) {
    return ~sse2::equal(at, unwanted) & 0xFFFFu;
  });
}

DIRWEAVE_ALWAYS_INLINE const char* skip_either(const char* p, const char* end,
                                               char a, char b) {
  const __m128i unwanted_a = _mm_set1_epi8(a);
  const __m128i unwanted_b = _mm_set1_epi8(b);
  return sse2::first(p, end, [unwanted_a, unwanted_b](const char* at) {
    const __m128i chunk = sse2::load(at);
    return ~static_cast<unsigned>(_mm_movemask_epi8(
               _mm_or_si128(_mm_cmpeq_epi8(chunk, unwanted_a),
                            _mm_cmpeq_epi8(chunk, unwanted_b)))) &
           0xFFFFu;
  });
}

DIRWEAVE_ALWAYS_INLINE const char* find_pair_or(const char* p, const char* end,
                                                char c, char next_a,
                                                char next_b, char lone) {
  const __m128i first = _mm_set1_epi8(c);
  const __m128i a = _mm_set1_epi8(next_a);
  const __m128i b = _mm_set1_epi8(next_b);
  const __m128i alone = _mm_set1_epi8(lone);
  const auto found = [first, a, b, alone](const char* at) {
    const __m128i here = sse2::load(at);
    const __m128i next = sse2::load(at + 1);
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
        _mm_cmpeq_epi8(here, alone),
        _mm_and_si128(_mm_cmpeq_epi8(here, first),
                      _mm_or_si128(_mm_cmpeq_epi8(next, a),
                                   _mm_cmpeq_epi8(next, b))))));
  };
  // The first two chunks (and the byte after them) lie within the
  // kOverread bytes after the end: they are read without a test.
  static_assert(kOverread >= 33, "two chunks and a byte may be read past");
  unsigned bits = found(p);
  if (bits == 0) {
    p += 16;
    bits = found(p);
    while (bits == 0) {
      p += 16;
      if (p >= end) {
        return end;
      }
      bits = found(p);
    }
  }
  const char* const at = p + sse2::lowest(bits);
  if (at + 1 < end) {
    return at;
  }
  // At the last byte, a pair whose second byte is past the end is none
  // (and no lone byte comes after it before the end); beyond the last
  // byte nothing counts.
  return at + 1 == end && *at == lone ? at : end;
}

DIRWEAVE_ALWAYS_INLINE const char* find_last(const char* p, const char* end,
                                             char c) {
  const __m128i wanted = _mm_set1_epi8(c);
  // Backwards, a chunk at a time; the last chunk, shorter, from p.
  while (end - p >= 16) {
    const unsigned bits = sse2::equal(end - 16, wanted);
    if (bits != 0) {
      return end - 16 + sse2::highest(bits);
    }
    end -= 16;
  }
  if (p == end) {
    return nullptr;
  }
  const unsigned bits =
      sse2::equal(p, wanted) & ((1u << (end - p)) - 1);  // before end only
  return bits != 0 ? p + sse2::highest(bits) : nullptr;
}

DIRWEAVE_ALWAYS_INLINE void copy(char* to, const char* from, std::size_t size) {
  // Most copies are short: their first 48 bytes go without a test.
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to), sse2::load(from));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16), sse2::load(from + 16));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 32), sse2::load(from + 32));
  for (std::size_t i = 48; i < size; i += 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), sse2::load(from + i));
  }
}

DIRWEAVE_ALWAYS_INLINE void move_down(char* to, const char* from,
                                      std::size_t size) {
  std::memmove(to, from, size);
}

DIRWEAVE_ALWAYS_INLINE char* remove(char* p, char* end, char drop, char stop,
                                    char*& kept) {
  const __m128i dropped = _mm_set1_epi8(drop);
  const __m128i stopping = _mm_set1_epi8(stop);
  const auto found = [dropped, stopping](__m128i chunk) {
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
        _mm_cmpeq_epi8(chunk, dropped), _mm_cmpeq_epi8(chunk, stopping))));
  };
  (void)end;  // the stop there ends the loop: no other check is needed
  char* from = p;
  std::ptrdiff_t back = 0;  // where the bytes at `from` go, less `from`
  for (;;) {
    __m128i chunk = sse2::load(from);
    unsigned bits = found(chunk);
    while (bits == 0) {
      // The store changes only bytes of this chunk (already loaded) and
      // bytes before it.
      _mm_storeu_si128(reinterpret_cast<__m128i*>(from + back), chunk);
      chunk = sse2::load(from + 16);
      bits = found(chunk);
      if (bits != 0) {
        from += 16;
        break;
      }
      _mm_storeu_si128(reinterpret_cast<__m128i*>(from + back + 16), chunk);
      from += 32;
      chunk = sse2::load(from);
      bits = found(chunk);
    }
    char* const at = from + sse2::lowest(bits);
    if (back <= -16) {
      // Stored whole: its bytes from `at` on land below `at`.
      _mm_storeu_si128(reinterpret_cast<__m128i*>(from + back), chunk);
    } else if (back != 0) {
      // Nearer, only the bytes before `at`.
      std::memmove(from + back, from, static_cast<std::size_t>(at - from));
    }
    if (*at == stop) {
      kept = at + back;
      return at;
    }
    from = at + 1;
    --back;
  }
}

}  // namespace classify
}  // namespace dirweave

#endif  // DIRWEAVE_CLASSIFY_SSE2_H_
