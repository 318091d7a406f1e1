// Byte classifiers: the only code that differs from one CPU to another.
// Each routine finds the first or last byte of a run that is, or is not, in
// a set of bytes (a ByteSet, named by the code that owns the rule), or
// copies or moves bytes; none of them decides anything about the text.
// Each is written once for each kind of CPU, over one step that says which
// bytes of a block are in a set; the plain byte loops are the reference.
//
// Four implementations, chosen when each file is compiled:
//   avx2.h  x86 with AVX2: a step compares 32 bytes with each byte of the
//           set, and two steps make the mask of a 64-byte block;
//   sse2.h  x86 with SSE2: a step compares 16 bytes with each byte of the
//           set, and three steps make the mask of a 48-byte block;
//   neon.h  ARM with NEON (AArch64, or 32-bit ARM built with NEON, little
//           endian): the same step, its mask folded with pairwise adds;
//           all three run the searches of blocks.h, written once over a
//           CPU's block;
//   i386.h  any other CPU, the 386 in particular, a byte at a time: on x86
//           a set of one byte is looked for with the string instructions
//           (SCASB), which go through the bytes without a loop of their
//           own; larger sets, and other CPUs, take plain byte loops.
// DIRWEAVE_NO_SIMD picks the last one on any CPU.
//
// Each of them, and all the code built over it (the reader, the writer,
// the layout, the tokenizer), lives in an inline namespace named after it
// (dirweave::with_sse2, ...), which the header defines as
// DIRWEAVE_CLASSIFIER_NS: two builds of that code, one for a CPU with
// AVX2 and one for any x86-64, can then be linked into one program, and
// the program picks one of them when it starts (run/conversion_choice.h).
// The x86-64 program is built for SSE2; the AVX2 build of its conversion
// is compiled with -mavx2 beside it (CMakeLists.txt).
//
// This folder includes nothing of the rest of the program.
#ifndef DIRWEAVE_CLASSIFY_CLASSIFY_H_
#define DIRWEAVE_CLASSIFY_CLASSIFY_H_

#include <cstddef>

// For the routines of the rules on the innermost path: always inlined,
// even where the compiler optimises for size (the DOS program, which
// spends a tenth less on each byte so and has room for the code).
#define DIRWEAVE_HOT DIRWEAVE_ALWAYS_INLINE

#if !defined(DIRWEAVE_NO_SIMD) && defined(__AVX2__)
#include "classify/avx2.h"
#elif !defined(DIRWEAVE_NO_SIMD) && (defined(__SSE2__) || defined(_M_X64) || \
                                   (defined(_M_IX86_FP) && _M_IX86_FP >= 2))
#include "classify/sse2.h"
#elif !defined(DIRWEAVE_NO_SIMD) && defined(__ARM_NEON) && \
    !defined(__ARM_BIG_ENDIAN)
#include "classify/neon.h"
#else
#include "classify/i386.h"
#endif

#include "classify/byte_set.h"

// Each gives, in namespace dirweave::classify (within its own inline
// namespace):
//
//   constexpr char kName[];
//     The classifier's name: "avx2", "sse2", "neon" or "i386".
//
//   constexpr std::size_t kOverread;
//     Bytes after the end of a run that the routines may read (and, for
//     copy(), write); their values do not matter.
//
//   const char* first_in(const char* p, const char* end, const ByteSet& s);
//     The first byte in [p, end) that is in s, or end.
//
//   const char* first_not_in(const char* p, const char* end,
//                            const ByteSet& s);
//     The first byte in [p, end) that is not in s, or end.
//
//   const char* last_in(const char* p, const char* end, const ByteSet& s);
//   const char* last_not_in(const char* p, const char* end,
//                           const ByteSet& s);
//     The last byte in [p, end) that is (is not) in s, or null if there is
//     none.  Nothing before p is read.
//
//   const char* first_followed_by(const char* p, const char* end,
//                                 const ByteSet& a, const ByteSet& b,
//                                 const ByteSet& alone);
//     The first byte in [p, end) that is in `alone`, or that is in a and
//     is followed, before end, by a byte in b; or end.
//
//   void copy(char* to, const char* from, std::size_t size);
//     Copies the `size` bytes at `from` to `to`; may also copy up to
//     kOverread bytes after them.  The two runs do not overlap.
//
//   void fill(char* to, char c, std::size_t size);
//     Writes `size` times the byte c at `to`; may also write up to
//     kOverread bytes after them.
//
//   void move_down(char* to, const char* from, std::size_t size);
//     Copies the `size` bytes at `from` to `to`, which lies before `from`;
//     the runs may overlap.  Writes nothing after to + size.
//
//   char* remove(char* p, char* end, const ByteSet& drop,
//                const ByteSet& stop, char*& kept);
//     Removes every byte in `drop` from [p, end) up to the first byte in
//     `stop`, moving the bytes after each one down; sets `kept` to the end
//     of the bytes left, and returns the `stop` byte, or end if there is
//     none.  Nothing at or after the byte returned changes; the bytes from
//     `kept` to it may.  REQUIRES: the byte at end is in `stop`; no byte
//     is in both sets.
//
// REQUIRES (all but move_down): kOverread bytes after `end` (or after
// from + size, and to + size for copy and fill) may be read, and written
// by copy() and fill().

#endif  // DIRWEAVE_CLASSIFY_CLASSIFY_H_
