#include "run/text_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "run/byte_scan.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace dirweave {

namespace {

// Input is read, and output written, in blocks of this size; a line longer
// than half the read buffer makes it grow.
constexpr std::size_t kReadBlock = std::size_t{256} * 1024;
constexpr std::size_t kWriteBlock = std::size_t{256} * 1024;
constexpr char kCtrlZ = 26;

// Returns the first byte in [p, end) that is a carriage return, a line feed
// or a Ctrl-Z, or `end` if there is none.  Loads stay inside [p, end).
const char* find_line_stop(const char* p, const char* end) {
  while (end - p >= 16) {
    const Chunk16 chunk(p);
    // (byte | 0x10) == 0x1A finds both the line feed (0x0A) and Ctrl-Z.
    static_assert(('\n' | 0x10) == kCtrlZ, "line feed and Ctrl-Z differ in bit 4");
    const std::uint32_t stops =
        chunk.eq_with_bits(0x10, kCtrlZ) | chunk.eq('\r');
    if (stops != 0) {
      return p + lowest_bit(stops);
    }
    p += 16;
  }
  while (p < end && *p != '\n' && *p != '\r' && *p != kCtrlZ) {
    ++p;
  }
  return p;
}

// Copies the `size` bytes at `in` to `out`, each line feed preceded by a
// carriage return; returns the end of what was written.  `out` must have
// room for 2 * size bytes.
char* copy_with_crlf(char* out, const char* in, std::size_t size) {
  const char* const end = in + size;
  // Each chunk is stored whole, then the part after its first line feed is
  // overwritten by the next step; the room check above keeps this inside
  // the buffer, since out - in only grows.
  while (end - in >= 16) {
    const Chunk16 chunk(in);
    chunk.store(out);
    const std::uint32_t lf = chunk.eq('\n');
    if (lf == 0) {
      in += 16;
      out += 16;
      continue;
    }
    const unsigned i = lowest_bit(lf);
    out[i] = '\r';
    out[i + 1] = '\n';
    in += i + 1;
    out += i + 2;
  }
  for (; in < end; ++in) {
    if (*in == '\n') {
      *out++ = '\r';
    }
    *out++ = *in;
  }
  return out;
}

}  // namespace

// ---------------------------------------------------------------- files

#ifdef _WIN32

std::unique_ptr<FileSource> FileSource::open(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    return nullptr;
  }
  struct stat info {};
  if (fstat(_fileno(file), &info) != 0 || (info.st_mode & S_IFDIR) != 0) {
    std::fclose(file);
    return nullptr;
  }
  // Reads come in large blocks of their own; the stream adds no buffer.
  std::setvbuf(file, nullptr, _IONBF, 0);
  return std::unique_ptr<FileSource>(new FileSource(file));
}

FileSource::~FileSource() { close(); }

void FileSource::close() {
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
}

std::ptrdiff_t FileSource::read(char* buf, std::size_t size) {
  if (file_ == nullptr) {
    return 0;
  }
  if (std::ferror(file_)) {
    return -1;
  }
  const std::size_t got = std::fread(buf, 1, size, file_);
  if (got == 0 && std::ferror(file_)) {
    return -1;
  }
  return static_cast<std::ptrdiff_t>(got);
}

std::unique_ptr<FileSink> FileSink::open(const char* path) {
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) {
    return nullptr;
  }
  // Writes come in large blocks of their own; the stream adds no buffer.
  std::setvbuf(file, nullptr, _IONBF, 0);
  return std::unique_ptr<FileSink>(new FileSink(file));
}

FileSink::~FileSink() {
  if (file_ != nullptr) {
    std::fclose(file_);
  }
}

bool FileSink::write(const char* data, std::size_t size) {
  return file_ != nullptr && std::fwrite(data, 1, size, file_) == size;
}

bool FileSink::close() {
  if (file_ == nullptr) {
    return false;
  }
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  return closed;
}

#else

std::unique_ptr<FileSource> FileSource::open(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return nullptr;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    ::close(fd);
    return nullptr;
  }
#ifdef POSIX_FADV_SEQUENTIAL
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
  return std::unique_ptr<FileSource>(new FileSource(fd));
}

FileSource::~FileSource() { close(); }

void FileSource::close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

std::ptrdiff_t FileSource::read(char* buf, std::size_t size) {
  if (fd_ < 0) {
    return 0;
  }
  for (;;) {
    const ssize_t got = ::read(fd_, buf, size);
    if (got >= 0) {
      return static_cast<std::ptrdiff_t>(got);
    }
    if (errno != EINTR) {
      return -1;
    }
  }
}

std::unique_ptr<FileSink> FileSink::open(const char* path) {
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    return nullptr;
  }
  return std::unique_ptr<FileSink>(new FileSink(fd));
}

FileSink::~FileSink() {
  if (fd_ >= 0) {
    ::close(fd_);
  }
}

bool FileSink::write(const char* data, std::size_t size) {
  if (fd_ < 0) {
    return false;
  }
  while (size > 0) {
    const ssize_t put = ::write(fd_, data, size);
    if (put < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    if (put == 0) {
      return false;
    }
    data += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

bool FileSink::close() {
  if (fd_ < 0) {
    return false;
  }
  const bool closed = ::close(fd_) == 0;
  fd_ = -1;
  return closed;
}

#endif

#ifdef _WIN32

namespace {

// Identifies the file behind an open handle: its volume and index.
bool file_identity(HANDLE handle, BY_HANDLE_FILE_INFORMATION& info) {
  return handle != INVALID_HANDLE_VALUE &&
         GetFileInformationByHandle(handle, &info) != 0;
}

}  // namespace

bool FileSource::is_same_file(const char* path) const {
  if (file_ == nullptr) {
    return false;
  }
  BY_HANDLE_FILE_INFORMATION in_info{};
  const auto in_handle =
      reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file_)));
  if (!file_identity(in_handle, in_info)) {
    return false;
  }
  HANDLE out_handle = CreateFileA(
      path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (out_handle == INVALID_HANDLE_VALUE) {
    return false;
  }
  BY_HANDLE_FILE_INFORMATION out_info{};
  const bool same = file_identity(out_handle, out_info) &&
                    in_info.dwVolumeSerialNumber ==
                        out_info.dwVolumeSerialNumber &&
                    in_info.nFileIndexHigh == out_info.nFileIndexHigh &&
                    in_info.nFileIndexLow == out_info.nFileIndexLow;
  CloseHandle(out_handle);
  return same;
}

#else

bool FileSource::is_same_file(const char* path) const {
  if (fd_ < 0) {
    return false;
  }
  struct stat in_info {};
  struct stat out_info {};
  if (fstat(fd_, &in_info) != 0 || stat(path, &out_info) != 0) {
    return false;
  }
  return in_info.st_dev == out_info.st_dev && in_info.st_ino == out_info.st_ino;
}

#endif

// ---------------------------------------------------------------- reading

TextReader::TextReader(ByteSource& source)
    : source_(source),
      buf_(new char[kReadBlock + kPadding]),
      capacity_(kReadBlock) {
  std::memset(buf_.get(), 0, kPadding);
}

bool TextReader::read_line_slowly(std::string_view& line) {
  for (;;) {
    char* const base = buf_.get();
    const char* stop = find_line_stop(base + scan_, base + end_);
    const auto run = static_cast<std::size_t>(stop - (base + scan_));
    if (kept_ != scan_ && run > 0) {
      std::memmove(base + kept_, base + scan_, run);
    }
    kept_ += run;
    scan_ += run;
    if (scan_ == end_) {
      if (at_end_) {
        const bool have_line = !failed_ && start_ < kept_;
        if (have_line) {
          line = std::string_view(base + start_, kept_ - start_);
        }
        start_ = kept_ = scan_ = end_;
        return have_line;
      }
      fill();
      continue;
    }
    const char c = base[scan_];
    if (c == '\n') {
      base[kept_] = '\n';
      line = std::string_view(base + start_, kept_ + 1 - start_);
      start_ = kept_ = scan_ = scan_ + 1;
      return true;
    }
    if (c == '\r') {
      ++scan_;  // dropped, wherever it stands
      continue;
    }
    // A Ctrl-Z: the data ends here.
    end_ = scan_;
    at_end_ = true;
  }
}

void TextReader::fill() {
  // Keep only the unfinished line, at the front of the buffer.
  const std::size_t kept = kept_ - start_;
  if (start_ > 0) {
    std::memmove(buf_.get(), buf_.get() + start_, kept);
  }
  start_ = 0;
  kept_ = scan_ = end_ = kept;
  // A line longer than half the buffer makes it grow; it is never split.
  if (capacity_ - end_ < kReadBlock / 2) {
    const std::size_t bigger = capacity_ * 2;
    std::unique_ptr<char[]> grown(new char[bigger + kPadding]);
    std::memcpy(grown.get(), buf_.get(), end_);
    buf_ = std::move(grown);
    capacity_ = bigger;
  }
  // The padding after the data is read as well, so it must hold known
  // bytes, now and after the read.
  std::memset(buf_.get() + end_, 0, kPadding);
  const std::ptrdiff_t got = source_.read(buf_.get() + end_, capacity_ - end_);
  if (got < 0) {
    failed_ = true;
    at_end_ = true;
    return;
  }
  if (got == 0) {
    at_end_ = true;
    return;
  }
  end_ += static_cast<std::size_t>(got);
  std::memset(buf_.get() + end_, 0, kPadding);
}

// ---------------------------------------------------------------- writing

TextWriter::TextWriter(ByteSink& sink)
    : sink_(sink),
      buf_(new char[kWriteBlock + kRawSlack]),
      capacity_(kWriteBlock) {}

void TextWriter::write_text(std::string_view text) {
  const char* next = text.data();
  std::size_t left = text.size();
  while (left > 0 && !failed_) {
    // Each byte takes at most two in the buffer (a line feed gains its CR).
    std::size_t room = (capacity_ - used_) / 2;
    if (room == 0) {
      flush();
      if (failed_) {
        return;
      }
      room = capacity_ / 2;
    }
    const std::size_t take = left < room ? left : room;
    char* const out = buf_.get() + used_;
    used_ = static_cast<std::size_t>(copy_with_crlf(out, next, take) -
                                     buf_.get());
    next += take;
    left -= take;
  }
}

void TextWriter::write_raw_slowly(std::string_view bytes) {
  const char* next = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0 && !failed_) {
    if (used_ == capacity_) {
      flush();
      if (failed_) {
        return;
      }
    }
    const std::size_t room = capacity_ - used_;
    const std::size_t take = left < room ? left : room;
    char* const out = buf_.get() + used_;
    std::memcpy(out, next, take);
    used_ += take;
    next += take;
    left -= take;
  }
}

void TextWriter::flush() {
  if (used_ > 0 && !failed_ && !sink_.write(buf_.get(), used_)) {
    failed_ = true;
  }
  used_ = 0;
}

bool TextWriter::close() {
  flush();
  const bool closed = sink_.close();
  if (!closed) {
    failed_ = true;
  }
  return !failed_;
}

}  // namespace dirweave
