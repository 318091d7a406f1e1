// The platform layer: everything the program needs of the operating system
// (the console, the two files, the process's start and its memory) behind
// one small interface.  There is one implementation for each kind of system
// (platform_posix.cc, platform_windows.cc); everything above this header is
// the same code everywhere and includes no operating-system header.
#ifndef DIRWEAVE_PLATFORM_PLATFORM_H_
#define DIRWEAVE_PLATFORM_PLATFORM_H_

#include <cassert>
#include <cstddef>
#include <cstdint>

#include "run/byte_stream.h"

namespace dirweave {
namespace platform {

// Called first thing: opens the null device on any of the three standard
// streams that is closed (so that no file the program opens takes the
// console's place), and makes a write to a pipe whose reader has gone fail
// as an ordinary write error rather than end the process.
void start_process();

// The command line's arguments, argument zero first, as the program works
// with them.
struct Arguments {
  int count;
  char** values;
};

// Gives the arguments of the command line that main() got as argc/argv.
// On Windows they are read anew from the system's UTF-16 command line and
// given in UTF-8 (see platform/unicode.h), so that a name in any script
// reaches the file it names; elsewhere they are argc/argv themselves,
// bytes as the system gave them.  REQUIRES: called after start_process().
Arguments arguments(int argc, char** argv);

enum class Console { kOut, kErr };

// Writes the `size` bytes of `text` to standard output or standard error at
// once (nothing is held back), each line feed as the console's line end
// (CR LF on Windows).  A console that cannot be written is ignored, and so
// is one that is the output file itself, once that is open.  On Windows
// `text` is UTF-8, shown as characters on a console and written as UTF-8
// bytes to a file or a pipe; each call must hold whole characters.
void write_console(Console stream, const char* text, std::size_t size);

// The program's memory: a read buffer of `read_size` bytes followed by
// `read_padding` more, and a write buffer of `write_size` bytes.  Sized
// for this platform, the same for the whole run.
struct Buffers {
  char* read;
  std::size_t read_size;
  std::size_t read_padding;
  char* write;
  std::size_t write_size;
};

// Gives the buffers.  REQUIRES: called once; read_padding <= 256.
Buffers buffers(std::size_t read_padding);

// For the implementations of buffers(): buffers of the given sizes in
// static storage, with room for 256 bytes of read padding.
template <std::size_t kReadSize, std::size_t kWriteSize>
Buffers static_buffers(std::size_t read_padding) {
  constexpr std::size_t kSpare = 256;
  alignas(64) static char read_memory[kReadSize + kSpare];
  alignas(64) static char write_memory[kWriteSize];
  assert(read_padding <= kSpare);
  return Buffers{read_memory,
                 kReadSize,
                 read_padding < kSpare ? read_padding : kSpare,
                 write_memory,
                 kWriteSize};
}

// For the implementations of write_console() whose console ends lines with
// CR LF: hands `text` to `write` (a bool(const char*, std::size_t) that
// writes all it is given) in pieces of at most kPiece bytes, each line feed
// made CR LF, and stops at the first piece that cannot be written.
// REQUIRES: kPiece >= 2.
template <std::size_t kPiece, typename Write>
void write_crlf_pieces(const char* text, std::size_t size, Write write) {
  static_assert(kPiece >= 2, "a piece holds a CR LF");
  char piece[kPiece];
  std::size_t used = 0;
  for (const char* const end = text + size; text != end; ++text) {
    if (used + 2 > kPiece) {
      if (!write(piece, used)) {
        return;
      }
      used = 0;
    }
    if (*text == '\n') {
      piece[used++] = '\r';
    }
    piece[used++] = *text;
  }
  if (used > 0) {
    write(piece, used);
  }
}

// The input file, read as bytes.
class InputFile final : public ByteSource {
 public:
  InputFile() = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  // Opens `path` (UTF-8 on Windows, of any length) for reading.  Returns
  // false if it cannot be opened or is a directory.
  bool open(const char* path);
  std::ptrdiff_t read(char* buf, std::size_t size) override;
  // Closes the file; later reads report end of data.
  void close();

 private:
  friend class OutputFile;
  std::intptr_t handle_ = -1;
};

enum class OutputOpen { kOpened, kFailed, kIsInput };

// The output file, written as bytes.
class OutputFile final : public ByteSink {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  // Opens `path` (UTF-8 on Windows, of any length) for writing, creating it
  // if need be, and compares the file it opened with the one `input` has
  // open: if they are the same file (by any name, path or link) it is
  // closed untouched and kIsInput returned.
  // Only then is a regular file emptied; a device or a pipe is not.
  // Returns kFailed if it cannot be opened (an existing file is then left
  // unchanged).  REQUIRES: `input` is open.
  OutputOpen open(const char* path, const InputFile& input);
  bool write(const char* data, std::size_t size) override;
  bool close() override;

 private:
  std::intptr_t handle_ = -1;
};

}  // namespace platform
}  // namespace dirweave

#endif  // DIRWEAVE_PLATFORM_PLATFORM_H_
