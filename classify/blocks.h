// The searches of sse2.h, avx2.h and neon.h, written once over a CPU's
// block step.  A CPU's Block gives:
//
//   static constexpr std::size_t kSize;   48 or 64: bit i of a Mask is
//                                         byte i
//   explicit Block(const char* p);        the kSize bytes at p, loaded once
//   Mask in(const ByteSet& set) const;    the bits of the bytes in set
//   Mask in(const ByteSet& a, const ByteSet& b) const;
//                                         the bits of the bytes in a or b
//   void store_to(char* to) const;        the kSize bytes, stored at to
//   static Mask followed_by(const char* p, const ByteSet& a,
//                           const ByteSet& b, const ByteSet& alone);
//     the bits of the bytes at p that are in `alone`, or in a with the
//     byte after them in b
//
// and the routines here, given it, are the ones classify.h names.
#ifndef DIRWEAVE_CLASSIFY_BLOCKS_H_
#define DIRWEAVE_CLASSIFY_BLOCKS_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "classify/byte_set.h"

#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#endif

namespace dirweave {
inline namespace DIRWEAVE_CLASSIFIER_NS {
namespace classify {
namespace blocks {

// Bit i of a block's mask stands for byte i of its kSize (at most 64).
using Mask = std::uint64_t;

// The bits of a block of `size` bytes.
constexpr Mask all_bits(std::size_t size) {
  return size >= 64 ? ~Mask{0} : (Mask{1} << size) - 1;
}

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

DIRWEAVE_ALWAYS_INLINE unsigned highest(Mask bits) {
#if defined(_MSC_VER) && !defined(__clang__)
  unsigned long index;
  _BitScanReverse64(&index, bits);
  return static_cast<unsigned>(index);
#else
  return 63u - static_cast<unsigned>(__builtin_clzll(bits));
#endif
}

// Bits 0 to n - 1 of a Block's mask.  REQUIRES: n <= Block::kSize.
template <class Block>
DIRWEAVE_ALWAYS_INLINE Mask below(std::size_t n) {
  static_assert(Block::kSize <= 64, "a block's mask has 64 bits");
  if constexpr (Block::kSize < 64) {
    return (Mask{1} << n) - 1;
  } else {
    // (n may be 64, which no shift of a Mask takes.)
    return ((Mask{1} << (n & 63)) - 1) | (Mask{0} - (n >> 6));
  }
}

// The bits of the bytes in `set` (kIn), or of those not in it.
template <class Block, bool kIn>
DIRWEAVE_ALWAYS_INLINE Mask marked(const Block& block, const ByteSet& set) {
  const Mask in = block.in(set);
  return kIn ? in : ~in & all_bits(Block::kSize);
}

// The first byte at or after p that is marked, or end.  The first block
// is looked at before the loop, so that two searches from the same byte
// share its loads and comparisons.
template <class Block, bool kIn>
DIRWEAVE_ALWAYS_INLINE const char* first(const char* p, const char* end,
                                         const ByteSet& set) {
  constexpr std::size_t kBlock = Block::kSize;
  Mask bits = marked<Block, kIn>(Block(p), set);
  while (bits == 0) {
    p += kBlock;
    if (p >= end) {
      return end;
    }
    bits = marked<Block, kIn>(Block(p), set);
  }
  const char* const at = p + lowest(bits);
  return at < end ? at : end;
}

// The last byte before end that is marked, or null: backwards a block at
// a time, the last block (a shorter one) read from p, since nothing
// before p may be read.
template <class Block, bool kIn>
DIRWEAVE_ALWAYS_INLINE const char* last(const char* p, const char* end,
                                        const ByteSet& set) {
  constexpr std::size_t kBlock = Block::kSize;
  while (static_cast<std::size_t>(end - p) > kBlock) {
    const Mask bits = marked<Block, kIn>(Block(end - kBlock), set);
    if (bits != 0) {
      return end - kBlock + highest(bits);
    }
    end -= kBlock;
  }
  const Mask bits = marked<Block, kIn>(Block(p), set) &
                    below<Block>(static_cast<std::size_t>(end - p));
  return bits != 0 ? p + highest(bits) : nullptr;
}

template <class Block>
DIRWEAVE_ALWAYS_INLINE const char* first_in(const char* p, const char* end,
                                            const ByteSet& set) {
  if (set.empty()) {
    return end;
  }
  return first<Block, true>(p, end, set);
}

template <class Block>
DIRWEAVE_ALWAYS_INLINE const char* first_not_in(const char* p, const char* end,
                                                const ByteSet& set) {
  if (set.empty()) {
    return p < end ? p : end;
  }
  return first<Block, false>(p, end, set);
}

template <class Block>
DIRWEAVE_ALWAYS_INLINE const char* last_in(const char* p, const char* end,
                                           const ByteSet& set) {
  if (set.empty()) {
    return nullptr;
  }
  return last<Block, true>(p, end, set);
}

template <class Block>
DIRWEAVE_ALWAYS_INLINE const char* last_not_in(const char* p, const char* end,
                                               const ByteSet& set) {
  if (set.empty()) {
    return p < end ? end - 1 : nullptr;
  }
  return last<Block, false>(p, end, set);
}

template <class Block>
DIRWEAVE_ALWAYS_INLINE const char* first_followed_by(const char* p,
                                                     const char* end,
                                                     const ByteSet& a,
                                                     const ByteSet& b,
                                                     const ByteSet& alone) {
  constexpr std::size_t kBlock = Block::kSize;
  const auto marked = [&a, &b, &alone](const char* at) {
    return Block::followed_by(at, a, b, alone);
  };
  if constexpr (kBlock >= 64) {
    // A block of 64 bytes and the byte after it, read from end, would
    // reach past the 64 bytes after it that the caller lets us read.
    if (p >= end) {
      return end;
    }
  }
  for (;;) {
    const Mask bits = marked(p);
    if (bits != 0) {
      const char* const at = p + lowest(bits);
      if (at + 1 < end) {
        return at;
      }
      // At the last byte, a pair whose second byte is past the end is
      // none, but the byte alone counts; past it nothing does.
      return at + 1 == end && alone.contains(*at) ? at : end;
    }
    p += kBlock;
    if (p >= end) {
      return end;
    }
  }
}

template <class Block>
DIRWEAVE_ALWAYS_INLINE char* remove(char* p, char* end, const ByteSet& drop,
                                    const ByteSet& stop, char*& kept) {
  constexpr std::size_t kBlock = Block::kSize;
  (void)end;  // the stop byte there ends the loop: no other check is needed
  // (Each block is compared with the two sets, not with one set of their
  // bytes made here: a compiler may keep such a set in memory and go over
  // its bytes at run time.)
  char* from = p;
  // How far down the bytes at `from` go: one more for each byte dropped.
  std::size_t shift = 0;
  // Until a block's worth has been dropped, a store of a whole block could
  // land on bytes not yet read: the bytes before each one dropped move
  // with memmove.
  while (shift < kBlock) {
    const Mask bits = Block(from).in(drop, stop);
    if (bits == 0) {
      std::memmove(from - shift, from, kBlock);
      from += kBlock;
      continue;
    }
    const unsigned clean = lowest(bits);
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
    // (Stored first: the comparisons may then overwrite the registers
    // that hold it, which spares SSE2 copies of them.)
    const Block block(from);
    block.store_to(from - shift);
    Mask bits = block.in(drop, stop);
    if ((bits & (bits - 1)) == 0) {
      // At most one byte marked, the common case, without a branch on
      // whether there is one: with none, the second store puts the next
      // block where it goes anyway.
      const bool one = bits != 0;
      char* const at = from + lowest(bits | Mask{1} << (kBlock - 1));
      if (one & stop.contains(*at)) {
        kept = at - shift;
        return at;
      }
      shift += static_cast<std::size_t>(one);
      Block(at + 1).store_to(at + 1 - shift);
      continue;
    }
    do {
      char* const at = from + lowest(bits);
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

}  // namespace blocks
}  // namespace classify
}  // namespace DIRWEAVE_CLASSIFIER_NS
}  // namespace dirweave

#endif  // DIRWEAVE_CLASSIFY_BLOCKS_H_
