// What the DOS test helpers (RUNERR, BREAKAT) share: the words of their
// own command tail, and running another program with the rest of it.
#ifndef DIRWEAVE_TESTS_E2E_DOS_EXEC_H_
#define DIRWEAVE_TESTS_E2E_DOS_EXEC_H_

#include <cstddef>
#include <cstdint>

#include "platform/dos.h"

namespace dirweave {
namespace dos_test {

namespace dos = dirweave::dos;

inline bool is_blank(unsigned char c) { return c == ' ' || c == '\t'; }

// The command tail's length.
inline std::size_t tail_length() {
  const std::size_t length = dos::dos_psp[0x80];
  return length > 127 ? 127 : length;
}

// Copies the next word of the command tail, from `at`, into `word`; returns
// where it stopped.
inline std::size_t take_word(std::size_t at, char (&word)[128]) {
  const std::size_t length = tail_length();
  while (at < length && is_blank(dos::dos_psp[0x81 + at])) {
    ++at;
  }
  std::size_t size = 0;
  while (at < length && !is_blank(dos::dos_psp[0x81 + at]) &&
         dos::dos_psp[0x81 + at] != '\r' && size + 1 < sizeof word) {
    word[size++] = static_cast<char>(dos::dos_psp[0x81 + at++]);
  }
  word[size] = '\0';
  return at;
}

// Says why on standard output and exits with 255.
[[noreturn]] inline void fail(const char* why) {
  std::uint32_t size = 0;
  while (why[size] != '\0') {
    ++size;
  }
  dos::write(dos::kStdout, why, size);
  dos::exit(255);
}

// The child's command tail, the rest of ours from `at`: its length, its
// bytes and a carriage return.
inline unsigned char child_tail[128];

// The EXEC parameter block: the environment (0: a copy of ours), then the
// command tail and the two FCBs as offset:segment pairs.
struct [[gnu::packed]] ExecBlock {
  std::uint16_t environment;
  std::uint16_t tail_offset;
  std::uint16_t tail_segment;
  std::uint16_t fcb1_offset;
  std::uint16_t fcb1_segment;
  std::uint16_t fcb2_offset;
  std::uint16_t fcb2_segment;
};
inline ExecBlock exec_block;

// ESP across EXEC, which keeps no register but CS:IP.
inline std::uint32_t saved_stack;

// Keeps only the program's 64 KB segment (ES is the PSP's at the start),
// so that another program has memory to run in.
inline void release_memory() {
  dos::Registers shrink;
  shrink.ax = 0x4A00u;
  shrink.bx = 0x1000u;
  if (!dos::call(shrink)) {
    fail("cannot release memory\r\n");
  }
}

// Runs `program` (a full name, extension and all; AX=4B00h) with the
// command tail from `at` on.  Exits with 255 if it cannot be started, or
// if it leaves the vector of INT 1Bh (Ctrl-Break) changed: DOS puts back
// only those of INT 22h to 24h when a program ends, so one that took
// INT 1Bh and ended without putting it back leaves the BIOS calling into
// memory that is no longer its own.
inline void execute(const char* program, std::size_t at) {
  const std::uint32_t ctrl_break = dos::vector(0x1B);
  const std::size_t length = tail_length();
  std::size_t size = 0;
  for (; at < length && dos::dos_psp[0x81 + at] != '\r'; ++at) {
    child_tail[1 + size++] = dos::dos_psp[0x81 + at];
  }
  child_tail[0] = static_cast<unsigned char>(size);
  child_tail[1 + size] = '\r';

  const std::uint16_t segment = dos::own_segment();
  exec_block.environment = 0;
  exec_block.tail_offset = static_cast<std::uint16_t>(dos::offset(child_tail));
  exec_block.tail_segment = segment;
  exec_block.fcb1_offset = 0x5C;
  exec_block.fcb1_segment = segment;
  exec_block.fcb2_offset = 0x6C;
  exec_block.fcb2_segment = segment;

  bool failed = false;
  std::uint32_t name = dos::offset(program);
  std::uint32_t block = dos::offset(&exec_block);
  asm volatile(
      "pushl %%ebp\n\t"
      "pushw %%ds\n\t"
      "pushw %%es\n\t"
      "movl %%esp, %%cs:%[saved]\n\t"
      "movw $0x4B00, %%ax\n\t"
      "int $0x21\n\t"
      "cli\n\t"
      "movw %%cs, %%bp\n\t"
      "movw %%bp, %%ss\n\t"
      "movl %%cs:%[saved], %%esp\n\t"
      "sti\n\t"
      "popw %%es\n\t"
      "popw %%ds\n\t"
      "popl %%ebp\n\t"
      "setc %[failed]"
      : [failed] "=qm"(failed), "+d"(name), "+b"(block),
        [saved] "=m"(saved_stack)
      :
      : "eax", "ecx", "esi", "edi", "memory", "cc");
  if (failed) {
    fail("cannot run the program\r\n");
  }
  if (dos::vector(0x1B) != ctrl_break) {
    dos::set_far_vector(0x1B, ctrl_break);
    fail("the program left INT 1Bh changed\r\n");
  }
}

// The exit status of the program execute() ran (AH=4Dh: its code in AL).
inline int child_status() {
  dos::Registers status;
  status.ax = 0x4D00u;
  dos::call(status);
  return static_cast<int>(status.ax & 0xFFu);
}

}  // namespace dos_test
}  // namespace dirweave

#endif  // DIRWEAVE_TESTS_E2E_DOS_EXEC_H_
