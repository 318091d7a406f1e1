// Byte classifiers for ARM CPUs with NEON (AArch64, and 32-bit ARMv7 built
// with NEON).  The step: sixteen bytes are compared with each byte of a set
// at once (vceqq_u8, joined with vorrq_u8), and each byte of the result
// keeps one bit of its own, bit i % 8 for byte i; pairwise adds then fold
// the bits of three steps into the mask of a block of 48 bytes, as SSE2's
// movemask gives it, in which the first byte that matters is found with
// one test.  See classify.h for the contract.
#ifndef DIRWEAVE_CLASSIFY_NEON_H_
#define DIRWEAVE_CLASSIFY_NEON_H_

// This classifier's namespace, and that of the code built over it.
#define DIRWEAVE_CLASSIFIER_NS with_neon

#include <arm_neon.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "classify/blocks.h"
#include "classify/byte_set.h"

namespace dirweave {
inline namespace DIRWEAVE_CLASSIFIER_NS {
namespace classify {

// The classifier's name.
constexpr char kName[] = "neon";

// A block's bytes past the end, and the one after them.
constexpr std::size_t kOverread = 64;

namespace neon {

using blocks::Mask;

// The bits of a block's mask.
constexpr Mask kAll = blocks::all_bits(48);

DIRWEAVE_ALWAYS_INLINE uint8x16_t load(const char* p) {
  return vld1q_u8(reinterpret_cast<const std::uint8_t*>(p));
}

DIRWEAVE_ALWAYS_INLINE void store(char* p, uint8x16_t chunk) {
  vst1q_u8(reinterpret_cast<std::uint8_t*>(p), chunk);
}

// The step: byte i of the result is all ones if byte i of `chunk` is in
// `set`, and zero if not.
DIRWEAVE_ALWAYS_INLINE uint8x16_t compare(uint8x16_t chunk,
                                          const ByteSet& set) {
  if (set.empty()) {
    return vdupq_n_u8(0);
  }
  uint8x16_t in =
      vceqq_u8(chunk, vdupq_n_u8(static_cast<std::uint8_t>(set[0])));
  for (std::size_t i = 1; i < set.size(); ++i) {
    in = vorrq_u8(in, vceqq_u8(chunk, vdupq_n_u8(static_cast<std::uint8_t>(
                                          set[i]))));
  }
  return in;
}

// Of a comparison, bit i % 8 of byte i: the eight bytes of each half then
// add up to that half's mask, each bit from one byte.
DIRWEAVE_ALWAYS_INLINE uint8x16_t own_bits(uint8x16_t in) {
  static const std::uint8_t kBits[16] = {1, 2, 4, 8, 16, 32, 64, 128,
                                         1, 2, 4, 8, 16, 32, 64, 128};
  return vandq_u8(in, vld1q_u8(kBits));
}

// The mask of three steps' own bits, those of bytes 0-15, 16-31 and 32-47:
// each pairwise add halves the bytes that hold them, and the first eight
// bytes of the last are the mask (the third step's twice, the second time
// past bit 47).
DIRWEAVE_ALWAYS_INLINE Mask fold(uint8x16_t b0, uint8x16_t b1,
                                 uint8x16_t b2) {
#if defined(__aarch64__)
  const uint8x16_t pairs01 = vpaddq_u8(b0, b1);
  const uint8x16_t pairs2 = vpaddq_u8(b2, b2);
  const uint8x16_t fours = vpaddq_u8(pairs01, pairs2);
  const uint8x16_t eights = vpaddq_u8(fours, fours);
  return vgetq_lane_u64(vreinterpretq_u64_u8(eights), 0) & kAll;
#else
  // 32-bit ARM adds pairs within 8-byte registers only.
  const uint8x8_t pairs0 = vpadd_u8(vget_low_u8(b0), vget_high_u8(b0));
  const uint8x8_t pairs1 = vpadd_u8(vget_low_u8(b1), vget_high_u8(b1));
  const uint8x8_t pairs2 = vpadd_u8(vget_low_u8(b2), vget_high_u8(b2));
  const uint8x8_t fours01 = vpadd_u8(pairs0, pairs1);
  const uint8x8_t fours2 = vpadd_u8(pairs2, pairs2);
  const uint8x8_t eights = vpadd_u8(fours01, fours2);
  return vget_lane_u64(vreinterpret_u64_u8(eights), 0) & kAll;
#endif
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
    return fold(own_bits(compare(c0, set)), own_bits(compare(c1, set)),
                own_bits(compare(c2, set)));
  }
  // Bit i is set if byte i of the block is in a or in b.
  DIRWEAVE_ALWAYS_INLINE Mask in(const ByteSet& a, const ByteSet& b) const {
    const auto either = [&a, &b](uint8x16_t chunk) {
      return own_bits(vorrq_u8(compare(chunk, a), compare(chunk, b)));
    };
    return fold(either(c0), either(c1), either(c2));
  }
  // Bits of the bytes in `alone`, or in a and followed by a byte of b:
  // byte i is followed by a byte of b if byte i of the 16 one byte on is
  // in b, the comparisons joined before the bits are folded.
  static DIRWEAVE_ALWAYS_INLINE Mask followed_by(const char* p,
                                                 const ByteSet& a,
                                                 const ByteSet& b,
                                                 const ByteSet& alone) {
    const auto chunk = [&](const char* c) {
      return own_bits(vorrq_u8(
          vandq_u8(compare(load(c), a), compare(load(c + 1), b)),
          compare(load(c), alone)));
    };
    return fold(chunk(p), chunk(p + 16), chunk(p + 32));
  }
  DIRWEAVE_ALWAYS_INLINE void store_to(char* to) const {
    store(to, c0);
    store(to + 16, c1);
    store(to + 32, c2);
  }
  uint8x16_t c0, c1, c2;
};

}  // namespace neon

DIRWEAVE_ALWAYS_INLINE const char* first_in(const char* p, const char* end,
                                            const ByteSet& set) {
  return blocks::first_in<neon::Block>(p, end, set);
}

DIRWEAVE_ALWAYS_INLINE const char* first_not_in(const char* p, const char* end,
                                                const ByteSet& set) {
  return blocks::first_not_in<neon::Block>(p, end, set);
}

DIRWEAVE_ALWAYS_INLINE const char* last_in(const char* p, const char* end,
                                           const ByteSet& set) {
  return blocks::last_in<neon::Block>(p, end, set);
}

DIRWEAVE_ALWAYS_INLINE const char* last_not_in(const char* p, const char* end,
                                               const ByteSet& set) {
  return blocks::last_not_in<neon::Block>(p, end, set);
}

DIRWEAVE_ALWAYS_INLINE const char* first_followed_by(const char* p,
                                                     const char* end,
                                                     const ByteSet& a,
                                                     const ByteSet& b,
                                                     const ByteSet& alone) {
  return blocks::first_followed_by<neon::Block>(p, end, a, b, alone);
}

// copy() and fill() are this CPU's own: they go by its store width, and
// are not searches over a block.
DIRWEAVE_ALWAYS_INLINE void copy(char* to, const char* from, std::size_t size) {
  // Most copies are short: their first 64 bytes go without a test.
  neon::store(to, neon::load(from));
  neon::store(to + 16, neon::load(from + 16));
  neon::store(to + 32, neon::load(from + 32));
  neon::store(to + 48, neon::load(from + 48));
  for (std::size_t i = 64; i < size; i += 16) {
    neon::store(to + i, neon::load(from + i));
  }
}

DIRWEAVE_ALWAYS_INLINE void fill(char* to, char c, std::size_t size) {
  // Most fills are short (a line's indentation): their first 32 bytes go
  // without a test.
  const uint8x16_t bytes = vdupq_n_u8(static_cast<std::uint8_t>(c));
  neon::store(to, bytes);
  neon::store(to + 16, bytes);
  for (std::size_t i = 32; i < size; i += 16) {
    neon::store(to + i, bytes);
  }
}

DIRWEAVE_ALWAYS_INLINE void move_down(char* to, const char* from,
                                      std::size_t size) {
  std::memmove(to, from, size);
}

DIRWEAVE_ALWAYS_INLINE char* remove(char* p, char* end, const ByteSet& drop,
                                    const ByteSet& stop, char*& kept) {
  return blocks::remove<neon::Block>(p, end, drop, stop, kept);
}

}  // namespace classify
}  // namespace DIRWEAVE_CLASSIFIER_NS
}  // namespace dirweave

#endif  // DIRWEAVE_CLASSIFY_NEON_H_
