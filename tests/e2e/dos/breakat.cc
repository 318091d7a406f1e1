// BREAKAT KIND FUNCTION COUNT PROGRAM [ARGUMENTS]: runs PROGRAM (a full
// name, extension and all) with ARGUMENTS as DOS runs it when, at its
// COUNT-th call of the INT 21h function FUNCTION (AH, in hex), the user
// presses Ctrl-C or Ctrl-Break or a disk fails, and exits with PROGRAM's
// exit status.
// DOSBox neither looks for Ctrl-C in a program's calls nor has disks that
// fail, so the end-to-end tests of the DOS program's Ctrl-C and
// critical-error handlers run it through this.
//
// KIND is
//   C  Ctrl-C, with BREAK OFF: DOS acts on it in the first console call
//      from then on (functions 01h to 0Ch, and reads and writes of the
//      standard handles 0 to 2), by calling INT 23h with the registers of
//      that call; should INT 23h return, the call goes on;
//   B  the same with BREAK ON, which PROGRAM may turn off: DOS acts on it
//      in the first call while BREAK is ON, or in a console call;
//   E  a critical error in that call, whatever the function: DOS calls
//      INT 24h as for a disk that failed to be written (Abort, Retry, Fail
//      and Ignore allowed), and does what it answers: fails the call
//      (error 83), makes it, takes it as made, or ends PROGRAM;
//   F  the same where DOS allows no Fail (AH bit 3 clear: Abort, Retry
//      and Ignore), so that an answer of Fail ends PROGRAM, as DOS ends
//      it (exit status 0, the code of an Abort);
//   K  Ctrl-Break pressed during that call: INT 1Bh, as the BIOS calls it
//      (DOSBox 0.74 never does: it drops Ctrl+Pause);
//   N  the same as the BIOS leaves it in the keyboard buffer: the empty
//      key 0000h (INT 16h, AH=05h), which DOS's own INT 1Bh handler may
//      clear;
//   T  Ctrl-C typed during that call: the key 2E03h in the keyboard
//      buffer, which DOS acts on in none of PROGRAM's file calls (DOSBox
//      in none of its calls).
//
// BREAKAT watches the calls by taking the INT 21h vector for the time
// PROGRAM runs.  If BREAKAT itself fails, it says why on standard output
// and exits with 255.
#include <cstddef>
#include <cstdint>

#include "platform/dos.h"
#include "tests/e2e/dos/exec.h"

extern "C" {
// The call watched, how many more calls of it to the one that fails,
// and what befalls it ('C', 'B' or 'E').
unsigned char breakat_function;
std::uint16_t breakat_count;
char breakat_kind;
// Set once Ctrl-C is pressed, until DOS acts on it.
unsigned char breakat_pending;
// The INT 21h vector before BREAKAT's, as offset and segment.
std::uint32_t breakat_dos;
void breakat_hook();
}

// The INT 21h handler while PROGRAM runs.  It runs in BREAKAT's segment,
// whatever the caller's; each call goes on to DOS with the caller's
// registers and flags.
asm(R"(
  .text
  .code16
breakat_hook:
  pushfw
  cmpb %cs:breakat_function, %ah
  jne 1f
  cmpw $0, %cs:breakat_count
  je 1f
  decw %cs:breakat_count
  jnz 1f
  cmpb $'E', %cs:breakat_kind
  je 5f
  cmpb $'F', %cs:breakat_kind
  je 5f
  cmpb $'K', %cs:breakat_kind
  je 9f
  cmpb $'N', %cs:breakat_kind
  je 9f
  cmpb $'T', %cs:breakat_kind
  je 9f
  movb $1, %cs:breakat_pending
1:
  cmpb $0, %cs:breakat_pending
  je 3f
  # DOS looks for Ctrl-C in every call with BREAK ON (AX=3300h asks), and
  # in console calls always.
  pushw %ax
  pushw %dx
  movw $0x3300, %ax
  pushfw
  lcallw *%cs:breakat_dos
  testb %dl, %dl
  popw %dx
  popw %ax
  jnz 2f
  cmpb $0x0C, %ah
  jbe 2f
  cmpb $0x3F, %ah
  jb 3f
  cmpb $0x40, %ah
  ja 3f
  cmpw $2, %bx
  ja 3f
2:
  movb $0, %cs:breakat_pending
  popfw
  int $0x23
  jmp 4f
3:
  popfw
4:
  ljmpw *%cs:breakat_dos

  # The critical error: INT 24h with AH = 3Fh (a write in the data area,
  # Abort, Retry, Fail and Ignore allowed), AL = 0 (drive A:), DI = 0Ah
  # (write fault), BP:SI = 0 (no device header).
5:
  popfw
  pushw %ax
  pushw %di
  pushw %bp
  pushw %si
  movw $0x3F00, %ax
  cmpb $'F', %cs:breakat_kind
  jne 13f
  movb $0x37, %ah
13:
  movw $0x0A, %di
  xorw %bp, %bp
  xorw %si, %si
  int $0x24
  popw %si
  popw %bp
  popw %di
  cmpb $'F', %cs:breakat_kind
  jne 14f
  cmpb $3, %al
  je 15f
14:
  cmpb $1, %al
  je 6f
  cmpb $0, %al
  je 7f
  cmpb $3, %al
  je 8f
  # Abort: the program ends.
15:
  popw %ax
  movw $0x4C00, %ax
  jmp 4b
  # Retry: the call is made.
6:
  popw %ax
  jmp 4b
  # Ignore: the call is taken as made (a write of all it was given).
7:
  popw %ax
  movw %cx, %ax
  sti
  clc
  lretw $2
  # Fail: the call fails.
8:
  popw %ax
  movw $0x53, %ax
  sti
  stc
  lretw $2

  # INT 1Bh, or the key in the keyboard buffer; then the call goes on to
  # DOS.
9:
  pushw %ax
  pushw %cx
  cmpb $'K', %cs:breakat_kind
  jne 10f
  int $0x1B
  jmp 11f
10:
  movw $0x0500, %ax
  xorw %cx, %cx
  cmpb $'N', %cs:breakat_kind
  je 12f
  movw $0x2E03, %cx
12:
  int $0x16
11:
  popw %cx
  popw %ax
  jmp 3b
  .code16gcc
)");

namespace {

namespace dos = dirweave::dos;
using dirweave::dos_test::fail;
using dirweave::dos_test::take_word;

char kind[128];
char function[128];
char count[128];
char program[128];

// The value of `digits` in `base`, or -1 if it holds anything else.
long value_of(const char* digits, unsigned base) {
  long value = 0;
  if (*digits == '\0') {
    return -1;
  }
  for (; *digits != '\0'; ++digits) {
    const char c = static_cast<char>(*digits | 0x20);
    const unsigned digit =
        c >= '0' && c <= '9' ? static_cast<unsigned>(c - '0')
        : c >= 'a' && c <= 'f' ? static_cast<unsigned>(c - 'a' + 10)
                               : base;
    if (digit >= base) {
      return -1;
    }
    value = value * base + digit;
  }
  return value;
}

// Sets the INT 21h vector to `offset`:`segment` (AX=2521h, DS:DX).
void set_dos_vector(std::uint32_t offset, std::uint32_t segment) {
  asm volatile(
      "pushw %%ds\n\t"
      "movw %w2, %%ds\n\t"
      "int $0x21\n\t"
      "popw %%ds"
      :
      : "a"(0x2521u), "d"(offset), "c"(segment)
      : "memory", "cc");
}

}  // namespace

int main(int, char**) {
  std::size_t at = take_word(0, kind);
  at = take_word(at, function);
  at = take_word(at, count);
  at = take_word(at, program);
  const long function_value = value_of(function, 16);
  const long count_value = value_of(count, 10);
  const char k = static_cast<char>(kind[0] & ~0x20);
  if ((k != 'C' && k != 'B' && k != 'E' && k != 'F' && k != 'K' &&
       k != 'N' && k != 'T') ||
      kind[1] != '\0' ||
      function_value < 0 || function_value > 0xFF || count_value < 1 ||
      count_value > 0xFFFF || program[0] == '\0') {
    fail("usage: BREAKAT C|B|E|F|K|N|T FUNCTION COUNT PROGRAM [ARGUMENTS]\r\n");
  }
  dirweave::dos_test::release_memory();

  breakat_kind = k;
  breakat_function = static_cast<unsigned char>(function_value);
  breakat_count = static_cast<std::uint16_t>(count_value);
  dos::set_break_checking(k == 'B');

  // The vector of INT 21h (AX=3521h: ES:BX).
  std::uint32_t segment = 0x3521u;
  std::uint32_t offset = 0;
  asm volatile(
      "pushw %%es\n\t"
      "int $0x21\n\t"
      "movw %%es, %%ax\n\t"
      "popw %%es"
      : "+a"(segment), "=b"(offset)
      :
      : "memory", "cc");
  segment &= 0xFFFFu;
  offset &= 0xFFFFu;
  breakat_dos = segment << 16 | offset;
  dos::set_vector(0x21, breakat_hook);
  dirweave::dos_test::execute(program, at);
  // Nothing is acted on in BREAKAT's own calls.
  breakat_pending = 0;
  breakat_count = 0;
  set_dos_vector(offset, segment);
  dos::set_break_checking(false);
  return dirweave::dos_test::child_status();
}
