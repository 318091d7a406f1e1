// DOS text files: the layer through which the program reads its input
// listing and writes its output.
//
// On disk both files keep the DOS form (CR LF line ends, an optional Ctrl-Z
// marking the end of the text); the rest of the program sees every line
// ending in a single line feed, except where it asks for the bytes as read
// (TextReader::unread()) or puts finished CR LF text straight into the
// output (TextWriter::write_raw(), raw_space()).  Bytes are never
// translated to another character set.
#ifndef DIRWEAVE_RUN_TEXT_FILE_H_
#define DIRWEAVE_RUN_TEXT_FILE_H_

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "run/byte_scan.h"

namespace dirweave {

// Where a TextReader gets its bytes from.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to `size` bytes into `buf`.  Returns the number of bytes read,
  // 0 at end of data, or -1 after a read error.
  virtual std::ptrdiff_t read(char* buf, std::size_t size) = 0;
};

// Where a TextWriter puts its bytes.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Writes all `size` bytes of `data`.  Returns false if they could not all
  // be written.
  virtual bool write(const char* data, std::size_t size) = 0;
  // Finishes writing and releases the destination.  Returns false if that
  // failed (data that was buffered below this sink may be lost).
  virtual bool close() = 0;
};

// A ByteSource and ByteSink over one open file, read and written as bytes
// (a file descriptor on POSIX systems, a C stream elsewhere).
class FileSource final : public ByteSource {
 public:
  // Opens `path` for reading.  Returns null if it cannot be opened or is a
  // directory.
  static std::unique_ptr<FileSource> open(const char* path);
  ~FileSource() override;
  std::ptrdiff_t read(char* buf, std::size_t size) override;
  // Closes the file now; later reads report end of data.
  void close();
  // True if the file at `path` exists and is this same file (by any name,
  // link or spelling of its path).
  bool is_same_file(const char* path) const;

 private:
#ifdef _WIN32
  explicit FileSource(std::FILE* file) : file_(file) {}
  std::FILE* file_;
#else
  explicit FileSource(int fd) : fd_(fd) {}
  int fd_;  // -1 once closed
#endif
};

class FileSink final : public ByteSink {
 public:
  // Creates `path`, or empties it if it exists.  Returns null on failure, in
  // which case an existing file is left unchanged.
  static std::unique_ptr<FileSink> open(const char* path);
  ~FileSink() override;
  bool write(const char* data, std::size_t size) override;
  bool close() override;

 private:
#ifdef _WIN32
  explicit FileSink(std::FILE* file) : file_(file) {}
  std::FILE* file_;
#else
  explicit FileSink(int fd) : fd_(fd) {}
  int fd_;  // -1 once closed
#endif
};

// Reads a DOS text file line by line.  Carriage returns are removed wherever
// they stand, a Ctrl-Z byte ends the data, and every other byte (NUL and
// bytes of 128 or more included) is delivered as it is.  Lines are split only
// at line feeds, so a line of any length arrives whole.
class TextReader {
 public:
  // The number of bytes after the end of each line's view that may be read
  // (they lie inside the reader's buffer; their values mean nothing).
  static constexpr std::size_t kPadding = 128;

  explicit TextReader(ByteSource& source);

  // Stores the next line in `line`, ending with its line feed unless it is
  // the last line of a file that does not end with one.  The view stays
  // valid until the next call, and kPadding bytes after it are readable.
  // Returns false at end of data, and after a read error, in which case a
  // partly read line is dropped and failed() is true.
  bool read_line(std::string_view& line) {
    // Fast path: the line and its CR LF or LF lie in the buffer, with no
    // other carriage return in it.
    if (kept_ == scan_) {
      char* const base = buf_.get();
      const char* const data_end = base + end_;
      const char* p = base + scan_;
      // Loads may run up to 15 bytes past the data, into the padding.
      for (; p < data_end; p += 16) {
        const Chunk16 chunk(p);
        // (byte | 0x10) == 0x1A finds both the line feed (0x0A) and Ctrl-Z.
        const std::uint32_t stops =
            chunk.eq_with_bits(0x10, 0x1A) | chunk.eq('\r');
        if (stops != 0) {
          p += lowest_bit(stops);
          break;
        }
      }
      if (p < data_end) {
        const auto at = static_cast<std::size_t>(p - base);
        if (*p == '\n') {
          line = std::string_view(base + start_, at + 1 - start_);
          start_ = kept_ = scan_ = at + 1;
          return true;
        }
        if (*p == '\r' && p + 1 < data_end && p[1] == '\n') {
          // The carriage return's place takes the line feed.
          base[at] = '\n';
          line = std::string_view(base + start_, at + 1 - start_);
          start_ = kept_ = scan_ = at + 2;
          return true;
        }
        kept_ = scan_ = at;
      } else {
        kept_ = scan_ = end_;
      }
      // Everything before the stop belongs to the line as it is.
    }
    return read_line_slowly(line);
  }

  // For a caller that finds some line ends itself: the bytes read so far
  // that no line has taken yet, carriage returns included, if the next line
  // begins with the first of them; otherwise (after a dropped carriage
  // return) an empty view.  kPadding readable bytes follow the view.
  std::string_view unread() const {
    return kept_ == start_ && scan_ == start_
               ? std::string_view(buf_.get() + start_, end_ - start_)
               : std::string_view(buf_.get() + start_, 0);
  }

  // Passes over the first `size` bytes of unread(), which the caller has
  // taken as whole lines.
  void skip(std::size_t size) { start_ = kept_ = scan_ = start_ + size; }

  // True once a read error has ended the data.
  bool failed() const { return failed_; }

 private:
  // read_line() for the cases its fast path leaves: a carriage return that
  // is not part of a CR LF, a Ctrl-Z, the end of the bytes read so far.
  bool read_line_slowly(std::string_view& line);

  // Moves the unfinished line to the front of the buffer (growing it for a
  // long line) and reads the next block of the source after it.  Sets
  // at_end_, and failed_ after a read error, when the source has nothing
  // more.
  void fill();

  // The buffer holds, in this order: the bytes of the next line found so
  // far, already without carriage returns ([start_, kept_)); a gap left by
  // removed carriage returns ([kept_, scan_)); and bytes read but not yet
  // examined ([scan_, end_)).  The buffer has room for kPadding bytes
  // past capacity_; the kPadding bytes after end_ always hold known values.
  ByteSource& source_;
  std::unique_ptr<char[]> buf_;
  std::size_t capacity_;
  std::size_t start_ = 0;  // first byte of the next line
  std::size_t kept_ = 0;   // end of that line's bytes found so far
  std::size_t scan_ = 0;   // first byte not yet examined
  std::size_t end_ = 0;    // end of the bytes read so far
  bool at_end_ = false;    // the source has nothing more to give
  bool failed_ = false;
};

// Writes a DOS text file: every line feed goes out as CR LF, every other
// byte unchanged.  Output is buffered and handed to the sink in large blocks.
// The first failed write is remembered; nothing more is written after it.
class TextWriter {
 public:
  explicit TextWriter(ByteSink& sink);

  // Writes `text`, each line feed preceded by a carriage return.
  void write_text(std::string_view text);

  // Writes `bytes` exactly as they are: text whose line ends are already
  // CR LF.
  void write_raw(std::string_view bytes) {
    if (bytes.size() <= capacity_ - used_ && !failed_) {
      std::memcpy(buf_.get() + used_, bytes.data(), bytes.size());
      used_ += bytes.size();
      return;
    }
    write_raw_slowly(bytes);
  }

  // The bytes past the room raw_space() gives that may be written over
  // (they lie inside the buffer; they are never written out).
  static constexpr std::size_t kRawSlack = 64;

  // For a caller that puts bytes straight into the buffer: returns where
  // they go and sets `room` to how many may go there (at least `wanted`,
  // after writing out what is buffered if need be), or returns null if the
  // buffer cannot hold `wanted` bytes.  The bytes count as written once
  // commit_raw() says so; any other write before that takes their place.
  char* raw_space(std::size_t wanted, std::size_t& room) {
    if (capacity_ - used_ < wanted) {
      flush();
      if (capacity_ < wanted) {
        return nullptr;
      }
    }
    room = capacity_ - used_;
    return buf_.get() + used_;
  }

  // Counts the first `size` bytes at raw_space() (size <= room) as written.
  void commit_raw(std::size_t size) { used_ += size; }

  // Writes what is buffered and closes the sink.  Returns false if this or
  // any earlier write failed.
  bool close();

  // True once a write has failed.
  bool failed() const { return failed_; }

 private:
  // write_raw() when the bytes do not fit in the buffer as it is.
  void write_raw_slowly(std::string_view bytes);

  // Hands the buffered bytes to the sink.
  void flush();

  ByteSink& sink_;
  std::unique_ptr<char[]> buf_;
  std::size_t capacity_;
  std::size_t used_ = 0;
  bool failed_ = false;
};

}  // namespace dirweave

#endif  // DIRWEAVE_RUN_TEXT_FILE_H_
