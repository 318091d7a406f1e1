// The routines GCC may call for copies, moves and fills of memory, and for
// the 64-bit bit scans, in a program with no C library: the DOS program,
// its test helpers, and the benchmark's Linux build of the DOS program.
#include <cstddef>
#include <cstdint>

#include "platform/dos.h"

extern "C" void* memcpy(void* to, const void* from, std::size_t size) {
  void* d = to;
  const void* s = from;
  asm volatile("rep movsb (%%esi), %%es:(%%edi)"
               : "+D"(d), "+S"(s), "+c"(size)
               :
               : "memory");
  return to;
}

extern "C" void* memmove(void* to, const void* from, std::size_t size) {
  if (to <= from || static_cast<const char*>(from) + size <= to) {
    return memcpy(to, from, size);
  }
  // Backwards, from the last byte.
  void* d = static_cast<char*>(to) + size - 1;
  const void* s = static_cast<const char*>(from) + size - 1;
  asm volatile("std\n\trep movsb (%%esi), %%es:(%%edi)\n\tcld"
               : "+D"(d), "+S"(s), "+c"(size)
               :
               : "memory");
  return to;
}

extern "C" void* memset(void* to, int c, std::size_t size) {
  void* d = to;
  asm volatile("rep stosb %%al, %%es:(%%edi)"
               : "+D"(d), "+c"(size)
               : "a"(c)
               : "memory");
  return to;
}

extern "C" int __ctzdi2(std::uint64_t bits) {
  const auto low = static_cast<std::uint32_t>(bits);
  return low != 0 ? __builtin_ctz(low)
                  : 32 + __builtin_ctz(static_cast<std::uint32_t>(bits >> 32));
}

extern "C" int __clzdi2(std::uint64_t bits) {
  const auto high = static_cast<std::uint32_t>(bits >> 32);
  return high != 0 ? __builtin_clz(high)
                   : 32 + __builtin_clz(static_cast<std::uint32_t>(bits));
}

// A pure virtual function is never called; the vtables name this.
extern "C" void __cxa_pure_virtual() { dirweave::dos::exit(255); }
