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

#include <cassert>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/beside_name.h"
#include "platform/file_identity.h"
#include "platform/platform.h"

namespace dirweave {
namespace platform {

namespace {

// No single read or write asks for more than this (a size above SSIZE_MAX
// would be undefined).
constexpr std::size_t kMaxIo = std::size_t{1} << 30;


int fd_of(std::intptr_t handle) { return static_cast<int>(handle); }

// Standard output and standard error, while they are the output file itself
// (a regular file, as with "dirweave in.dir /dev/stdout 32 34 >out.lng"):
// a message written there would land inside the listing.
bool console_is_output[2] = {false, false};

// Writes all `size` bytes of `data` to `fd`, again after a partial write or
// an interruption.  Returns false on an error or a write of nothing.
bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const std::size_t chunk = size < kMaxIo ? size : kMaxIo;
    const ssize_t wrote = ::write(fd, data, chunk);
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

FileIdentity identity_of(const struct stat& info) {
  return FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                      static_cast<std::uint64_t>(info.st_ino)};
}

// ------------------------------------------------- the file written beside
//
// A regular output is written into a new file in its own folder, which a
// rename puts in the output's place once all of it is written.  There is
// one output at a time, and what the signal handler needs to remove that
// file is here in static storage: the folder as an open descriptor and the
// file by its name there, so that no length of the path matters.

constexpr std::size_t kNameMax = kBesideNameMax;

int beside_folder = -1;
char beside_temp[kNameMax + 1];
char beside_target[kNameMax + 1];
// Whether the file beside_temp is there, made by this process.
volatile std::sig_atomic_t beside_exists = 0;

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

// Follows `path` while its last part is a symbolic link (the system
// follows those of the folders before it), to where the links lead: a file
// that is no link, or a name with no file yet.  Returns false for a loop of
// links or a link that cannot be read.
bool follow_links(std::string& path) {
  for (int hop = 0; hop < 40; ++hop) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) {
      return errno == ENOENT;
    }
    if (!S_ISLNK(info.st_mode)) {
      return true;
    }
    std::string link(256, '\0');
    for (;;) {
      const ssize_t got = readlink(path.c_str(), link.data(), link.size());
      if (got <= 0) {
        return false;
      }
      if (static_cast<std::size_t>(got) < link.size()) {
        link.resize(static_cast<std::size_t>(got));
        break;
      }
      link.resize(link.size() * 2);
    }
    // A relative link leads from the link's own folder.
    const std::size_t slash = path.rfind('/');
    if (link[0] != '/' && slash != std::string::npos) {
      link.insert(0, path, 0, slash + 1);
    }
    path = link;
  }
  return false;
}

// Splits `path` into its folder ("." if it names none) and the name in it.
// Returns false if there is no name that a file could have.
bool split(const std::string& path, std::string& folder, std::string& name) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    folder = ".";
    name = path;
  } else {
    folder = slash == 0 ? std::string("/") : path.substr(0, slash);
    name = path.substr(slash + 1);
  }
  return !name.empty() && name.size() <= kNameMax;
}

// A folder is opened only to make, move and remove files in it.
#if defined(O_PATH)
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#elif defined(O_SEARCH)
constexpr int kFolderFlags = O_SEARCH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

// Whether the file `info` in the folder `folder_fd` may be replaced: in a
// folder with the sticky bit (as /tmp), only by its owner, the folder's
// owner or root.
bool may_replace(int folder_fd, const struct stat& info) {
  struct stat folder_info {};
  if (fstat(folder_fd, &folder_info) != 0) {
    return false;
  }
  const uid_t user = geteuid();
  return (folder_info.st_mode & S_ISVTX) == 0 || user == 0 ||
         info.st_uid == user || folder_info.st_uid == user;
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

// Makes the file beside the output `name` in the folder `folder_fd`, a new
// one under a name of its own (see beside_name.h) with the permissions
// `mode` (less the umask), and records it.  Returns its descriptor, or -1
// if it cannot be made.
int make_beside(int folder_fd, const std::string& name, mode_t mode) {
  std::memcpy(beside_target, name.c_str(), name.size() + 1);
  for (int attempt = 0; attempt < 100; ++attempt) {
    char candidate[kNameMax + 1];
    beside_name(name.data(), name.size(), name_seed(), candidate);
    const SignalsHeld held;
    const int fd = openat(folder_fd, candidate,
                          O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC,
                          mode);
    if (fd >= 0) {
      std::memcpy(beside_temp, candidate, sizeof candidate);
      beside_folder = folder_fd;
      beside_exists = 1;
      return fd;
    }
    if (errno != EEXIST && errno != EINTR) {
      return -1;
    }
  }
  return -1;
}

}  // namespace
}  // namespace platform
}  // namespace dirweave

// Ends the process by the signal `number` as it would have ended without
// this handler, after removing the file written beside the output.  Only
// functions that are safe in a signal handler: the signal is blocked while
// the handler runs, so it is raised, left pending, and let through.
extern "C" {
static void dirweave_end_by_signal(int number) {
  using dirweave::platform::beside_exists;
  if (beside_exists != 0) {
    unlinkat(dirweave::platform::beside_folder,
             dirweave::platform::beside_temp, 0);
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
  // The signals that end a run remove the file beside the output first.
  // One that the process was started ignoring (as nohup ignores SIGHUP, and
  // a shell a background job's SIGINT) stays ignored.
  for (const int number : kEndingSignals) {
    struct sigaction old {};
    if (sigaction(number, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) {
      continue;
    }
    struct sigaction action {};
    action.sa_handler = dirweave_end_by_signal;
    action.sa_mask = ending_signals();
    action.sa_flags = SA_RESTART;
    sigaction(number, &action, nullptr);
  }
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

OutputOpen OutputFile::open(const char* path, const InputFile& input) {
  close();
  discard();
  // Written directly, as a device or a pipe is: a regular file is emptied
  // first (it is known not to be the input by now).
  const auto in_place = [this](int fd, const struct stat& info) {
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
  // file too) and to compare it with the input.  A directory does not
  // open for writing (EISDIR).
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
      return in_place(fd, out_info);
    }
  } else if (errno != ENOENT) {
    return OutputOpen::kFailed;
  }

  // The name to put the listing under: where the output's symbolic links
  // lead, so that a link stays a link.
  std::string target = path;
  std::string folder;
  std::string name;
  int folder_fd = -1;
  if (follow_links(target) && split(target, folder, name)) {
    do {
      folder_fd = ::open(folder.c_str(), kFolderFlags);
    } while (folder_fd < 0 && errno == EINTR);
  }
  if (folder_fd < 0) {
    if (fd >= 0) {
      ::close(fd);
    }
    return OutputOpen::kFailed;
  }
  struct stat there {};
  const bool exists =
      fstatat(folder_fd, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0;
  if (fd >= 0 && (!exists || !same_file(identity_of(there),
                                        identity_of(out_info)))) {
    // The file opened has no name of its own to be replaced under (a
    // descriptor of another process, a file already removed).
    ::close(folder_fd);
    return in_place(fd, out_info);
  }
  if (fd >= 0) {
    ::close(fd);
  }
  // An output that appeared since it was looked for has not been checked.
  if ((fd < 0 && exists) || (fd >= 0 && !may_replace(folder_fd, out_info))) {
    ::close(folder_fd);
    return OutputOpen::kFailed;
  }
  // Until it takes the old output's modes, the new file is its owner's
  // alone; a new output gets those of any new file.
  const int new_fd = make_beside(folder_fd, name, fd >= 0 ? 0600 : 0666);
  if (new_fd < 0) {
    ::close(folder_fd);
    return OutputOpen::kFailed;
  }
  // Best effort: an owner may be given only by root, and some file systems
  // (FAT) keep no modes.  chown() before chmod(), which chown() may undo.
  if (fd >= 0) {
    const int ignored_owner = fchown(new_fd,
                                     geteuid() == 0 ? out_info.st_uid
                                                    : static_cast<uid_t>(-1),
                                     out_info.st_gid);
    const int ignored_mode = fchmod(new_fd, out_info.st_mode & 07777);
    static_cast<void>(ignored_owner);
    static_cast<void>(ignored_mode);
  }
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

bool OutputFile::commit() {
  if (beside_folder < 0) {
    // Written in place: nothing to move.
    return handle_ < 0;
  }
  bool moved = false;
  if (handle_ < 0) {
    const SignalsHeld held;
    moved = renameat(beside_folder, beside_temp, beside_folder,
                     beside_target) == 0;
    if (moved) {
      beside_exists = 0;
    }
  }
  discard();
  return moved;
}

void OutputFile::discard() {
  if (handle_ >= 0) {
    ::close(fd_of(handle_));
    handle_ = -1;
  }
  if (beside_folder < 0) {
    return;
  }
  {
    const SignalsHeld held;
    if (beside_exists != 0) {
      unlinkat(beside_folder, beside_temp, 0);
      beside_exists = 0;
    }
  }
  ::close(beside_folder);
  beside_folder = -1;
}

}  // namespace platform
}  // namespace dirweave
