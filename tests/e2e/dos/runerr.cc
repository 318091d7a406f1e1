// RUNERR FILE PROGRAM [ARGUMENTS]: runs PROGRAM (a full name, extension
// and all) with ARGUMENTS, its standard error going to FILE, which is
// created or emptied, and exits with PROGRAM's exit status.  The DOS
// shell redirects standard output only; the end-to-end tests run the
// converter through this to capture its standard error as well.
//
// If RUNERR itself fails, it says why on standard output and exits with
// 255.
#include <cstddef>
#include <cstdint>

#include "platform/dos.h"

namespace {

namespace dos = dirweave::dos;

// The child's command tail: its length, its bytes and a carriage return.
unsigned char child_tail[128];
char error_file[128];
char program[128];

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
ExecBlock exec_block;

// ESP across EXEC, which keeps no register but CS:IP.
std::uint32_t saved_stack;

bool is_blank(unsigned char c) { return c == ' ' || c == '\t'; }

[[noreturn]] void fail(const char* why) {
  std::uint32_t size = 0;
  while (why[size] != '\0') {
    ++size;
  }
  dos::write(dos::kStdout, why, size);
  dos::exit(255);
}

// Copies the next word of the command tail, from `at`, into `word`; returns
// where it stopped.
std::size_t take_word(std::size_t at, std::size_t length, char (&word)[128]) {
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

// Runs `program` (AX=4B00h).  Returns false if it could not be started.
bool execute() {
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
  return !failed;
}

}  // namespace

int main(int, char**) {
  std::size_t length = dos::dos_psp[0x80];
  if (length > 127) {
    length = 127;
  }
  std::size_t at = take_word(0, length, error_file);
  at = take_word(at, length, program);
  if (error_file[0] == '\0' || program[0] == '\0') {
    fail("usage: RUNERR FILE PROGRAM [ARGUMENTS]\r\n");
  }
  std::size_t size = 0;
  for (; at < length && dos::dos_psp[0x81 + at] != '\r'; ++at) {
    child_tail[1 + size++] = dos::dos_psp[0x81 + at];
  }
  child_tail[0] = static_cast<unsigned char>(size);
  child_tail[1 + size] = '\r';

  // Keep only the 64 KB segment (ES is the PSP's at the start), so that
  // the program has memory to run in.
  dos::Registers shrink;
  shrink.ax = 0x4A00u;
  shrink.bx = 0x1000u;
  if (!dos::call(shrink)) {
    fail("RUNERR: cannot release memory\r\n");
  }

  const long file = dos::create(error_file);
  if (file < 0 ||
      !dos::duplicate_onto(static_cast<std::uint32_t>(file), dos::kStderr)) {
    fail("RUNERR: cannot create the file for standard error\r\n");
  }
  dos::close(static_cast<std::uint32_t>(file));

  const std::uint16_t segment = dos::own_segment();
  exec_block.environment = 0;
  exec_block.tail_offset = static_cast<std::uint16_t>(dos::offset(child_tail));
  exec_block.tail_segment = segment;
  exec_block.fcb1_offset = 0x5C;
  exec_block.fcb1_segment = segment;
  exec_block.fcb2_offset = 0x6C;
  exec_block.fcb2_segment = segment;
  if (!execute()) {
    fail("RUNERR: cannot run the program\r\n");
  }
  // The child's exit status (AH=4Dh): its code in AL.
  dos::Registers status;
  status.ax = 0x4D00u;
  dos::call(status);
  return static_cast<int>(status.ax & 0xFFu);
}
