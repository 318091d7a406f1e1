// Which file an open file is: the file system it is on and its number
// there, as the system reports them for an open file (on POSIX systems the
// device and the inode number, on Windows the volume's serial number and
// the file index).  The output is compared with the input this way.  No
// operating-system header: the comparison is tested on every platform.
#ifndef DIRWEAVE_PLATFORM_FILE_IDENTITY_H_
#define DIRWEAVE_PLATFORM_FILE_IDENTITY_H_

#include <cstdint>

namespace dirweave {
namespace platform {

struct FileIdentity {
  std::uint64_t volume;
  std::uint64_t file;
};

// Whether two open files are one file.  A file's number is unique only on
// its own file system: files on two file systems may have the same number.
constexpr bool same_file(const FileIdentity& a, const FileIdentity& b) {
  return a.volume == b.volume && a.file == b.file;
}

}  // namespace platform
}  // namespace dirweave

#endif  // DIRWEAVE_PLATFORM_FILE_IDENTITY_H_
