// The start-up of the Linux i386 build of the DOS program made by
// bench/dos.sh (see platform/dos.h beside this file): it takes the
// arguments from the stack Linux starts a program with, where the DOS
// start-up (platform/dos_start.cc) splits the command tail, calls the same
// main, and gives the same routines the compiler's code may call, done the
// same way.  Not part of DIRWEAVE.
#include <cstddef>
#include <cstdint>

#include "platform/dos.h"

extern "C" int program_main(int argc, char** argv) __asm__("main");
extern "C" [[noreturn]] void linux_start(int argc, char** argv);

// Linux enters with argc at the top of the stack and the argument pointers
// above it; the uninitialised data is already zero.
asm(R"(
  .text
  .globl _start
_start:
  xorl %ebp, %ebp
  movl (%esp), %eax
  leal 4(%esp), %edx
  andl $-16, %esp
  subl $8, %esp
  pushl %edx
  pushl %eax
  calll linux_start
)");

extern "C" [[noreturn]] void linux_start(int argc, char** argv) {
  dirweave::dos::exit(program_main(argc, argv));
}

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

extern "C" void __cxa_pure_virtual() { dirweave::dos::exit(255); }
