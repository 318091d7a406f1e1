// MS-DOS system calls (INT 21h) for the real-mode DOS program and its test
// helper.  Both are tiny-model images: code, data and stack share one 64 KB
// segment with the program segment prefix (PSP) at its start, so a pointer
// is an offset in that segment and DS:DX, DS:SI and ES:DI take it as it is.
// Only the compiler's own headers are used.
#ifndef DIRWEAVE_PLATFORM_DOS_H_
#define DIRWEAVE_PLATFORM_DOS_H_

#include <cstddef>
#include <cstdint>

namespace dirweave {
namespace dos {

// The registers of one call, in and out.  The compiler's code uses the
// 32-bit registers; DOS sees and sets their low 16 bits.
struct Registers {
  std::uint32_t ax = 0;
  std::uint32_t bx = 0;
  std::uint32_t cx = 0;
  std::uint32_t dx = 0;
  std::uint32_t si = 0;
  std::uint32_t di = 0;
};

// Calls INT 21h.  Returns false if DOS set the carry flag (an error, whose
// code is then in ax).
inline bool call(Registers& r) {
  bool carry = false;
  asm volatile("int $0x21"
               : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "+S"(r.si),
                 "+D"(r.di), "=@ccc"(carry)
               :
               : "memory");
  // DOS leaves the high halves alone, but only the low ones are its.
  r.ax &= 0xFFFFu;
  r.bx &= 0xFFFFu;
  r.cx &= 0xFFFFu;
  r.dx &= 0xFFFFu;
  return !carry;
}

// The offset of `p` in the program's segment.
inline std::uint32_t offset(const void* p) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p));
}

// The program's segment (that of the PSP: CS = DS = ES = SS).
inline std::uint16_t own_segment() {
  std::uint16_t segment = 0;
  asm("movw %%ds, %0" : "=r"(segment));
  return segment;
}

// The byte at `segment`:`at`, outside the program's segment.
inline unsigned char far_byte(std::uint16_t segment, std::uint16_t at) {
  unsigned char byte = 0;
  asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%2), %0"
               : "=q"(byte)
               : "r"(static_cast<std::uint32_t>(segment)),
                 "r"(static_cast<std::uint32_t>(at))
               : "memory");
  return byte;
}

// The program segment prefix, at offset 0 of the program's segment (the
// linker script places the symbol there): the environment's segment at
// 0x2C, the command tail's length at 0x80 and its bytes from 0x81.
extern "C" const volatile unsigned char dos_psp[256];

constexpr std::uint32_t kStdout = 1;
constexpr std::uint32_t kStderr = 2;

// Error codes in ax after a failed call.
constexpr std::uint32_t kInvalidHandle = 6;

// The device bit of a handle's information word (see device_info()).
constexpr std::uint32_t kDevice = 0x80;

// Ends the program with `status` (AH=4Ch).
[[noreturn]] inline void exit(int status) {
  Registers r;
  r.ax = 0x4C00u | (static_cast<std::uint32_t>(status) & 0xFFu);
  call(r);
  __builtin_unreachable();
}

// Writes up to `size` bytes (AH=40h).  Returns the count written, or -1.
// REQUIRES: 0 < size <= 0xFFFF (a count of 0 would cut a file there).
inline long write(std::uint32_t handle, const char* data, std::uint32_t size) {
  Registers r;
  r.ax = 0x4000u;
  r.bx = handle;
  r.cx = size;
  r.dx = offset(data);
  return call(r) ? static_cast<long>(r.ax) : -1;
}

// Reads up to `size` bytes (AH=3Fh).  Returns the count read (0 at the
// end), or -1.  REQUIRES: size <= 0xFFFF.
inline long read(std::uint32_t handle, char* buf, std::uint32_t size) {
  Registers r;
  r.ax = 0x3F00u;
  r.bx = handle;
  r.cx = size;
  r.dx = offset(buf);
  return call(r) ? static_cast<long>(r.ax) : -1;
}

// Opens an existing file or device (AH=3Dh) with access `mode` (0 read,
// 1 write, 2 both).  Returns its handle, or -1.
inline long open(const char* path, std::uint32_t mode) {
  Registers r;
  r.ax = 0x3D00u | mode;
  r.dx = offset(path);
  return call(r) ? static_cast<long>(r.ax) : -1;
}

// Creates a file, or empties the one there (AH=3Ch).  Returns its handle,
// or -1.
inline long create(const char* path) {
  Registers r;
  r.ax = 0x3C00u;
  r.cx = 0;  // plain attributes
  r.dx = offset(path);
  return call(r) ? static_cast<long>(r.ax) : -1;
}

// Creates the file `path` with the attributes `attributes` if no file of
// that name is there (AH=5Bh; DOSBox gives attributes only to a file made
// so, not to one made by AH=5Ah).  Returns its handle, -1 if a file of that
// name is there, or -2 after another error.
constexpr std::uint32_t kFileExists = 0x50;
inline long create_new(const char* path, std::uint32_t attributes) {
  Registers r;
  r.ax = 0x5B00u;
  r.cx = attributes;
  r.dx = offset(path);
  if (call(r)) {
    return static_cast<long>(r.ax);
  }
  return r.ax == kFileExists ? -1 : -2;
}

// The BIOS's count of clock ticks since midnight, 18.2 a second (at
// 0040:006Ch).
inline std::uint32_t ticks() {
  return far_byte(0x40, 0x6C) | far_byte(0x40, 0x6D) << 8 |
         static_cast<std::uint32_t>(far_byte(0x40, 0x6E)) << 16;
}

// Deletes the file `path` names (AH=41h).
inline bool remove(const char* path) {
  Registers r;
  r.ax = 0x4100u;
  r.dx = offset(path);
  return call(r);
}

// Gives the file `from` the name `to`, in the same drive (AH=56h).  Fails if
// a file of that name is there.
inline bool rename(const char* from, const char* to) {
  Registers r;
  r.ax = 0x5600u;
  r.dx = offset(from);
  r.di = offset(to);  // ES:DI, and ES is the program's segment
  return call(r);
}

// Moves the file position of `handle` to `to` bytes from the start, or
// (kFromEnd) from the end (AX=4200h, 4202h), and gives the new position.
constexpr std::uint32_t kFromStart = 0;
constexpr std::uint32_t kFromEnd = 2;
inline bool seek(std::uint32_t handle, std::uint32_t to, std::uint32_t from,
                 std::uint32_t& position) {
  Registers r;
  r.ax = 0x4200u | from;
  r.bx = handle;
  r.cx = to >> 16;
  r.dx = to & 0xFFFFu;
  if (!call(r)) {
    return false;
  }
  position = r.dx << 16 | r.ax;
  return true;
}

// Cuts the file at the handle's position: a write of no bytes (AH=40h).
inline bool truncate(std::uint32_t handle) {
  Registers r;
  r.ax = 0x4000u;
  r.bx = handle;
  return call(r);
}

// A file's date and time as DOS keeps them (AX=5700h gives them, AX=5701h
// sets them; the date set is kept when the handle is closed).
struct FileTime {
  std::uint32_t time = 0;
  std::uint32_t date = 0;
};
inline bool file_time(std::uint32_t handle, FileTime& stamp) {
  Registers r;
  r.ax = 0x5700u;
  r.bx = handle;
  if (!call(r)) {
    return false;
  }
  stamp.time = r.cx;
  stamp.date = r.dx;
  return true;
}
inline bool set_file_time(std::uint32_t handle, const FileTime& stamp) {
  Registers r;
  r.ax = 0x5701u;
  r.bx = handle;
  r.cx = stamp.time;
  r.dx = stamp.date;
  return call(r);
}

// Whether DOS looks for Ctrl-C in every call (BREAK ON) or only in those
// of the console (BREAK OFF) (AX=3300h, 3301h).
inline bool break_checking() {
  Registers r;
  r.ax = 0x3300u;
  call(r);
  return (r.dx & 0xFFu) != 0;
}
inline void set_break_checking(bool on) {
  Registers r;
  r.ax = 0x3301u;
  r.dx = on ? 1 : 0;
  call(r);
}

// A console call (AH=0Bh, whether a key is waiting), in which DOS acts on
// a Ctrl-C pressed before, whether BREAK is ON or OFF.
inline void look_for_break() {
  Registers r;
  r.ax = 0x0B00u;
  call(r);
}

// Makes the interrupt `number` run `handler`, at its offset in the
// program's segment (AH=25h).  DOS puts back the vectors of Ctrl-C (23h)
// and of critical errors (24h) when the program ends.
inline void set_vector(std::uint32_t number, void (*handler)()) {
  Registers r;
  r.ax = 0x2500u | number;
  r.dx = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(handler));
  call(r);
}

// The interrupt vector `number` as segment << 16 | offset (AH=35h: ES:BX).
inline std::uint32_t vector(std::uint32_t number) {
  std::uint32_t segment = 0x3500u | number;
  std::uint32_t at = 0;
  asm volatile(
      "pushw %%es\n\t"
      "int $0x21\n\t"
      "movw %%es, %%ax\n\t"
      "popw %%es"
      : "+a"(segment), "=b"(at)
      :
      : "memory", "cc");
  return (segment & 0xFFFFu) << 16 | (at & 0xFFFFu);
}

// Makes the interrupt `number` run the handler at `far` (segment << 16 |
// offset, as vector() gives it) (AH=25h, DS:DX).
inline void set_far_vector(std::uint32_t number, std::uint32_t far) {
  asm volatile(
      "pushw %%ds\n\t"
      "movw %w2, %%ds\n\t"
      "int $0x21\n\t"
      "popw %%ds"
      :
      : "a"(0x2500u | number), "d"(far & 0xFFFFu), "c"(far >> 16)
      : "memory", "cc");
}

// Whether a key waits in the BIOS keyboard buffer (INT 16h, AH=01h), and
// which: its scan code in the high byte of `key`, its character in the low
// one (Ctrl-C is 2E03h, Ctrl-Break 0000h).  The key stays there.
inline bool key_waiting(std::uint32_t& key) {
  bool none = false;
  std::uint32_t ax = 0x0100u;
  asm volatile("int $0x16" : "+a"(ax), "=@ccz"(none) : : "memory");
  key = ax & 0xFFFFu;
  return !none;
}

// Takes the key that waits out of the BIOS keyboard buffer (INT 16h,
// AH=00h).  REQUIRES: key_waiting().
inline void take_key() {
  std::uint32_t ax = 0;
  asm volatile("int $0x16" : "+a"(ax) : : "memory", "cc");
}

// Closes a handle (AH=3Eh).
inline bool close(std::uint32_t handle) {
  Registers r;
  r.ax = 0x3E00u;
  r.bx = handle;
  return call(r);
}

// Makes `to` a second handle of what `from` has open, closing what `to`
// had first (AH=46h).
inline bool duplicate_onto(std::uint32_t from, std::uint32_t to) {
  Registers r;
  r.ax = 0x4600u;
  r.bx = from;
  r.cx = to;
  return call(r);
}

// The device information word of a handle (AX=4400h): bit 7 is set for a
// device, clear for a file; for a device, bit 2 is set for NUL.  Returns
// -1 for a handle that is not open.
constexpr std::uint32_t kNullDevice = 0x04;
inline long device_info(std::uint32_t handle) {
  Registers r;
  r.ax = 0x4400u;
  r.bx = handle;
  return call(r) ? static_cast<long>(r.dx) : -1;
}

// The attributes of the file or directory `path` names (AX=4300h), or -1
// if there is none.
constexpr std::uint32_t kReadOnly = 0x01;
constexpr std::uint32_t kHidden = 0x02;
constexpr std::uint32_t kSystem = 0x04;
constexpr std::uint32_t kDirectory = 0x10;
constexpr std::uint32_t kArchive = 0x20;
inline long attributes(const char* path) {
  Registers r;
  r.ax = 0x4300u;
  r.dx = offset(path);
  return call(r) ? static_cast<long>(r.cx) : -1;
}

// What DOS tells of the disk in `drive` (1 for A:, 2 for B:...): its
// serial number and label as DOS 4 and later keep them (AX=440Dh,
// CX=0866h, the media ID: an information level word, the serial number,
// 11 bytes of label, 8 of file system type), then its free space (AH=36h:
// sectors a cluster, free clusters, bytes a sector, clusters).  Returns
// false if DOS does not know the media ID; `id` is zeroed first.
struct Volume {
  unsigned char id[25];
  std::uint32_t space[4];
};
inline bool volume(std::uint32_t drive, Volume& volume) {
  for (unsigned char& byte : volume.id) {
    byte = 0;
  }
  Registers r;
  r.ax = 0x440Du;
  r.bx = drive;
  r.cx = 0x0866u;
  r.dx = offset(volume.id);
  if (!call(r)) {
    return false;
  }
  Registers s;
  s.ax = 0x3600u;
  s.dx = drive;
  call(s);
  volume.space[0] = s.ax;
  volume.space[1] = s.bx;
  volume.space[2] = s.cx;
  volume.space[3] = s.dx;
  return s.ax != 0xFFFFu;
}

// The name DOS gives to the file or device `path` names, fully qualified
// and in capitals (AH=60h): "C:\IN.DIR" for "in.dir", ".\IN.DIR",
// "SUB\..\IN.DIR" and "C:IN.DIR" alike.  Writes it into the 128 bytes at
// `name`.  Returns false if `path` is not a valid name.
inline bool true_name(const char* path, char (&name)[128]) {
  Registers r;
  r.ax = 0x6000u;
  r.si = offset(path);
  r.di = offset(name);
  return call(r);
}

}  // namespace dos
}  // namespace dirweave

#endif  // DIRWEAVE_PLATFORM_DOS_H_
