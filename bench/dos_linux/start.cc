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
