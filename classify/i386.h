// Byte classifiers for CPUs without SSE2, the 386 in particular, where a
// byte at a time is the natural step: on x86 each routine is one string
// instruction (SCASB, MOVSB), which goes through the bytes without a loop
// of its own; on other CPUs (and on x86-64 built without SSE2 code) a plain
// byte loop.  See classify.h for the contract.
#ifndef DIRWEAVE_CLASSIFY_I386_H_
#define DIRWEAVE_CLASSIFY_I386_H_

#include <cstddef>

#if defined(__i386__) && defined(__GNUC__)
#define DIRWEAVE_CLASSIFY_STRING_INSTRUCTIONS 1
#endif

namespace dirweave {
namespace classify {

// Nothing is read or written outside the bytes asked for.
constexpr std::size_t kOverread = 0;

#ifdef DIRWEAVE_CLASSIFY_STRING_INSTRUCTIONS

// (The memory operands are spelt out, so that 16-bit code addresses them
// through the 32-bit registers too.  The direction flag is clear, as the
// calling convention has it.)

DIRWEAVE_ALWAYS_INLINE const char* find(const char* p, const char* end,
                                        char c) {
  std::size_t count = static_cast<std::size_t>(end - p);
  if (count == 0) {
    return end;
  }
  bool found;
  asm("repne scasb %%es:(%[at])"
      : [at] "+D"(p), "+c"(count), "=@ccz"(found)
      : "a"(c)
      : "memory");
  return found ? p - 1 : end;
}

DIRWEAVE_ALWAYS_INLINE const char* skip(const char* p, const char* end,
                                        char c) {
  std::size_t count = static_cast<std::size_t>(end - p);
  if (count == 0) {
    return end;
  }
  bool same;
  asm("repe scasb %%es:(%[at])"
      : [at] "+D"(p), "+c"(count), "=@ccz"(same)
      : "a"(c)
      : "memory");
  return same ? end : p - 1;
}

DIRWEAVE_ALWAYS_INLINE const char* skip_either(const char* p, const char* end,
                                               char a, char b) {
  for (;;) {
    p = skip(p, end, a);
    if (p == end || *p != b) {
      return p;
    }
    p = skip(p, end, b);
    if (p == end || *p != a) {
      return p;
    }
  }
}

DIRWEAVE_ALWAYS_INLINE const char* find_pair_or(const char* p, const char* end,
                                                char c, char next_a,
                                                char next_b, char lone) {
  // The lone byte first: the pairs are looked for only before it.
  const char* const stop = find(p, end, lone);
  const char* const last =
      stop == end ? end - 1 : stop;  // a pair starts before it
  while (p < last) {
    p = find(p, last, c);
    if (p == last) {
      break;
    }
    if (p[1] == next_a || p[1] == next_b) {
      return p;
    }
    ++p;
  }
  return stop;
}

DIRWEAVE_ALWAYS_INLINE const char* find_last(const char* p, const char* end,
                                             char c) {
  std::size_t count = static_cast<std::size_t>(end - p);
  if (count == 0) {
    return nullptr;
  }
  const char* at = end - 1;
  bool found;
  // Backwards, from the last byte.
  asm("std\n\trepne scasb %%es:(%[at])\n\tcld"
      : [at] "+D"(at), "+c"(count), "=@ccz"(found)
      : "a"(c)
      : "memory");
  return found ? at + 1 : nullptr;
}

DIRWEAVE_ALWAYS_INLINE void copy(char* to, const char* from, std::size_t size) {
  asm volatile("rep movsb (%%esi), %%es:(%%edi)"
               : "+D"(to), "+S"(from), "+c"(size)
               :
               : "memory");
}

DIRWEAVE_ALWAYS_INLINE void move_down(char* to, const char* from,
                                      std::size_t size) {
  // A forward copy is right for runs that overlap when `to` comes first.
  copy(to, from, size);
}

DIRWEAVE_ALWAYS_INLINE char* remove(char* p, char* end, char drop, char stop,
                                    char*& kept) {
  // The stop first: the bytes to drop are looked for only before it.
  char* const last = const_cast<char*>(find(p, end, stop));
  char* to = const_cast<char*>(find(p, last, drop));
  const char* from = to;
  while (from != last) {
    ++from;  // past a byte dropped
    const char* const next = find(from, last, drop);
    const auto size = static_cast<std::size_t>(next - from);
    copy(to, from, size);  // forward: right for runs that overlap so
    to += size;
    from = next;
  }
  kept = to;
  return last;
}

#else

DIRWEAVE_ALWAYS_INLINE const char* find(const char* p, const char* end,
                                        char c) {
  while (p != end && *p != c) {
    ++p;
  }
  return p;
}

DIRWEAVE_ALWAYS_INLINE const char* skip(const char* p, const char* end,
                                        char c) {
  while (p != end && *p == c) {
    ++p;
  }
  return p;
}

DIRWEAVE_ALWAYS_INLINE const char* skip_either(const char* p, const char* end,
                                               char a, char b) {
  while (p != end && (*p == a || *p == b)) {
    ++p;
  }
  return p;
}

DIRWEAVE_ALWAYS_INLINE const char* find_pair_or(const char* p, const char* end,
                                                char c, char next_a,
                                                char next_b, char lone) {
  for (; p != end; ++p) {
    if (*p == lone ||
        (*p == c && p + 1 != end && (p[1] == next_a || p[1] == next_b))) {
      return p;
    }
  }
  return end;
}

DIRWEAVE_ALWAYS_INLINE const char* find_last(const char* p, const char* end,
                                             char c) {
  while (end != p) {
    if (*--end == c) {
      return end;
    }
  }
  return nullptr;
}

DIRWEAVE_ALWAYS_INLINE void copy(char* to, const char* from, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    to[i] = from[i];
  }
}

DIRWEAVE_ALWAYS_INLINE void move_down(char* to, const char* from,
                                      std::size_t size) {
  copy(to, from, size);
}

DIRWEAVE_ALWAYS_INLINE char* remove(char* p, char* end, char drop, char stop,
                                    char*& kept) {
  (void)end;  // the stop there ends the loop
  char* to = p;
  for (; *p != stop; ++p) {
    if (*p != drop) {
      *to++ = *p;
    }
  }
  kept = to;
  return p;
}

#endif

}  // namespace classify
}  // namespace dirweave

#endif  // DIRWEAVE_CLASSIFY_I386_H_
