// The platform layer on Linux and the other POSIX systems.
//
// Large-file offsets before any header, so that a 32-bit build reads and
// writes files over 2 GiB.  The name is the C library's own.
#ifndef _FILE_OFFSET_BITS
// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
#define _FILE_OFFSET_BITS 64
#endif

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>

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

OutputFile::~OutputFile() { close(); }

OutputOpen OutputFile::open(const char* path, const InputFile& input) {
  close();
  // Opened without O_TRUNC: the file is emptied only once it is known not
  // to be the input, so nothing can change between the check and the open.
  // A directory cannot be opened for writing (EISDIR).
  int fd = -1;
  do {
    fd = ::open(path, O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    return OutputOpen::kFailed;
  }
  struct stat out_info {};
  struct stat in_info {};
  // A file whose identity is unknown is not emptied.
  if (fstat(fd, &out_info) != 0 || input.handle_ < 0 ||
      fstat(fd_of(input.handle_), &in_info) != 0) {
    ::close(fd);
    return OutputOpen::kFailed;
  }
  if (out_info.st_dev == in_info.st_dev && out_info.st_ino == in_info.st_ino) {
    ::close(fd);
    return OutputOpen::kIsInput;
  }
  // Devices (the null device, a terminal) and pipes keep what they have.
  if (S_ISREG(out_info.st_mode) && ftruncate(fd, 0) != 0) {
    ::close(fd);
    return OutputOpen::kFailed;
  }
  if (S_ISREG(out_info.st_mode)) {
    for (int index = 0; index < 2; ++index) {
      struct stat console_info {};
      console_is_output[index] =
          fstat(index == 0 ? STDOUT_FILENO : STDERR_FILENO, &console_info) ==
              0 &&
          console_info.st_dev == out_info.st_dev &&
          console_info.st_ino == out_info.st_ino;
    }
  }
  handle_ = fd;
  return OutputOpen::kOpened;
}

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
  // Written in place for now: nothing to move.
  return true;
}

void OutputFile::discard() {}

}  // namespace platform
}  // namespace dirweave
