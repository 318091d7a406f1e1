// Byte classifiers for x86 CPUs with SSE2.  The step: sixteen bytes are
// compared with each byte of a set at once, and the mask of the comparison
// says which are in it; three steps make the mask of a block of 48 bytes,
// in which the first byte that matters is found with one test.  See
// classify.h for the contract.
#ifndef DIRWEAVE_CLASSIFY_SSE2_H_
#define DIRWEAVE_CLASSIFY_SSE2_H_

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "classify/byte_set.h"

#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#endif

namespace dirweave {
namespace classify {

// A block's bytes past the end, and the one after them.
constexpr std::size_t kOverread = 64;

namespace sse2 {

// Bit i of a block's mask stands for byte i of its 48.
using Mask = std::uint64_t;
constexpr std::size_t kBlock = 48;
constexpr Mask kAll = (Mask{1} << kBlock) - 1;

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
  DIRWEAVE_ALWAYS_INLINE void store_to(char* to) const {
    store(to, c0);
    store(to + 16, c1);
    store(to + 32, c2);
  }
  __m128i c0, c1, c2;
};

// Index of the lowest or highest set bit.  REQUIRES: bits != 0.
DIRWEAVE_ALWAYS_INLINE unsigned lowest(Mask bits) {
#if defined(_MSC_VER) && !defined(__clang__)
  unsigned long index;
  _BitScanForward64(&index, bits);
  return static_cast<unsigned>(index);
#else
  return static_cast<unsigned>(__builtin_ctzll(bits));
#endif
}

// Bits 0 to n - 1.  REQUIRES: n <= kBlock.
DIRWEAVE_ALWAYS_INLINE Mask below(std::size_t n) {
  return (Mask{1} << n) - 1;
}

DIRWEAVE_ALWAYS_INLINE unsigned highest(Mask bits) {
#if defined(_MSC_VER) && !defined(__clang__)
  unsigned long index;
  _BitScanReverse64(&index, bits);
  return static_cast<unsigned>(index);
#else
  return 63u - static_cast<unsigned>(__builtin_clzll(bits));
#endif
}

// The bits of the bytes in `set` (kIn), or of those not in it.
template <bool kIn>
DIRWEAVE_ALWAYS_INLINE Mask marked(const Block& block, const ByteSet& set) {
  const Mask in = block.in(set);
  return kIn ? in : ~in & kAll;
}

// The first byte at or after p that is marked, or end.  The first block
// is looked at before the loop, so that two searches from the same byte
// share its loads and comparisons.
template <bool kIn>
DIRWEAVE_ALWAYS_INLINE const char* first(const char* p, const char* end,
                                         const ByteSet& set) {
  Mask bits = marked<kIn>(Block(p), set);
  while (bits == 0) {
    p += kBlock;
    if (p >= end) {
      return end;
    }
    bits = marked<kIn>(Block(p), set);
  }
  const char* const at = p + lowest(bits);
  return at < end ? at : end;
}

// The last byte before end that is marked, or null: backwards a block at
// a time, the last block (a shorter one) read from p, since nothing
// before p may be read.
template <bool kIn>
DIRWEAVE_ALWAYS_INLINE const char* last(const char* p, const char* end,
                                        const ByteSet& set) {
  while (static_cast<std::size_t>(end - p) > kBlock) {
    const Mask bits = marked<kIn>(Block(end - kBlock), set);
    if (bits != 0) {
      return end - kBlock + highest(bits);
    }
    end -= kBlock;
  }
  const Mask bits =
      marked<kIn>(Block(p), set) & below(static_cast<std::size_t>(end - p));
  return bits != 0 ? p + highest(bits) : nullptr;
}

}  // namespace sse2

DIRWEAVE_ALWAYS_INLINE const char* first_in(const char* p, const char* end,
                                            const ByteSet& set) {
  if (set.empty()) {
    return end;
  }
  return sse2::first<true>(p, end, set);
}

DIRWEAVE_ALWAYS_INLINE const char* first_not_in(const char* p, const char* end,
                                                const ByteSet& set) {
  if (set.empty()) {
    return p < end ? p : end;
  }
  return sse2::first<false>(p, end, set);
}

DIRWEAVE_ALWAYS_INLINE const char* last_in(const char* p, const char* end,
                                           const ByteSet& set) {
  if (set.empty()) {
    return nullptr;
  }
  return sse2::last<true>(p, end, set);
}

DIRWEAVE_ALWAYS_INLINE const char* last_not_in(const char* p, const char* end,
                                               const ByteSet& set) {
  if (set.empty()) {
    return p < end ? end - 1 : nullptr;
  }
  return sse2::last<false>(p, end, set);
}

DIRWEAVE_ALWAYS_INLINE const char* first_followed_by(const char* p,
                                                     const char* end,
                                                     const ByteSet& a,
                                                     const ByteSet& b,
                                                     const ByteSet& alone) {
  using sse2::Mask;
  // Byte i is followed by a byte of b if byte i of the block one byte on
  // is in b: the comparisons are made on both, and joined before the mask
  // is taken.
  const auto marked = [&a, &b, &alone](const char* at) {
    const auto chunk = [&](const char* c) {
      return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
          _mm_and_si128(sse2::compare(sse2::load(c), a),
                        sse2::compare(sse2::load(c + 1), b)),
          sse2::compare(sse2::load(c), alone))));
    };
    return Mask{chunk(at)} | Mask{chunk(at + 16)} << 16 |
           Mask{chunk(at + 32)} << 32;
  };
  for (;;) {
    const Mask bits = marked(p);
    if (bits != 0) {
      const char* const at = p + sse2::lowest(bits);
      if (at + 1 < end) {
        return at;
      }
      // At the last byte, a pair whose second byte is past the end is
      // none, but the byte alone counts; past it nothing does.
      return at + 1 == end && alone.contains(*at) ? at : end;
    }
    p += sse2::Block::kSize;
    if (p >= end) {
      return end;
    }
  }
}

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
  (void)end;  // the stop byte there ends the loop: no other check is needed
  const ByteSet either = drop | stop;
  using sse2::Block;
  constexpr std::size_t kBlock = Block::kSize;
  char* from = p;
  // How far down the bytes at `from` go: one more for each byte dropped.
  std::size_t shift = 0;
  // Until a block's worth has been dropped, a store of a whole block could
  // land on bytes not yet read: the bytes before each one dropped move
  // with memmove.
  while (shift < kBlock) {
    const sse2::Mask bits = Block(from).in(either);
    if (bits == 0) {
      std::memmove(from - shift, from, kBlock);
      from += kBlock;
      continue;
    }
    const unsigned clean = sse2::lowest(bits);
    std::memmove(from - shift, from, clean);
    from += clean;
    if (stop.contains(*from)) {
      kept = from - shift;
      return from;
    }
    ++from;
    ++shift;
  }
  // Then a block at a time: it goes down whole, and after a byte dropped
  // the bytes that follow it go down again, one further.  What each store
  // puts past the bytes it is for is put right by the next.
  for (;; from += kBlock) {
    const Block block(from);
    sse2::Mask bits = block.in(either);
    block.store_to(from - shift);
    if ((bits & (bits - 1)) == 0) {
      // At most one byte marked, the common case, without a branch on
      // whether there is one: with none, the second store puts the next
      // block where it goes anyway.
      const bool one = bits != 0;
      char* const at =
          from + sse2::lowest(bits | sse2::Mask{1} << (kBlock - 1));
      if (one & stop.contains(*at)) {
        kept = at - shift;
        return at;
      }
      shift += static_cast<std::size_t>(one);
      Block(at + 1).store_to(at + 1 - shift);
      continue;
    }
    do {
      char* const at = from + sse2::lowest(bits);
      if (stop.contains(*at)) {
        kept = at - shift;
        return at;
      }
      ++shift;
      Block(at + 1).store_to(at + 1 - shift);
      bits &= bits - 1;
    } while (bits != 0);
  }
}

}  // namespace classify
}  // namespace dirweave

#endif  // DIRWEAVE_CLASSIFY_SSE2_H_
