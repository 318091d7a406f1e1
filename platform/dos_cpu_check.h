// The processor check of the DOS programs' start-up, as the text of an
// assembler macro, so that the test helper runs the very same code with
// the FLAGS register's behaviour of each processor simulated.
//
// The programs are 386 code.  Before any of it runs, the check tells an
// 8086 or 80186 (bits 12-15 of FLAGS cannot be cleared: they always read
// as ones) and an 80286 in real mode (they cannot be set: they always read
// as zeros) from a 386 or later (bits 12-14 take what is written).  It is
// assembled for the 8086 (".arch i8086" refuses anything newer and makes
// a far conditional jump of 8086 jumps, and ".code16" adds no operand- or
// address-size prefix), so it runs as meant on every one of them.
//
//   dos_cpu_check ROUNDTRIP, NOT_386
//
// ROUNDTRIP is a macro that writes AX to FLAGS and reads FLAGS back into
// AX (dos_flags_roundtrip does it for real).  On an 8086, 80186 or 80286
// the check jumps to NOT_386; on a 386 or later it goes on with FLAGS as
// they were.  It changes AX and CX.
#ifndef DIRWEAVE_PLATFORM_DOS_CPU_CHECK_H_
#define DIRWEAVE_PLATFORM_DOS_CPU_CHECK_H_

#define DIRWEAVE_DOS_CPU_CHECK_MACROS \
  "  .macro dos_flags_roundtrip\n" \
  "  pushw %ax\n" \
  "  popfw\n" \
  "  pushfw\n" \
  "  popw %ax\n" \
  "  .endm\n" \
  "  .macro dos_cpu_check roundtrip, not_386\n" \
  "  pushfw\n" \
  "  popw %ax\n" \
  "  movw %ax, %cx\n" \
  "  andw $0x0FFF, %ax\n" \
  "  \\roundtrip\n" \
  "  andw $0xF000, %ax\n" \
  "  cmpw $0xF000, %ax\n" \
  "  je \\not_386\n" \
  "  movw %cx, %ax\n" \
  "  orw $0xF000, %ax\n" \
  "  \\roundtrip\n" \
  "  testw $0xF000, %ax\n" \
  "  jz \\not_386\n" \
  "  pushw %cx\n" \
  "  popfw\n" \
  "  .endm\n"

#endif  // DIRWEAVE_PLATFORM_DOS_CPU_CHECK_H_
