// The platform layer on Linux and the other POSIX systems.
//
// Large-file offsets before any header, so that a 32-bit build reads and
// writes files over 2 GiB.  The name is the C library's own.
#ifndef _FILE_OFFSET_BITS
// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
#define _FILE_OFFSET_BITS 64
#endif

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#ifdef __linux__
#include <sys/xattr.h>
#endif

#include <cassert>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/beside_name.h"
#include "platform/file_identity.h"
#include "platform/platform.h"

namespace dirweave {
namespace platform {

namespace {

// No single read or write asks for more than this (a size above SSIZE_MAX
// would be undefined).
constexpr std::size_t kMaxIo = std::size_t{1} << 30;
// The blocks in which a finished listing is copied into the old output.
constexpr std::size_t kCopyBlock = std::size_t{64} * 1024;


int fd_of(std::intptr_t handle) { return static_cast<int>(handle); }

// Standard output and standard error, while they are the output file itself
// (a regular file, as with "dirweave in.dir /dev/stdout 32 34 >out.lng"):
// a message written there would land inside the listing.
bool console_is_output[2] = {false, false};

// Hands all `size` bytes of `data` to `write_some(data, chunk)`, a write of
// at most kMaxIo bytes that returns what write() does, again after a
// partial write or an interruption.  Returns false on an error or a write
// of nothing.  (Safe in a signal handler, as write() is.)
template <typename WriteSome>
bool write_all_by(const char* data, std::size_t size, WriteSome write_some) {
  while (size > 0) {
    const std::size_t chunk = size < kMaxIo ? size : kMaxIo;
    const ssize_t wrote = write_some(data, chunk);
    if (wrote < 0 && errno == EINTR) {
      continue;
    }
    if (wrote <= 0) {
      return false;
    }
    data += wrote;
    size -= static_cast<std::size_t>(wrote);
  }
  return true;
}

// Writes all `size` bytes of `data` to `fd`.
bool write_all(int fd, const char* data, std::size_t size) {
  return write_all_by(data, size, [fd](const char* from, std::size_t chunk) {
    return ::write(fd, from, chunk);
  });
}

FileIdentity identity_of(const struct stat& info) {
  return FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                      static_cast<std::uint64_t>(info.st_ino)};
}

// ------------------------------------------------- the file written beside
//
// A regular output is written into a new file in its own folder, which a
// rename puts in the output's place once all of it is written, when the
// new file is provably the old one in all but its content (see
// given_metadata()).  Otherwise, and where no new file can be made beside
// it, the finished listing is copied into the output itself (see
// OutputFile::commit()).  There is one output at a time, and what the
// signal handler needs is here in static storage: the folder of the new
// file as an open descriptor and the file by its name there, so that no
// length of the path matters, and its full name to tell the user.

constexpr std::size_t kNameMax = kBesideNameMax;
// The longest path the system takes, its terminator included.
constexpr std::size_t kPathMax = 4096;

int beside_folder = -1;
char beside_temp[kNameMax + 1];
// The output's name in the same folder, or "" when the new file is in the
// folder for temporary files and can only be copied into the output.
char beside_target[kNameMax + 1];
// The old output, open for writing, and the new file, open for reading;
// -1 for a new output.
int old_output = -1;
int new_for_copy = -1;
// The new file's full name, as it can be printed.
char kept_name[kPathMax + kNameMax + 2];

// What the file beside_temp is: not there (or not this process's), made
// and still to be removed at a signal, or the one whole copy of the
// listing while it is copied into the output, kept and named at a signal.
enum BesideState : int { kNone = 0, kMade = 1, kKept = 2 };
volatile std::sig_atomic_t beside_state = kNone;
// The signals that end the process by default and come from outside it:
// from the terminal, from kill, from a limit or a timer.  (SIGPIPE and
// SIGXFSZ are ignored, so that they are write errors.)
constexpr int kEndingSignals[] = {
    SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGALRM, SIGUSR1, SIGUSR2,
#ifdef SIGXCPU
    SIGXCPU,
#endif
#ifdef SIGVTALRM
    SIGVTALRM,
#endif
#ifdef SIGPROF
    SIGPROF,
#endif
};

const sigset_t& ending_signals() {
  static const sigset_t set = [] {
    sigset_t signals;
    sigemptyset(&signals);
    for (const int number : kEndingSignals) {
      sigaddset(&signals, number);
    }
    return signals;
  }();
  return set;
}

// Holds the ending signals back while the file beside is made, moved or
// removed, so that the handler finds it either there and known or gone.
class SignalsHeld {
 public:
  SignalsHeld() { sigprocmask(SIG_BLOCK, &ending_signals(), &saved_); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }

 private:
  sigset_t saved_{};
};

// Whether a descriptor of this process other than `skip` and `also_skip`
// has the file `info` open: one the process was started with, since it has
// opened no other.
bool held_open(const struct stat& info, int skip, int also_skip) {
  const auto holds = [&](int fd) {
    struct stat open_info {};
    return fd != skip && fd != also_skip && fstat(fd, &open_info) == 0 &&
           same_file(identity_of(open_info), identity_of(info));
  };
  // Linux lists the open descriptors; elsewhere the usual ones are tried.
  if (DIR* const listing = opendir("/proc/self/fd")) {
    bool found = false;
    while (const dirent* entry = readdir(listing)) {
      char* end = nullptr;
      const long fd = std::strtol(entry->d_name, &end, 10);
      if (end != entry->d_name && *end == '\0' && fd != dirfd(listing) &&
          fd <= INT_MAX && holds(static_cast<int>(fd))) {
        found = true;
        break;
      }
    }
    closedir(listing);
    return found;
  }
  for (int fd = 0; fd < 1024; ++fd) {
    if (holds(fd)) {
      return true;
    }
  }
  return false;
}

// Copies `path` into `out` and follows it while its last part is a
// symbolic link (the system follows those of the folders before it), to
// where the links lead: a file that is no link, or a name with no file yet.
// Returns false for a loop of links, a link that cannot be read, or a path
// longer than the system takes.
bool follow_links(const char* path, char (&out)[kPathMax]) {
  const std::size_t length = std::strlen(path);
  if (length >= sizeof out) {
    return false;
  }
  std::memcpy(out, path, length + 1);
  for (int hop = 0; hop < 40; ++hop) {
    struct stat info {};
    if (lstat(out, &info) != 0) {
      return errno == ENOENT;
    }
    if (!S_ISLNK(info.st_mode)) {
      return true;
    }
    char link[kPathMax];
    const ssize_t got = readlink(out, link, sizeof link);
    if (got <= 0 || static_cast<std::size_t>(got) >= sizeof link) {
      return false;
    }
    // A relative link leads from the link's own folder.
    std::size_t kept = 0;
    if (link[0] != '/') {
      const char* const slash = std::strrchr(out, '/');
      kept = slash == nullptr ? 0 : static_cast<std::size_t>(slash - out) + 1;
    }
    if (kept + static_cast<std::size_t>(got) >= sizeof out) {
      return false;
    }
    std::memcpy(out + kept, link, static_cast<std::size_t>(got));
    out[kept + static_cast<std::size_t>(got)] = '\0';
  }
  return false;
}

// A folder is opened only to make, move and remove files in it.
#if defined(O_PATH)
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#elif defined(O_SEARCH)
constexpr int kFolderFlags = O_SEARCH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

int open_folder(const char* folder) {
  int fd = -1;
  do {
    fd = ::open(folder, kFolderFlags);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// A seed for the letters of a new file's name: another at each call, and
// unlike those of other processes.
std::uint64_t name_seed() {
  static std::uint64_t calls = 0;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  ++calls;
  return (static_cast<std::uint64_t>(getpid()) << 40) ^
         (static_cast<std::uint64_t>(now.tv_sec) << 30) ^
         static_cast<std::uint64_t>(now.tv_nsec) ^ (calls << 52);
}

}  // namespace
}  // namespace platform
}  // namespace dirweave

// Ends the process by the signal `number` as it would have ended without
// this handler, after removing the file written beside the output, or,
// while it is the one whole copy of the listing, naming it.  Only functions
// that are safe in a signal handler: the signal is blocked while the
// handler runs, so it is raised, left pending, and let through.
extern "C" {
static void dirweave_end_by_signal(int number) {
  using dirweave::platform::beside_state;
  if (beside_state == dirweave::platform::kMade) {
    unlinkat(dirweave::platform::beside_folder,
             dirweave::platform::beside_temp, 0);
  } else if (beside_state == dirweave::platform::kKept) {
    static const char kStart[] = "The converted listing is kept in ";
    const char* const name = dirweave::platform::kept_name;
    dirweave::platform::write_all(STDERR_FILENO, kStart, sizeof kStart - 1);
    dirweave::platform::write_all(STDERR_FILENO, name, std::strlen(name));
    dirweave::platform::write_all(STDERR_FILENO, ".\n", 2);
  }
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(number, &action, nullptr);
  raise(number);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, number);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  _exit(1);
}
}

namespace dirweave {
namespace platform {
namespace {

// The signals that end a run remove the file beside the output first: the
// handler goes in when the first such file is made, with the signals held.
// One that the process was started ignoring (as nohup ignores SIGHUP, and
// a shell a background job's SIGINT) stays ignored.
void handle_ending_signals() {
  static bool handled = false;
  if (handled) {
    return;
  }
  handled = true;
  for (const int number : kEndingSignals) {
    struct sigaction action {};
    action.sa_handler = dirweave_end_by_signal;
    action.sa_mask = ending_signals();
    action.sa_flags = SA_RESTART;
    struct sigaction old {};
    if (sigaction(number, &action, &old) == 0 && old.sa_handler == SIG_IGN) {
      sigaction(number, &old, nullptr);
    }
  }
}

// Makes the file beside the output `name` in the folder `folder_fd`, a new
// one under a name of its own (see beside_name.h) with the permissions
// `mode` (less the umask), and records it, with `prefix` (`prefix_size`
// bytes: its folder as it can be printed) before its name in kept_name.
// Returns its descriptor, open for reading and writing, or -1 if it cannot
// be made.
int make_beside(int folder_fd, const char* name, mode_t mode,
                const char* prefix, std::size_t prefix_size) {
  if (prefix_size + kNameMax + 1 > sizeof kept_name) {
    return -1;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    char candidate[kNameMax + 1];
    const std::size_t size =
        beside_name(name, std::strlen(name), name_seed(), candidate);
    const SignalsHeld held;
    handle_ending_signals();
    const int fd = openat(folder_fd, candidate,
                          O_RDWR | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC,
                          mode);
    if (fd >= 0) {
      std::memcpy(beside_temp, candidate, size + 1);
      std::memcpy(kept_name, prefix, prefix_size);
      std::memcpy(kept_name + prefix_size, candidate, size + 1);
      beside_folder = folder_fd;
      beside_state = kMade;
      return fd;
    }
    if (errno != EEXIST && errno != EINTR) {
      return -1;
    }
  }
  return -1;
}

// Makes the new file of an output that cannot have one beside it, in the
// folder for temporary files ($TMPDIR, else /tmp), for its owner alone.
int make_in_temporary_folder(const char* name) {
  const char* folder = std::getenv("TMPDIR");
  if (folder == nullptr || folder[0] == '\0') {
    folder = "/tmp";
  }
  char prefix[kPathMax + 2];
  std::size_t prefix_size = std::strlen(folder);
  if (prefix_size >= kPathMax) {
    return -1;
  }
  std::memcpy(prefix, folder, prefix_size + 1);
  if (prefix[prefix_size - 1] != '/') {
    prefix[prefix_size++] = '/';
  }
  const int folder_fd = open_folder(folder);
  const int fd = folder_fd < 0 ? -1
                               : make_beside(folder_fd, name, 0600, prefix,
                                             prefix_size);
  if (fd < 0 && folder_fd >= 0) {
    ::close(folder_fd);
  }
  beside_target[0] = '\0';
  return fd;
}

#ifdef __linux__
// The most that one list of extended attribute names, or one value, holds.
constexpr std::size_t kAttributesMax = 65536;
char attribute_names[kAttributesMax];
char attribute_value[kAttributesMax];
char other_value[kAttributesMax];

// The names of the extended attributes of `fd` into `names` (each ended by
// a terminator).  Returns their size, 0 where the file system keeps none,
// or -1 if they cannot be read.
ssize_t list_attributes(int fd, char (&names)[kAttributesMax]) {
  const ssize_t size = flistxattr(fd, names, sizeof names);
  if (size < 0 && (errno == ENOTSUP || errno == ENOSYS)) {
    return 0;
  }
  return size;
}

// Copies every extended attribute of `from` to `to` (on Linux the access
// ACL is one of them, and security labels), and reads them back: whether
// `to` has the same names with the same values, and no other.
bool same_attributes_given(int from, int to) {
  const ssize_t size = list_attributes(from, attribute_names);
  if (size < 0) {
    return false;
  }
  const char* const end = attribute_names + size;
  std::size_t count = 0;
  for (const char* name = attribute_names; name < end;
       name += std::strlen(name) + 1, ++count) {
    const ssize_t got =
        fgetxattr(from, name, attribute_value, sizeof attribute_value);
    if (got < 0 || fsetxattr(to, name, attribute_value,
                             static_cast<std::size_t>(got), 0) != 0) {
      return false;
    }
    const ssize_t back = fgetxattr(to, name, other_value, sizeof other_value);
    if (back != got ||
        std::memcmp(attribute_value, other_value,
                    static_cast<std::size_t>(got)) != 0) {
      return false;
    }
  }
  // No others: as many names as the old file's.
  const ssize_t to_size = list_attributes(to, attribute_names);
  std::size_t to_count = 0;
  for (ssize_t i = 0; i < to_size; ++i) {
    to_count += attribute_names[i] == '\0' ? 1 : 0;
  }
  return to_size >= 0 && to_count == count;
}
#else
// Elsewhere the attributes cannot be compared: never provably the same.
bool same_attributes_given(int, int) { return false; }
#endif

// Gives the new file `to` the owner, group and mode (all of 07777) of the
// old output `from` (`info`), then its extended attributes (after the
// mode, so that an ACL's mask is the old one's), and reads them back:
// whether all are the old file's.  If not, `to` is left its owner's alone.
bool given_metadata(int from, const struct stat& info, int to) {
  struct stat given {};
  const bool same =
      fchown(to, info.st_uid, info.st_gid) == 0 &&
      fchmod(to, info.st_mode & 07777) == 0 &&
      same_attributes_given(from, to) && fstat(to, &given) == 0 &&
      given.st_uid == info.st_uid && given.st_gid == info.st_gid &&
      (given.st_mode & 07777) == (info.st_mode & 07777);
  if (!same) {
    // Best effort: a partial copy must not open the new file up.
    const int ignored = fchmod(to, 0600);
    static_cast<void>(ignored);
  }
  return same;
}

// Writes all `size` bytes of `data` into `fd` from `offset` on.
bool write_all_at(int fd, const char* data, std::size_t size, off_t offset) {
  return write_all_by(data, size,
                      [fd, &offset](const char* from, std::size_t chunk) {
                        const ssize_t wrote = pwrite(fd, from, chunk, offset);
                        if (wrote > 0) {
                          offset += wrote;
                        }
                        return wrote;
                      });
}

// Copies all of the file `from` over the start of the file `to`, and cuts
// `to` to that length.
bool copy_over(int from, int to) {
  static char block[kCopyBlock];
  off_t offset = 0;
  for (;;) {
    const ssize_t got = pread(from, block, sizeof block, offset);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      return false;
    }
    if (got == 0) {
      break;
    }
    if (!write_all_at(to, block, static_cast<std::size_t>(got), offset)) {
      return false;
    }
    offset += got;
  }
  int cut = -1;
  do {
    cut = ftruncate(to, offset);
  } while (cut != 0 && errno == EINTR);
  return cut == 0;
}

}  // namespace

void start_process() {
  // In order 0, 1, 2, so that the null device opens on the lowest closed one.
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
      continue;
    }
    const int null_fd = ::open("/dev/null", O_RDWR);
    if (null_fd >= 0 && null_fd != fd) {
      dup2(null_fd, fd);
      ::close(null_fd);
    }
  }
  // A write to a pipe with no reader then fails with EPIPE, and one past
  // the file size limit with EFBIG: write errors like any other.
  signal(SIGPIPE, SIG_IGN);
#ifdef SIGXFSZ
  signal(SIGXFSZ, SIG_IGN);
#endif
}

Arguments arguments(int argc, char** argv) { return Arguments{argc, argv}; }

void write_console(Console stream, const char* text, std::size_t size) {
  const int index = stream == Console::kOut ? 0 : 1;
  if (console_is_output[index]) {
    return;
  }
  // Nowhere to report a console that cannot be written.
  write_all(stream == Console::kOut ? STDOUT_FILENO : STDERR_FILENO, text,
            size);
}

Buffers buffers(std::size_t read_padding) {
  // Large blocks: few calls into the system, and a buffer that fits in a
  // processor's second-level cache.
  return static_buffers<std::size_t{256} * 1024, std::size_t{256} * 1024>(
      read_padding);
}

// ---------------------------------------------------------------- input

InputFile::~InputFile() { close(); }

bool InputFile::open(const char* path) {
  close();
  int fd = -1;
  do {
    fd = ::open(path, O_RDONLY | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    return false;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    ::close(fd);
    return false;
  }
#ifdef POSIX_FADV_SEQUENTIAL
  // Only a hint: read ahead more.
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
  handle_ = fd;
  return true;
}

// Not const: reading moves on in the file, which no member shows.
// NOLINTNEXTLINE(readability-make-member-function-const)
std::ptrdiff_t InputFile::read(char* buf, std::size_t size) {
  if (handle_ < 0) {
    return 0;
  }
  const std::size_t chunk = size < kMaxIo ? size : kMaxIo;
  for (;;) {
    const ssize_t got = ::read(fd_of(handle_), buf, chunk);
    if (got >= 0) {
      return static_cast<std::ptrdiff_t>(got);
    }
    if (errno != EINTR) {
      return -1;
    }
  }
}

void InputFile::close() {
  if (handle_ >= 0) {
    ::close(fd_of(handle_));
    handle_ = -1;
  }
}

// ---------------------------------------------------------------- output

OutputFile::~OutputFile() {
  close();
  discard();
}

namespace {

// Makes the new file for the output `path` (`old_fd` open on the old
// output `old_info`, or -1 if there is none yet): beside it, or, for an
// old output where that cannot be, in the folder for temporary files.
// Returns its descriptor, or -1 with `direct` set if the old output is to
// be written directly, or -1 if the output cannot be written.
int make_new_file(const char* path, int old_fd, const struct stat& old_info,
                  bool& direct) {
  // The name to put the listing under: where the output's symbolic links
  // lead, so that a link stays a link.
  static char target[kPathMax];
  if (!follow_links(path, target)) {
    return -1;
  }
  char* const slash = std::strrchr(target, '/');
  const char* const name = slash == nullptr ? target : slash + 1;
  const std::size_t name_size = std::strlen(name);
  if (name_size == 0 || name_size > kNameMax) {
    return -1;
  }
  int folder_fd = -1;
  if (slash == nullptr || slash == target) {
    folder_fd = open_folder(slash == nullptr ? "." : "/");
  } else {
    *slash = '\0';
    folder_fd = open_folder(target);
    *slash = '/';
  }
  if (folder_fd < 0) {
    return -1;
  }
  struct stat there {};
  const bool exists =
      fstatat(folder_fd, name, &there, AT_SYMLINK_NOFOLLOW) == 0;
  // The file opened has no name of its own to be replaced under (a
  // descriptor of another process, a file already removed); and an output
  // that appeared since it was looked for has not been checked.
  direct = old_fd >= 0 && (!exists || !same_file(identity_of(there),
                                                 identity_of(old_info)));
  if (direct || (old_fd < 0 && exists)) {
    ::close(folder_fd);
    return -1;
  }
  std::memcpy(beside_target, name, name_size + 1);
  // Until it takes the old output's modes, the new file is its owner's
  // alone; a new output gets those of any new file.
  const int fd = make_beside(folder_fd, name, old_fd >= 0 ? 0600 : 0666,
                             target, static_cast<std::size_t>(name - target));
  if (fd >= 0 || old_fd < 0) {
    if (fd < 0) {
      ::close(folder_fd);
    }
    return fd;
  }
  ::close(folder_fd);
  return make_in_temporary_folder(name);
}

}  // namespace

OutputOpen OutputFile::open(const char* path, const InputFile& input) {
  close();
  discard();
  kept_ = nullptr;
  // Written directly, as a device or a pipe is: a regular file is emptied
  // first (it is known not to be the input by now).
  const auto direct = [this](int fd, const struct stat& info) {
    if (S_ISREG(info.st_mode) && ftruncate(fd, 0) != 0) {
      ::close(fd);
      return OutputOpen::kFailed;
    }
    if (S_ISREG(info.st_mode)) {
      for (int index = 0; index < 2; ++index) {
        struct stat console_info {};
        console_is_output[index] =
            fstat(index == 0 ? STDOUT_FILENO : STDERR_FILENO,
                  &console_info) == 0 &&
            same_file(identity_of(console_info), identity_of(info));
      }
    }
    handle_ = fd;
    return OutputOpen::kOpened;
  };
  struct stat in_info {};
  if (input.handle_ < 0 || fstat(fd_of(input.handle_), &in_info) != 0) {
    return OutputOpen::kFailed;
  }
  // An existing output is opened as it is, without O_CREAT or O_TRUNC, as
  // the check that it may be written (rename() would replace a read-only
  // file too), to compare it with the input, and to write the listing into
  // if it cannot be replaced.  A directory does not open for writing.
  int fd = -1;
  do {
    fd = ::open(path, O_WRONLY | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  struct stat out_info {};
  if (fd >= 0) {
    if (fstat(fd, &out_info) != 0) {
      ::close(fd);
      return OutputOpen::kFailed;
    }
    if (same_file(identity_of(out_info), identity_of(in_info))) {
      ::close(fd);
      return OutputOpen::kIsInput;
    }
    // Devices and pipes have no content to keep, and a file that the
    // process was started with open (the shell's "> out.lng" reached as
    // /dev/stdout) is the one its owner expects written.
    if (!S_ISREG(out_info.st_mode) ||
        held_open(out_info, fd, fd_of(input.handle_))) {
      return direct(fd, out_info);
    }
  } else if (errno != ENOENT) {
    return OutputOpen::kFailed;
  }
  bool written_directly = false;
  const int new_fd = make_new_file(path, fd, out_info, written_directly);
  if (written_directly) {
    return direct(fd, out_info);
  }
  if (new_fd < 0) {
    if (fd >= 0) {
      ::close(fd);
    }
    return OutputOpen::kFailed;
  }
  old_output = fd;
  new_for_copy = fd < 0 ? -1 : fcntl(new_fd, F_DUPFD_CLOEXEC, 3);
  console_is_output[0] = false;
  console_is_output[1] = false;
  handle_ = new_fd;
  return OutputOpen::kOpened;
}

// Not const: writing changes the file, which no member shows.
// NOLINTNEXTLINE(readability-make-member-function-const)
bool OutputFile::write(const char* data, std::size_t size) {
  return handle_ >= 0 && write_all(fd_of(handle_), data, size);
}

bool OutputFile::close() {
  if (handle_ < 0) {
    return false;
  }
  const bool closed = ::close(fd_of(handle_)) == 0;
  handle_ = -1;
  return closed;
}

namespace {

// Copies the new file over the old output, and gives the old output back
// its mode of `info` where a write by its owner took from it (the
// set-user-ID and set-group-ID bits).
bool copy_into_old_output(const struct stat& info) {
  bool copied = new_for_copy >= 0 && copy_over(new_for_copy, old_output);
  struct stat after {};
  if (copied && info.st_mode != 0 && fstat(old_output, &after) == 0 &&
      (after.st_mode & 07777) != (info.st_mode & 07777)) {
    const int ignored = fchmod(old_output, info.st_mode & 07777);
    static_cast<void>(ignored);
  }
  copied = ::close(old_output) == 0 && copied;
  old_output = -1;
  return copied;
}

}  // namespace

// The new file takes the output's name by a rename where it is the old
// output in all but its content: a new output, or an old one of one link
// whose owner, group, mode and attributes it took (once written, since a
// write takes the set-user-ID bit away).  Otherwise, or if the rename
// fails (a bind mount on the output, a sticky folder, another file
// system), the listing is copied over the old output, in place, as vim's
// backupcopy=yes does: all its names, mounts and metadata stay.  The new
// file is removed only once that has succeeded; until then it is the one
// whole copy of the listing, kept if the copy fails, and named.
bool OutputFile::commit() {
  if (beside_folder < 0) {
    // Written directly: nothing to move.
    return handle_ < 0;
  }
  if (handle_ >= 0) {
    discard();
    return false;
  }
  struct stat old_info {};
  const bool renamable =
      old_output < 0 ||
      (fstat(old_output, &old_info) == 0 && old_info.st_nlink == 1 &&
       beside_target[0] != '\0' && new_for_copy >= 0 &&
       given_metadata(old_output, old_info, new_for_copy));
  if (renamable) {
    const SignalsHeld held;
    if (renameat(beside_folder, beside_temp, beside_folder, beside_target) ==
        0) {
      beside_state = kNone;
    }
  }
  if (beside_state == kNone || old_output < 0) {
    const bool moved = beside_state == kNone;
    discard();
    return moved;
  }
  beside_state = kKept;
  if (!copy_into_old_output(old_info)) {
    kept_ = kept_name;
    return false;
  }
  {
    const SignalsHeld held;
    unlinkat(beside_folder, beside_temp, 0);
    beside_state = kNone;
  }
  discard();
  return true;
}

void OutputFile::discard() {
  if (handle_ >= 0) {
    ::close(fd_of(handle_));
    handle_ = -1;
  }
  if (old_output >= 0) {
    ::close(old_output);
    old_output = -1;
  }
  if (new_for_copy >= 0) {
    ::close(new_for_copy);
    new_for_copy = -1;
  }
  if (beside_folder < 0) {
    return;
  }
  {
    const SignalsHeld held;
    // (A kept listing stays where the message says.)
    if (beside_state == kMade) {
      unlinkat(beside_folder, beside_temp, 0);
    }
    beside_state = kNone;
  }
  ::close(beside_folder);
  beside_folder = -1;
}

}  // namespace platform
}  // namespace dirweave
