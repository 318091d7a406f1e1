// CPUCHECK [FAIL]: runs the start-up's processor check (dos_cpu_check of
// platform/dos_cpu_check.h, the very macro DIRWEAVE.EXE starts with) once
// for each kind of processor, with what that processor does to bits 12-15
// of FLAGS simulated, and prints what the check decided for each.  DOSBox
// runs a 386 or later only, so this is how the check's answer on an 8086,
// 80186 and 80286 is tested; its answer on the processor it runs on is
// tested by every program that starts at all.
//
// With FAIL it ends the way the start-up does on a processor older than
// the 386: it jumps to the start-up's own code for that, which says so on
// standard error and exits with status 1.
#include <cstdint>

#include "platform/dos.h"
#include "platform/dos_cpu_check.h"

// The simulated processor: FLAGS as the check finds them, and what the
// processor does to a value written to FLAGS: the bits it keeps, and the
// bits it sets whatever was written.  After a check that finds a 386, the
// FLAGS it left.
extern "C" {
std::uint16_t cpu_starts;
std::uint16_t cpu_keeps;
std::uint16_t cpu_forces;
std::uint16_t cpu_flags_after;
// Returns 1 if the check finds a 386 or later, 0 if it jumps to its
// NOT_386 label.
std::uint32_t check_finds_386();
}

// The check runs with FLAGS set to cpu_starts (the real FLAGS are put
// back after it); only its writes to FLAGS go through the simulation.
asm(DIRWEAVE_DOS_CPU_CHECK_MACROS R"(
  .macro simulated_roundtrip
  callw simulated_flags
  .endm
  .text
  .code16
  .arch i8086
simulated_flags:
  andw cpu_keeps, %ax
  orw cpu_forces, %ax
  retw
simulated_check:
  pushfw
  movw cpu_starts, %ax
  pushw %ax
  popfw
  dos_cpu_check simulated_roundtrip, simulated_not_386
  pushfw
  popw cpu_flags_after
  popfw
  movw $1, %ax
  retw
simulated_not_386:
  popfw
  movw $0, %ax
  retw
  .arch generic32
  .code16gcc
  .globl check_finds_386
check_finds_386:
  xorl %eax, %eax
  callw simulated_check
  retl
)");

namespace {

namespace dos = dirweave::dos;

struct Processor {
  const char* name;
  std::uint16_t starts;
  std::uint16_t keeps;
  std::uint16_t forces;
};

// Bits 12-15 of FLAGS in real mode: the 8086 and 80186 have them always
// set, the 80286 always clear; the 386 and later keep bits 12-14 (IOPL
// and NT) as written and bit 15 clear, and may start with IOPL 3 (as
// under DOSBox, or with a memory manager).  The last line is no
// processor: the check must not depend on bit 15.
constexpr Processor kProcessors[] = {
    {"8086 and 80186", 0xF202, 0xFFFF, 0xF000},
    {"80286", 0x0202, 0x0FFF, 0x0000},
    {"386 and later", 0x0202, 0x7FFF, 0x0000},
    {"386 and later, IOPL 3", 0x3202, 0x7FFF, 0x0000},
    {"386 and later, direction flag set", 0x0602, 0x7FFF, 0x0000},
    {"bits 12-15 as written", 0x0202, 0xFFFF, 0x0000},
};

void say(const char* text) {
  std::uint32_t size = 0;
  while (text[size] != '\0') {
    ++size;
  }
  dos::write(dos::kStdout, text, size);
}

}  // namespace

extern "C" [[noreturn]] void dos_not_386();

int main(int argc, char** argv) {
  if (argc == 2 && argv[1][0] == 'F') {
    dos_not_386();
  }
  for (const Processor& processor : kProcessors) {
    cpu_starts = processor.starts;
    cpu_keeps = processor.keeps;
    cpu_forces = processor.forces;
    say(processor.name);
    if (check_finds_386() == 0) {
      say(": needs a 386\r\n");
    } else if (cpu_flags_after == processor.starts) {
      say(": runs, FLAGS as they were\r\n");
    } else {
      say(": runs, FLAGS changed\r\n");
    }
  }
  return 0;
}
