// Byte classifiers for CPUs without SSE2, the 386 in particular, where the
// step is a single byte: is it in the set?  On x86 a set of one byte is
// looked for with a string instruction (SCASB), which goes through the
// bytes without a loop of its own, and bytes are copied with MOVSB; a
// larger set, and any other CPU (or x86-64 built without SSE2 code), takes
// a plain byte loop.  See classify.h for the contract.
#ifndef DIRWEAVE_CLASSIFY_I386_H_
#define DIRWEAVE_CLASSIFY_I386_H_

// This classifier's namespace, and that of the code built over it.
#define DIRWEAVE_CLASSIFIER_NS with_i386

#include <cstddef>
#include <cstdint>

#include "classify/byte_set.h"

#if defined(__i386__) && defined(__GNUC__)
#define DIRWEAVE_CLASSIFY_STRING_INSTRUCTIONS 1
#endif

namespace dirweave {
inline namespace DIRWEAVE_CLASSIFIER_NS {
namespace classify {

// The classifier's name.
constexpr char kName[] = "i386";

// Nothing is read or written outside the bytes asked for.
constexpr std::size_t kOverread = 0;

namespace bytes {

// The plain loops over the step, for any set.

template <bool kIn>
DIRWEAVE_ALWAYS_INLINE const char* first(const char* p, const char* end,
                                         const ByteSet& set) {
  while (p != end && set.contains(*p) != kIn) {
    ++p;
  }
  return p;
}

template <bool kIn>
DIRWEAVE_ALWAYS_INLINE const char* last(const char* p, const char* end,
                                        const ByteSet& set) {
  while (end != p) {
    if (set.contains(*--end) == kIn) {
      return end;
    }
  }
  return nullptr;
}

DIRWEAVE_ALWAYS_INLINE void copy(char* to, const char* from,
                                 std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    to[i] = from[i];
  }
}

}  // namespace bytes

#ifdef DIRWEAVE_CLASSIFY_STRING_INSTRUCTIONS

namespace scas {

// (The memory operands are spelt out, so that 16-bit code addresses them
// through the 32-bit registers too.  The direction flag is clear, as the
// calling convention has it.)

// The first byte in [p, end) that is (REPNE, kIn) or is not (REPE) c, or
// end.
template <bool kIn>
DIRWEAVE_ALWAYS_INLINE const char* first(const char* p, const char* end,
                                         char c) {
  std::size_t count = static_cast<std::size_t>(end - p);
  if (count == 0) {
    return end;
  }
  bool equal;
  if (kIn) {
    asm("repne scasb %%es:(%[at])"
        : [at] "+D"(p), "+c"(count), "=@ccz"(equal)
        : "a"(c)
        : "memory");
  } else {
    asm("repe scasb %%es:(%[at])"
        : [at] "+D"(p), "+c"(count), "=@ccz"(equal)
        : "a"(c)
        : "memory");
  }
  // The scan stops one byte past the one that ended it.
  return equal == kIn ? p - 1 : end;
}

// Scans on from p for the byte c, `count` bytes at most: true if it is
// found, p then just past it and `count` the bytes left after it; false
// if not, p then `count` bytes further and `count` zero.  A loop over
// these keeps the place and the count in the scan's own registers.
// REQUIRES: count > 0 (with none the scan leaves the flags as they were).
DIRWEAVE_ALWAYS_INLINE bool scan_on(const char*& p, std::size_t& count,
                                    char c) {
  bool equal;
  asm("repne scasb %%es:(%[at])"
      : [at] "+D"(p), "+c"(count), "=@ccz"(equal)
      : "a"(c)
      : "memory");
  return equal;
}

// The loop of scan_on() for the byte c followed by b0 or b1, in one piece
// (the byte after each c found is compared with both where it is
// loaded): true if there is one, p then just past its c; false if not,
// p then `count` bytes further.  REQUIRES: count > 0; the byte after the
// last of the `count` bytes may be read.
DIRWEAVE_ALWAYS_INLINE bool first_pair(const char*& p, std::size_t count,
                                       char c, char b0, char b1) {
  bool found;
  char next;
  // (The scan ends with the flags unequal when it finds no c; when no
  // bytes are left it scans none and leaves them as the last comparison
  // did, unequal too.)
  asm("1:\n\t"
      "repne scasb %%es:(%[at])\n\t"
      "jne 2f\n\t"
      "movb (%[at]), %[next]\n\t"
      "cmpb %[b0], %[next]\n\t"
      "je 2f\n\t"
      "cmpb %[b1], %[next]\n\t"
      "je 2f\n\t"
      "jmp 1b\n"
      "2:"
      : [at] "+D"(p), "+c"(count), "=@ccz"(found), [next] "=&q"(next)
      : "a"(c), [b0] "qmi"(b0), [b1] "qmi"(b1)
      : "memory");
  return found;
}

// Copies `size` bytes from `from` to `to`, forward, four at a time and
// then the last one to three, and moves both past them.  (The counts are
// worked out from `size` inside, so that only it need be kept in a
// register of its own.)
DIRWEAVE_ALWAYS_INLINE void copy_on(char*& to, const char*& from,
                                    std::size_t size) {
  std::size_t count;
  asm volatile(
      "movl %[size], %%ecx\n\t"
      "shrl $2, %%ecx\n\t"
      "rep movsl (%%esi), %%es:(%%edi)\n\t"
      "movl %[size], %%ecx\n\t"
      "andl $3, %%ecx\n\t"
      "rep movsb (%%esi), %%es:(%%edi)"
      : "+D"(to), "+S"(from), "=&c"(count)
      : [size] "r"(size)
      : "memory");
}

// The last byte in [p, end) that is (kIn) or is not c, or null: the same
// scan backwards, from the last byte.
template <bool kIn>
DIRWEAVE_ALWAYS_INLINE const char* last(const char* p, const char* end,
                                        char c) {
  std::size_t count = static_cast<std::size_t>(end - p);
  if (count == 0) {
    return nullptr;
  }
  const char* at = end - 1;
  bool equal;
  if (kIn) {
    asm("std\n\trepne scasb %%es:(%[at])\n\tcld"
        : [at] "+D"(at), "+c"(count), "=@ccz"(equal)
        : "a"(c)
        : "memory");
  } else {
    asm("std\n\trepe scasb %%es:(%[at])\n\tcld"
        : [at] "+D"(at), "+c"(count), "=@ccz"(equal)
        : "a"(c)
        : "memory");
  }
  return equal == kIn ? at + 1 : nullptr;
}

}  // namespace scas

template <bool kIn>
DIRWEAVE_ALWAYS_INLINE const char* first(const char* p, const char* end,
                                         const ByteSet& set) {
  if (set.size() == 1) {
    return scas::first<kIn>(p, end, set[0]);
  }
  if (kIn) {
    return bytes::first<kIn>(p, end, set);
  }
  // Not in a larger set: over each run of one byte of the set at a time.
  while (p != end && set.contains(*p)) {
    p = scas::first<false>(p, end, *p);
  }
  return p;
}

template <bool kIn>
DIRWEAVE_ALWAYS_INLINE const char* last(const char* p, const char* end,
                                        const ByteSet& set) {
  if (set.size() == 1) {
    return scas::last<kIn>(p, end, set[0]);
  }
  return bytes::last<kIn>(p, end, set);
}

// Copies and fills go four bytes a step (MOVSD, STOSD), and the last one
// to three bytes one at a time.  Forward, so runs that overlap with `to`
// first are copied right too.
DIRWEAVE_ALWAYS_INLINE void copy(char* to, const char* from, std::size_t size) {
  scas::copy_on(to, from, size);
}

DIRWEAVE_ALWAYS_INLINE void fill(char* to, char c, std::size_t size) {
  std::size_t fours = size >> 2;
  const std::uint32_t four = 0x01010101u * static_cast<unsigned char>(c);
  asm volatile(
      "rep stosl %%eax, %%es:(%%edi)\n\t"
      "movl %[rest], %%ecx\n\t"
      "rep stosb %%al, %%es:(%%edi)"
      : "+D"(to), "+c"(fours)
      : "a"(four), [rest] "r"(size & 3)
      : "memory");
}

#else

template <bool kIn>
DIRWEAVE_ALWAYS_INLINE const char* first(const char* p, const char* end,
                                         const ByteSet& set) {
  return bytes::first<kIn>(p, end, set);
}

template <bool kIn>
DIRWEAVE_ALWAYS_INLINE const char* last(const char* p, const char* end,
                                        const ByteSet& set) {
  return bytes::last<kIn>(p, end, set);
}

DIRWEAVE_ALWAYS_INLINE void copy(char* to, const char* from, std::size_t size) {
  bytes::copy(to, from, size);
}

DIRWEAVE_ALWAYS_INLINE void fill(char* to, char c, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    to[i] = c;
  }
}

#endif

DIRWEAVE_ALWAYS_INLINE const char* first_in(const char* p, const char* end,
                                            const ByteSet& set) {
  if (set.empty()) {
    return end;
  }
  return first<true>(p, end, set);
}

DIRWEAVE_ALWAYS_INLINE const char* first_not_in(const char* p, const char* end,
                                                const ByteSet& set) {
  if (set.empty()) {
    return p < end ? p : end;
  }
  return first<false>(p, end, set);
}

DIRWEAVE_ALWAYS_INLINE const char* last_in(const char* p, const char* end,
                                           const ByteSet& set) {
  if (set.empty()) {
    return nullptr;
  }
  return last<true>(p, end, set);
}

DIRWEAVE_ALWAYS_INLINE const char* last_not_in(const char* p, const char* end,
                                               const ByteSet& set) {
  if (set.empty()) {
    return p < end ? end - 1 : nullptr;
  }
  return last<false>(p, end, set);
}

DIRWEAVE_ALWAYS_INLINE const char* first_followed_by(const char* p,
                                                     const char* end,
                                                     const ByteSet& a,
                                                     const ByteSet& b,
                                                     const ByteSet& alone) {
  // The byte alone first: the pairs are looked for only before it.
  const char* const stop = first_in(p, end, alone);
  if (a.empty() || b.empty()) {
    return stop;
  }
#ifdef DIRWEAVE_CLASSIFY_STRING_INSTRUCTIONS
  if (a.size() == 1) {
    // One scan for the byte of a, on from each one found that the byte
    // after does not make a pair: a pair's first byte lies before stop,
    // and before the last byte.
    std::size_t count = static_cast<std::size_t>(stop - p);
    if (stop == end && count != 0) {
      --count;
    }
    if (count == 0) {
      return stop;
    }
    if (b.size() <= 2) {
      return scas::first_pair(p, count, a[0], b[0], b[b.size() - 1])
                 ? p - 1
                 : stop;
    }
    while (count != 0 && scas::scan_on(p, count, a[0])) {
      if (b.contains(*p)) {
        return p - 1;
      }
    }
    return stop;
  }
#endif
  // Each byte of a in turn, and the byte after it.
  for (;; ++p) {
    p = first_in(p, stop, a);
    if (p == stop || p + 1 == end) {
      return stop;
    }
    if (b.contains(p[1])) {
      return p;
    }
  }
}

DIRWEAVE_ALWAYS_INLINE void move_down(char* to, const char* from,
                                      std::size_t size) {
  // A forward copy is right for runs that overlap when `to` comes first.
  copy(to, from, size);
}

DIRWEAVE_ALWAYS_INLINE char* remove(char* p, char* end, const ByteSet& drop,
                                    const ByteSet& stop, char*& kept) {
  // The stop first: the bytes to drop are looked for only before it.
  char* const last = const_cast<char*>(first_in(p, end, stop));
#ifdef DIRWEAVE_CLASSIFY_STRING_INSTRUCTIONS
  if (drop.size() == 1) {
    // One scan for the byte to drop, on from each one found: the bytes
    // between two go down as far as those before them have made room.
    const char* from = p;
    std::size_t count = static_cast<std::size_t>(last - p);
    if (count == 0 || !scas::scan_on(from, count, drop[0])) {
      kept = last;
      return last;
    }
    char* to = const_cast<char*>(from) - 1;
    const char* run = from;
    while (count != 0 && scas::scan_on(from, count, drop[0])) {
      // forward: right for runs that overlap so
      scas::copy_on(to, run, static_cast<std::size_t>(from - 1 - run));
      run = from;
    }
    scas::copy_on(to, run, static_cast<std::size_t>(from - run));
    kept = to;
    return last;
  }
#endif
  char* to = const_cast<char*>(first_in(p, last, drop));
  const char* from = to;
  while (from != last) {
    ++from;  // past a byte dropped
    const char* const next = first_in(from, last, drop);
    const auto size = static_cast<std::size_t>(next - from);
    copy(to, from, size);  // forward: right for runs that overlap so
    to += size;
    from = next;
  }
  kept = to;
  return last;
}

}  // namespace classify
}  // namespace DIRWEAVE_CLASSIFIER_NS
}  // namespace dirweave

#endif  // DIRWEAVE_CLASSIFY_I386_H_
