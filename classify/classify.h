// Byte classifiers: the only code that differs from one CPU to another.
// Each routine finds the next byte of interest in a run of bytes, or copies
// bytes; none of them decides anything about the text.  The rest of the
// program is the same plain code everywhere.
//
// Two implementations, chosen when the program is compiled:
//   sse2.h  x86 with SSE2: sixteen bytes a step;
//   i386.h  any other CPU, the 386 in particular: string instructions on
//           x86, plain byte loops elsewhere.
// DIRWEAVE_NO_SIMD picks the second one on any CPU.
//
// This folder includes nothing of the rest of the program.
#ifndef DIRWEAVE_CLASSIFY_CLASSIFY_H_
#define DIRWEAVE_CLASSIFY_CLASSIFY_H_

#include <cstddef>

// The routines are small, and called in the innermost loops: always
// inline, even where the compiler optimises for size.
#if defined(__GNUC__) || defined(__clang__)
#define DIRWEAVE_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define DIRWEAVE_ALWAYS_INLINE inline
#endif

#if !defined(DIRWEAVE_NO_SIMD) && (defined(__SSE2__) || defined(_M_X64) || \
                                   (defined(_M_IX86_FP) && _M_IX86_FP >= 2))
#include "classify/sse2.h"
#else
#include "classify/i386.h"
#endif

// Both give, in namespace dirweave::classify:
//
//   constexpr std::size_t kOverread;
//     Bytes after the end of a run that the routines may read (and, for
//     copy(), write); their values do not matter.
//
//   const char* find(const char* p, const char* end, char c);
//     The first byte in [p, end) that is c, or end.
//
//   const char* skip(const char* p, const char* end, char c);
//     The first byte in [p, end) that is not c, or end.
//
//   const char* skip_either(const char* p, const char* end, char a, char b);
//     The first byte in [p, end) that is neither a nor b, or end.
//
//   const char* find_pair_or(const char* p, const char* end, char c,
//                            char next_a, char next_b, char lone);
//     The first byte in [p, end) that is `lone`, or that is c and is
//     followed (before end) by next_a or next_b; or end.
//
//   const char* find_last(const char* p, const char* end, char c);
//     The last byte in [p, end) that is c, or null if there is none.
//
//   void copy(char* to, const char* from, std::size_t size);
//     Copies the `size` bytes at `from` to `to`; may also copy up to
//     kOverread bytes after them.  The two runs do not overlap.
//
//   void move_down(char* to, const char* from, std::size_t size);
//     Copies the `size` bytes at `from` to `to`, which lies before `from`;
//     the runs may overlap.  Writes nothing after to + size.
//
//   char* remove(char* p, char* end, char drop, char stop, char*& kept);
//     Removes every `drop` byte from [p, end) up to the first `stop` byte,
//     moving the bytes after each one down; sets `kept` to the end of the
//     bytes left, and returns the `stop` byte, or end if there is none.
//     Nothing at or after the byte returned changes; the bytes from `kept`
//     to it may.  REQUIRES: the byte at end is `stop`.
//
// REQUIRES (all but move_down): kOverread bytes after `end` (or after
// from + size, and to + size for copy) may be read, and written by copy().

#endif  // DIRWEAVE_CLASSIFY_CLASSIFY_H_
