#include "run/text_file.h"

#include <sys/stat.h>

#include <cstring>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#endif

namespace dirweave {

namespace {

constexpr std::size_t kReadBlock = 128 * 1024;
constexpr std::size_t kWriteBlock = 128 * 1024;
constexpr char kCtrlZ = 26;

// Removes every carriage return from the `size` bytes at `data`; returns the
// number of bytes left.
std::size_t remove_carriage_returns(char* data, std::size_t size) {
  char* end = data + size;
  char* out = static_cast<char*>(std::memchr(data, '\r', size));
  if (out == nullptr) {
    return size;
  }
  const char* in = out + 1;
  while (in < end) {
    const char* cr = static_cast<const char*>(
        std::memchr(in, '\r', static_cast<std::size_t>(end - in)));
    const char* stop = cr != nullptr ? cr : end;
    const auto run = static_cast<std::size_t>(stop - in);
    std::memmove(out, in, run);
    out += run;
    in = stop + 1;
  }
  return static_cast<std::size_t>(out - data);
}

}  // namespace

// ---------------------------------------------------------------- files

std::unique_ptr<FileSource> FileSource::open(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    return nullptr;
  }
  struct stat info {};
  if (fstat(fileno(file), &info) != 0 || S_ISDIR(info.st_mode)) {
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
  if (file_ == nullptr) {
    return false;
  }
  struct stat in_info {};
  struct stat out_info {};
  if (fstat(fileno(file_), &in_info) != 0 || stat(path, &out_info) != 0) {
    return false;
  }
  return in_info.st_dev == out_info.st_dev && in_info.st_ino == out_info.st_ino;
}

#endif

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

// ---------------------------------------------------------------- reading

TextReader::TextReader(ByteSource& source)
    : source_(source),
      buf_(new char[kReadBlock]),
      capacity_(kReadBlock) {}

bool TextReader::read_line(std::string_view& line) {
  for (;;) {
    if (scan_ < end_) {
      const char* base = buf_.get();
      const auto* lf = static_cast<const char*>(
          std::memchr(base + scan_, '\n', end_ - scan_));
      if (lf != nullptr) {
        const auto next = static_cast<std::size_t>(lf - base) + 1;
        line = std::string_view(base + start_, next - start_);
        start_ = scan_ = next;
        return true;
      }
      scan_ = end_;
    }
    if (at_end_) {
      const bool have_line = !failed_ && start_ < end_;
      if (have_line) {
        line = std::string_view(buf_.get() + start_, end_ - start_);
      }
      start_ = scan_ = end_;
      return have_line;
    }
    fill();
  }
}

void TextReader::fill() {
  // Keep only the unfinished line, at the front of the buffer.
  if (start_ > 0) {
    std::memmove(buf_.get(), buf_.get() + start_, end_ - start_);
    end_ -= start_;
    scan_ -= start_;
    start_ = 0;
  }
  // A line longer than the buffer makes it grow; it is never split.
  if (capacity_ - end_ < kReadBlock / 2) {
    const std::size_t bigger = capacity_ * 2;
    std::unique_ptr<char[]> grown(new char[bigger]);
    std::memcpy(grown.get(), buf_.get(), end_);
    buf_ = std::move(grown);
    capacity_ = bigger;
  }
  char* block = buf_.get() + end_;
  const std::ptrdiff_t got = source_.read(block, capacity_ - end_);
  if (got < 0) {
    failed_ = true;
    at_end_ = true;
    return;
  }
  if (got == 0) {
    at_end_ = true;
    return;
  }
  auto size = static_cast<std::size_t>(got);
  if (const void* ctrl_z = std::memchr(block, kCtrlZ, size)) {
    size = static_cast<std::size_t>(static_cast<const char*>(ctrl_z) - block);
    at_end_ = true;
  }
  end_ += remove_carriage_returns(block, size);
}

// ---------------------------------------------------------------- writing

TextWriter::TextWriter(ByteSink& sink)
    : sink_(sink), buf_(new char[kWriteBlock]), capacity_(kWriteBlock) {}

void TextWriter::write_text(std::string_view text) {
  if (failed_) {
    return;
  }
  const char* next = text.data();
  const char* end = next + text.size();
  while (next < end) {
    const char* lf = static_cast<const char*>(
        std::memchr(next, '\n', static_cast<std::size_t>(end - next)));
    const char* stop = lf != nullptr ? lf : end;
    // Copy the run before the line feed, a buffer's worth at a time.
    while (next < stop) {
      if (used_ == capacity_) {
        flush();
        if (failed_) {
          return;
        }
      }
      const std::size_t room = capacity_ - used_;
      const auto left = static_cast<std::size_t>(stop - next);
      const std::size_t run = left < room ? left : room;
      std::memcpy(buf_.get() + used_, next, run);
      used_ += run;
      next += run;
    }
    if (lf == nullptr) {
      break;
    }
    if (capacity_ - used_ < 2) {
      flush();
      if (failed_) {
        return;
      }
    }
    buf_[used_++] = '\r';
    buf_[used_++] = '\n';
    next = lf + 1;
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
