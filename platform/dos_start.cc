// Start-up and run-time support of the DOS programs (the converter and its
// test helper), which have no C library: the entry point, the arguments
// taken from the command tail and the environment, the exit status, and
// the few routines the compiler's code may call.
#include <cstddef>
#include <cstdint>

#include "platform/dos.h"
#include "platform/dos_cpu_check.h"

// Called with the arguments; its result is the exit status.
extern "C" int program_main(int argc, char** argv) __asm__("main");
extern "C" [[noreturn]] void dos_start();

// DOS enters at offset 0x100 with CS = DS = ES = SS = the PSP's segment
// and SP at the top of the segment.  First the processor is checked, in
// 8086 code: on an 8086, 80186 or 80286 the program says it needs a 386,
// on standard error, and ends with exit status 1.  The compiler's 16-bit
// code addresses memory with the 32-bit registers, so then the high half
// of ESP is cleared; the uninitialised data is cleared too (DOS leaves
// memory as it was).
asm(DIRWEAVE_DOS_CPU_CHECK_MACROS R"(
  .section .text.start, "ax"
  .code16
  .arch i8086
  .globl _start
_start:
  dos_cpu_check dos_flags_roundtrip, dos_not_386
  jmp dos_cpu_checked
  .globl dos_not_386
dos_not_386:
  # The message to standard error (AH=40h), then exit status 1 (AH=4Ch).
  movw $0x4000, %ax
  movw $2, %bx
  movw $dos_not_386_end - dos_not_386_message, %cx
  movw $dos_not_386_message, %dx
  int $0x21
  movw $0x4C01, %ax
  int $0x21
dos_cpu_checked:
  # 386 code from here on, as the compiler makes it.
  .arch generic32
  .code16gcc
  cld
  movzwl %sp, %esp
  xorl %ebp, %ebp
  movl $__bss_start, %edi
  movl $__bss_end, %ecx
  subl %edi, %ecx
  xorb %al, %al
  rep stosb %al, %es:(%edi)
  calll dos_start
  .section .rodata
dos_not_386_message:
  .ascii "DIRWEAVE needs a 386 or later.\r\n"
dos_not_386_end:
  .text
)");

namespace {

using dirweave::dos::dos_psp;

// The command tail holds at most 127 bytes, so at most 64 arguments.
constexpr std::size_t kMaxArgs = 64;
char arg_text[128 + 1];
char* args[kMaxArgs + 2];
char program_path[128];

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The program's own path, which DOS 3 and later put after the environment:
// its strings, an empty one, a count word, then the path.  Empty if there
// is none.
void find_program_path() {
  const auto env = static_cast<std::uint16_t>(dos_psp[0x2C] |
                                              dos_psp[0x2D] << 8);
  program_path[0] = '\0';
  if (env == 0) {
    return;
  }
  // Past the strings, each ended by a NUL, and the NUL after the last.
  constexpr std::uint32_t kLimit = 0x8000;
  std::uint32_t at = 0;
  while (at < kLimit && dirweave::dos::far_byte(env, at) != 0) {
    while (at < kLimit && dirweave::dos::far_byte(env, at) != 0) {
      ++at;
    }
    ++at;
  }
  if (at >= kLimit) {
    return;
  }
  ++at;
  const unsigned count = dirweave::dos::far_byte(env, at) |
                         dirweave::dos::far_byte(env, at + 1) << 8;
  if (count == 0) {
    return;
  }
  at += 2;
  std::size_t size = 0;
  for (; size + 1 < sizeof program_path; ++size) {
    const char c = static_cast<char>(dirweave::dos::far_byte(env, at + size));
    if (c == '\0') {
      break;
    }
    program_path[size] = c;
  }
  program_path[size] = '\0';
}

// Splits the command tail into arguments: blanks (spaces and tabs)
// separate them, and double quotes group blanks into one (the quotes
// themselves are dropped; "" is an empty argument).  Returns the count,
// argument zero (the program's path) included.
int split_command_tail() {
  std::size_t length = dos_psp[0x80];
  if (length > 127) {
    length = 127;
  }
  int count = 0;
  args[count++] = program_path;
  std::size_t in = 0;
  std::size_t out = 0;
  for (;;) {
    while (in < length && is_blank(static_cast<char>(dos_psp[0x81 + in]))) {
      ++in;
    }
    if (in >= length || dos_psp[0x81 + in] == '\r' ||
        count == static_cast<int>(kMaxArgs) + 1) {
      break;
    }
    args[count++] = arg_text + out;
    bool quoted = false;
    for (; in < length; ++in) {
      const char c = static_cast<char>(dos_psp[0x81 + in]);
      if (c == '\r' || (!quoted && is_blank(c))) {
        break;
      }
      if (c == '"') {
        quoted = !quoted;
      } else {
        arg_text[out++] = c;
      }
    }
    arg_text[out++] = '\0';
  }
  args[count] = nullptr;
  return count;
}

}  // namespace

extern "C" [[noreturn]] void dos_start() {
  find_program_path();
  const int argc = split_command_tail();
  dirweave::dos::exit(program_main(argc, args));
}
