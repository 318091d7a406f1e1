// The DOS calls of platform/dos.h done as Linux system calls of the i386
// (int $0x80), for bench/dos.sh: with this folder searched first for
// "platform/dos.h" (-iquote), platform/platform_dos.cc compiles unchanged
// into a 32-bit Linux program with no C library, whose instructions
// callgrind can count.  The converter's code is the DOS program's, compiled
// with -m32 in place of -m16; only the calls below and the start-up
// (start.cc) are this program's own.  Not part of DIRWEAVE.
#ifndef DIRWEAVE_PLATFORM_DOS_H_
#define DIRWEAVE_PLATFORM_DOS_H_

#include <cstddef>
#include <cstdint>

namespace dirweave {
namespace dos {

namespace linux_i386 {

// System call numbers of Linux on the i386.
constexpr long kExitGroup = 252;
constexpr long kRead = 3;
constexpr long kWrite = 4;
constexpr long kOpen = 5;
constexpr long kClose = 6;
constexpr long kUnlink = 10;
constexpr long kLseek = 19;
constexpr long kRename = 38;
constexpr long kFtruncate = 93;
constexpr long kDup2 = 63;
constexpr long kStat64 = 195;
constexpr long kFstat64 = 197;

// Flags of open(2).
constexpr long kWriteOnly = 01;
constexpr long kReadWrite = 02;
constexpr long kCreate = 0100;
constexpr long kTruncate = 01000;
constexpr long kExclusive = 0200;

// The result of a call: a negative errno on failure.
inline long call(long number, long a = 0, long b = 0, long c = 0) {
  long result = number;
  asm volatile("int $0x80"
               : "+a"(result)
               : "b"(a), "c"(b), "d"(c)
               : "memory");
  return result;
}

inline long address(const void* p) {
  return static_cast<long>(reinterpret_cast<std::uintptr_t>(p));
}

// st_mode of a struct stat64, at offset 16 on the i386.
struct Stat64 {
  unsigned char before_mode[16];
  std::uint32_t mode;
  unsigned char after_mode[76];
};
constexpr std::uint32_t kTypeMask = 0170000;
constexpr std::uint32_t kDirectoryType = 0040000;
constexpr std::uint32_t kCharacterDeviceType = 0020000;
constexpr std::uint32_t kOwnerWrite = 0200;

// DOS's NUL is Linux's null device.
inline const char* host_path(const char* path) {
  const char* nul = "NUL";
  const char* p = path;
  for (; *nul != '\0'; ++p, ++nul) {
    if ((*p & ~0x20) != *nul) {
      return path;
    }
  }
  return *p == '\0' ? "/dev/null" : path;
}

}  // namespace linux_i386

constexpr std::uint32_t kStdout = 1;
constexpr std::uint32_t kStderr = 2;
constexpr std::uint32_t kInvalidHandle = 6;
constexpr std::uint32_t kDevice = 0x80;

[[noreturn]] inline void exit(int status) {
  linux_i386::call(linux_i386::kExitGroup, status & 0xFF);
  __builtin_unreachable();
}

inline long write(std::uint32_t handle, const char* data, std::uint32_t size) {
  const long wrote = linux_i386::call(linux_i386::kWrite, handle,
                                      linux_i386::address(data), size);
  return wrote < 0 ? -1 : wrote;
}

inline long read(std::uint32_t handle, char* buf, std::uint32_t size) {
  const long got = linux_i386::call(linux_i386::kRead, handle,
                                    linux_i386::address(buf), size);
  return got < 0 ? -1 : got;
}

inline bool close(std::uint32_t handle) {
  return linux_i386::call(linux_i386::kClose, handle) == 0;
}

// As DOS, opens no directory.
inline long open(const char* path, std::uint32_t mode) {
  const long flags = mode == 2   ? linux_i386::kReadWrite
                     : mode == 1 ? linux_i386::kWriteOnly
                                 : 0;
  const long handle =
      linux_i386::call(linux_i386::kOpen,
                       linux_i386::address(linux_i386::host_path(path)), flags);
  if (handle < 0) {
    return -1;
  }
  linux_i386::Stat64 status;
  if (linux_i386::call(linux_i386::kFstat64, handle,
                       linux_i386::address(&status)) < 0 ||
      (status.mode & linux_i386::kTypeMask) == linux_i386::kDirectoryType) {
    close(static_cast<std::uint32_t>(handle));
    return -1;
  }
  return handle;
}

inline long create(const char* path) {
  const long handle = linux_i386::call(
      linux_i386::kOpen, linux_i386::address(linux_i386::host_path(path)),
      linux_i386::kWriteOnly | linux_i386::kCreate | linux_i386::kTruncate,
      0666);
  return handle < 0 ? -1 : handle;
}

// Creates the file `path` if no file of that name is there: -1 if one
// is, -2 after another error.
inline long create_new(const char* path, std::uint32_t) {
  const long handle = linux_i386::call(
      linux_i386::kOpen, linux_i386::address(path),
      linux_i386::kReadWrite | linux_i386::kCreate | linux_i386::kExclusive,
      0666);
  return handle >= 0 ? handle : handle == -17 ? -1 : -2;  // EEXIST
}

// No clock to start new names from.
inline std::uint32_t ticks() { return 0; }

inline bool remove(const char* path) {
  return linux_i386::call(linux_i386::kUnlink, linux_i386::address(path)) == 0;
}

// As DOS, renames no file over another.
inline bool rename(const char* from, const char* to) {
  linux_i386::Stat64 status;
  if (linux_i386::call(linux_i386::kStat64, linux_i386::address(to),
                       linux_i386::address(&status)) == 0) {
    return false;
  }
  return linux_i386::call(linux_i386::kRename, linux_i386::address(from),
                          linux_i386::address(to)) == 0;
}

constexpr std::uint32_t kFromStart = 0;
constexpr std::uint32_t kFromEnd = 2;
inline bool seek(std::uint32_t handle, std::uint32_t to, std::uint32_t from,
                 std::uint32_t& position) {
  const long at = linux_i386::call(linux_i386::kLseek, handle,
                                   static_cast<long>(to), from);
  if (at < 0) {
    return false;
  }
  position = static_cast<std::uint32_t>(at);
  return true;
}

inline bool truncate(std::uint32_t handle) {
  const long at = linux_i386::call(linux_i386::kLseek, handle, 0, 1);
  return at >= 0 && linux_i386::call(linux_i386::kFtruncate, handle, at) == 0;
}

// The benchmark writes no file over another: no date and time to keep.
struct FileTime {
  std::uint32_t time = 0;
  std::uint32_t date = 0;
};
inline bool file_time(std::uint32_t, FileTime&) { return true; }
inline bool set_file_time(std::uint32_t, const FileTime&) { return true; }

// No Ctrl-C and no vectors in a Linux program.
inline bool break_checking() { return false; }
inline void set_break_checking(bool) {}
inline void look_for_break() {}
inline void set_vector(std::uint32_t, void (*)()) {}
inline std::uint32_t vector(std::uint32_t) { return 0; }
inline void set_far_vector(std::uint32_t, std::uint32_t) {}
// No keyboard: no Ctrl-C is ever waiting.
inline bool key_waiting(std::uint32_t&) { return false; }
inline void take_key() {}

inline bool duplicate_onto(std::uint32_t from, std::uint32_t to) {
  return linux_i386::call(linux_i386::kDup2, from, to) >= 0;
}

// Bit 7 for a character device, as DOS sets it for one (never bit 2, that
// of NUL: the benchmark reads a file).
constexpr std::uint32_t kNullDevice = 0x04;
inline long device_info(std::uint32_t handle) {
  linux_i386::Stat64 status;
  if (linux_i386::call(linux_i386::kFstat64, handle,
                       linux_i386::address(&status)) < 0) {
    return -1;
  }
  return (status.mode & linux_i386::kTypeMask) ==
                 linux_i386::kCharacterDeviceType
             ? 0x80
             : 0;
}

constexpr std::uint32_t kReadOnly = 0x01;
constexpr std::uint32_t kHidden = 0x02;
constexpr std::uint32_t kSystem = 0x04;
constexpr std::uint32_t kDirectory = 0x10;
constexpr std::uint32_t kArchive = 0x20;
inline long attributes(const char* path) {
  linux_i386::Stat64 status;
  if (linux_i386::call(linux_i386::kStat64,
                       linux_i386::address(linux_i386::host_path(path)),
                       linux_i386::address(&status)) < 0) {
    return -1;
  }
  long result = 0;
  if ((status.mode & linux_i386::kTypeMask) == linux_i386::kDirectoryType) {
    result |= kDirectory;
  }
  if ((status.mode & linux_i386::kOwnerWrite) == 0) {
    result |= kReadOnly;
  }
  return result;
}

// Linux tells no disk's serial number this way: the files themselves are
// compared, as for a network drive on DOS.
struct Volume {
  unsigned char id[25];
  std::uint32_t space[4];
};
inline bool volume(std::uint32_t, Volume&) { return false; }

// Linux has no such name without the C library's help: the path as it is
// given stands for it, so only the same spelling is seen as the same file.
// Enough for the benchmark, which never writes over its input.
inline bool true_name(const char* path, char (&name)[128]) {
  std::size_t size = 0;
  for (; path[size] != '\0'; ++size) {
    if (size + 1 >= sizeof name) {
      return false;
    }
    name[size] = path[size];
  }
  name[size] = '\0';
  return true;
}

}  // namespace dos
}  // namespace dirweave

#endif  // DIRWEAVE_PLATFORM_DOS_H_
