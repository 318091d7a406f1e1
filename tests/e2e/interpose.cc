// A test double for the end-to-end tests of the output on Linux: a shared
// library that the program is run with (LD_PRELOAD), standing between it
// and the C library to make happen, at a chosen call, what a real system
// does now and then and no test can time: another process's symbolic link
// appearing under the new file's name, a signal at a given moment, a short
// write, a failing close().  DIRWEAVE_INTERPOSE names the one event:
//
//   link_at_new_file     a symbolic link to "planted" made under the name
//                        of each of the first new files (".dirweave-" in
//                        their names) just before the program makes it: of
//                        as many as DIRWEAVE_INTERPOSE_COUNT says (one
//                        unless it says)
//   signal_at_new_file   SIGTERM sent the moment the first new file is made,
//                        before the call that made it returns
//   signal_in_handler    SIGTERM at the first write into the new file, and
//                        SIGHUP while its handler removes that file
//   short_writes         every write and pwrite writes at most 7 bytes
//   close_fails          the close() of the new file fails (EIO), as NFS
//                        may report a write error only there
//   close_of_output_fails  the close() of the old output, opened to be
//                        written in place, fails (EIO)
//   signal_in_place      SIGINT after the first piece of the listing is
//                        copied into the old output
//   read_fails           every pread fails (EIO): the listing cannot be
//                        read back to be copied into the old output
//   output_appears       the output "appeared" (with a line "appeared") made
//                        just after the program found no output there
//   lstat_fails          every lstat fails (EIO), as on a failing disk
//   attributes_unlisted  every flistxattr fails with ENOTSUP, as on a file
//                        system that keeps no extended attributes
//   attributes_unreadable  every flistxattr of a file other than the new
//                        one fails (EIO)
//   attribute_changed    every fsetxattr stores its value with the last
//                        byte changed, as a file system that keeps
//                        another value than it was given
//   attribute_lengthened  every fsetxattr stores its value with a byte more
//   new_file_refused     no new file can be made: each open that would
//                        make one fails with ENOSPC (no free inode)
//   signal_after_rename  the moment the new file is renamed over the
//                        output, another process's file (a line
//                        "appeared") made under the new file's old name,
//                        and SIGINT sent
//   writes_nothing       every write into the new file writes nothing
//                        (returns 0), as a device that takes no more
//   pwrites_nothing      every pwrite writes nothing
//   truncate_fails       every ftruncate fails (EIO)
//   owner_ignored        every fchown does nothing and reports success,
//                        as a file system that keeps no owners
//   mode_ignored         every fchmod does nothing and reports success
//   output_taken_by_folder  a folder made under the output's name just
//                        before the new file is renamed to it
//   signal_after_removal  SIGINT the moment a new file is removed (once
//                        the listing is copied into the old output)
//   loaded               the process ends at once with the status
//                        kLoadedStatus, before the program starts: what
//                        interposed.sh asks first, to know that the
//                        double is in the program (a program linked
//                        statically has no dynamic loader to put it there)
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cstdlib>

namespace {

bool is(const char* event) {
  const char* const chosen = std::getenv("DIRWEAVE_INTERPOSE");
  return chosen != nullptr && std::strcmp(chosen, event) == 0;
}

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

bool is_new_file(const char* path) {
  return std::strstr(path, ".dirweave-") != nullptr;
}

// Whether the descriptor `fd` is open on a new file, by its name.
bool is_new_file_fd(int fd) {
  char link[64];
  char target[4096 + 1];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t got = readlink(link, target, sizeof target - 1);
  if (got < 0) {
    return false;
  }
  target[got] = '\0';
  return is_new_file(target);
}

int new_file_fd = -1;
int output_fd = -1;
bool done = false;

// Whether a link goes under the name of this new file.
bool links_left() {
  static long left = -1;
  if (left < 0) {
    const char* const count = std::getenv("DIRWEAVE_INTERPOSE_COUNT");
    left = count == nullptr ? 1 : std::strtol(count, nullptr, 10);
  }
  return left-- > 0;
}

// Makes the file `path` in `dirfd` with the line "appeared", as another
// process would.
void make_appeared(int dirfd, const char* path) {
  using OpenAt = int (*)(int, const char*, int, ...);
  const int made =
      next<OpenAt>("openat")(dirfd, path, O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (made >= 0) {
    static const char kLine[] = "appeared\n";
    const ssize_t ignored = ::write(made, kLine, sizeof kLine - 1);
    static_cast<void>(ignored);
    ::close(made);
  }
}

int opened(int dirfd, const char* path, int flags, mode_t mode,
           const char* name) {
  using OpenAt = int (*)(int, const char*, int, ...);
  const bool creates = (flags & O_CREAT) != 0 && is_new_file(path);
  if (creates && is("link_at_new_file") && links_left()) {
    symlinkat("planted", dirfd, path);
  }
  if (creates && is("new_file_refused")) {
    errno = ENOSPC;
    return -1;
  }
  const int fd = next<OpenAt>(name)(dirfd, path, flags, mode);
  if (fd >= 0 && creates) {
    new_file_fd = fd;
    if (!done && is("signal_at_new_file")) {
      done = true;
      kill(getpid(), SIGTERM);
    }
  }
  if ((flags & O_ACCMODE) == O_WRONLY && (flags & O_CREAT) == 0) {
    if (fd >= 0) {
      output_fd = fd;
    } else if (errno == ENOENT && !done && is("output_appears")) {
      done = true;
      make_appeared(dirfd, path);
      errno = ENOENT;
    }
  }
  return fd;
}

mode_t mode_of(int flags, va_list args) {
  return (flags & O_CREAT) != 0 ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

std::size_t limited(std::size_t size) {
  return is("short_writes") && size > 7 ? 7 : size;
}

// The status of a process that had the double and was asked if it had.
constexpr int kLoadedStatus = 99;

__attribute__((constructor)) void end_if_asked_whether_loaded() {
  if (is("loaded")) {
    _exit(kLoadedStatus);
  }
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_of(flags, args);
  va_end(args);
  return opened(AT_FDCWD, path, flags, mode, "openat");
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_of(flags, args);
  va_end(args);
  return opened(AT_FDCWD, path, flags, mode, "openat64");
}

int openat(int dirfd, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_of(flags, args);
  va_end(args);
  return opened(dirfd, path, flags, mode, "openat");
}

int openat64(int dirfd, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_of(flags, args);
  va_end(args);
  return opened(dirfd, path, flags, mode, "openat64");
}

ssize_t write(int fd, const void* data, size_t size) {
  using Write = ssize_t (*)(int, const void*, size_t);
  static bool signalled = false;
  if (fd == new_file_fd && !signalled && is("signal_in_handler")) {
    signalled = true;
    kill(getpid(), SIGTERM);
  }
  if (fd == new_file_fd && is("writes_nothing")) {
    return 0;
  }
  return next<Write>("write")(fd, data, limited(size));
}

ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) {
  using PWrite = ssize_t (*)(int, const void*, size_t, off_t);
  if (is("pwrites_nothing")) {
    return 0;
  }
  const ssize_t wrote = next<PWrite>("pwrite")(fd, data, limited(size), offset);
  static bool signalled = false;
  if (wrote > 0 && !signalled && is("signal_in_place")) {
    signalled = true;
    kill(getpid(), SIGINT);
  }
  return wrote;
}

ssize_t pwrite64(int fd, const void* data, size_t size, off64_t offset) {
  using PWrite = ssize_t (*)(int, const void*, size_t, off64_t);
  if (is("pwrites_nothing")) {
    return 0;
  }
  const ssize_t wrote =
      next<PWrite>("pwrite64")(fd, data, limited(size), offset);
  static bool signalled = false;
  if (wrote > 0 && !signalled && is("signal_in_place")) {
    signalled = true;
    kill(getpid(), SIGINT);
  }
  return wrote;
}

ssize_t pread(int fd, void* data, size_t size, off_t offset) {
  using PRead = ssize_t (*)(int, void*, size_t, off_t);
  if (is("read_fails")) {
    errno = EIO;
    return -1;
  }
  return next<PRead>("pread")(fd, data, size, offset);
}

ssize_t pread64(int fd, void* data, size_t size, off64_t offset) {
  using PRead = ssize_t (*)(int, void*, size_t, off64_t);
  if (is("read_fails")) {
    errno = EIO;
    return -1;
  }
  return next<PRead>("pread64")(fd, data, size, offset);
}

int close(int fd) {
  using Close = int (*)(int);
  const int closed = next<Close>("close")(fd);
  const bool fails = (fd == new_file_fd && is("close_fails")) ||
                     (fd == output_fd && is("close_of_output_fails"));
  if (fd == new_file_fd) {
    new_file_fd = -1;
  }
  if (fd == output_fd) {
    output_fd = -1;
  }
  if (fails) {
    errno = EIO;
    return -1;
  }
  return closed;
}

int unlinkat(int dirfd, const char* path, int flags) {
  using UnlinkAt = int (*)(int, const char*, int);
  static bool signalled = false;
  if (!signalled && is("signal_in_handler")) {
    signalled = true;
    kill(getpid(), SIGHUP);
  }
  const int removed = next<UnlinkAt>("unlinkat")(dirfd, path, flags);
  if (removed == 0 && !signalled && is_new_file(path) &&
      is("signal_after_removal")) {
    signalled = true;
    kill(getpid(), SIGINT);
  }
  return removed;
}

#if defined(__GLIBC__) && !__GLIBC_PREREQ(2, 33)
// Before glibc 2.33, lstat() is an inline function of <sys/stat.h> that
// calls __lxstat(), which is what a program built so calls.
// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
int __lxstat(int version, const char* path, struct stat* info) {
  using LStat = int (*)(int, const char*, struct stat*);
  if (is("lstat_fails")) {
    errno = EIO;
    return -1;
  }
  return next<LStat>("__lxstat")(version, path, info);
}

// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
int __lxstat64(int version, const char* path, struct stat64* info) {
  using LStat = int (*)(int, const char*, struct stat64*);
  if (is("lstat_fails")) {
    errno = EIO;
    return -1;
  }
  return next<LStat>("__lxstat64")(version, path, info);
}
#else
int lstat(const char* path, struct stat* info) {
  using LStat = int (*)(const char*, struct stat*);
  if (is("lstat_fails")) {
    errno = EIO;
    return -1;
  }
  return next<LStat>("lstat")(path, info);
}

int lstat64(const char* path, struct stat64* info) {
  using LStat = int (*)(const char*, struct stat64*);
  if (is("lstat_fails")) {
    errno = EIO;
    return -1;
  }
  return next<LStat>("lstat64")(path, info);
}
#endif

ssize_t flistxattr(int fd, char* names, size_t size) {
  using FListXattr = ssize_t (*)(int, char*, size_t);
  if (is("attributes_unlisted")) {
    errno = ENOTSUP;
    return -1;
  }
  if (is("attributes_unreadable") && !is_new_file_fd(fd)) {
    errno = EIO;
    return -1;
  }
  return next<FListXattr>("flistxattr")(fd, names, size);
}

int fsetxattr(int fd, const char* name, const void* value, size_t size,
              int flags) {
  using FSetXattr = int (*)(int, const char*, const void*, size_t, int);
  const bool changed = is("attribute_changed") && size > 0;
  const bool lengthened = is("attribute_lengthened");
  if (!changed && !lengthened) {
    return next<FSetXattr>("fsetxattr")(fd, name, value, size, flags);
  }
  static char other[65536 + 1];
  if (size >= sizeof other) {
    errno = E2BIG;
    return -1;
  }
  std::memcpy(other, value, size);
  if (changed) {
    other[size - 1] = static_cast<char>(other[size - 1] ^ 1);
  } else {
    other[size++] = '!';
  }
  return next<FSetXattr>("fsetxattr")(fd, name, other, size, flags);
}

int ftruncate(int fd, off_t length) {
  using FTruncate = int (*)(int, off_t);
  if (is("truncate_fails")) {
    errno = EIO;
    return -1;
  }
  return next<FTruncate>("ftruncate")(fd, length);
}

int ftruncate64(int fd, off64_t length) {
  using FTruncate = int (*)(int, off64_t);
  if (is("truncate_fails")) {
    errno = EIO;
    return -1;
  }
  return next<FTruncate>("ftruncate64")(fd, length);
}

int fchown(int fd, uid_t owner, gid_t group) {
  using FChown = int (*)(int, uid_t, gid_t);
  if (is("owner_ignored")) {
    return 0;
  }
  return next<FChown>("fchown")(fd, owner, group);
}

int fchmod(int fd, mode_t mode) {
  using FChmod = int (*)(int, mode_t);
  if (is("mode_ignored")) {
    return 0;
  }
  return next<FChmod>("fchmod")(fd, mode);
}

int renameat(int from_dirfd, const char* from, int to_dirfd, const char* to) {
  using RenameAt = int (*)(int, const char*, int, const char*);
  if (is_new_file(from) && is("output_taken_by_folder")) {
    mkdirat(to_dirfd, to, 0755);
  }
  const int renamed = next<RenameAt>("renameat")(from_dirfd, from, to_dirfd, to);
  if (renamed == 0 && is_new_file(from) && is("signal_after_rename")) {
    make_appeared(from_dirfd, from);
    kill(getpid(), SIGINT);
  }
  return renamed;
}

}  // extern "C"
