// The platform layer: everything the program needs of the operating system
// (the console, the two files, the process's start and its memory) behind
// one small interface.  There is one implementation for each kind of system
// (platform_posix.cc, platform_windows.cc, platform_dos.cc); everything
// above this header is the same code everywhere and includes no
// operating-system header.  This folder is the bottom layer: it includes
// nothing of the rest of the program.
#ifndef DIRWEAVE_PLATFORM_PLATFORM_H_
#define DIRWEAVE_PLATFORM_PLATFORM_H_

#include <cassert>
#include <cstddef>
#include <cstdint>


namespace dirweave {
namespace platform {

// Called first thing: opens the null device on any of the three standard
// streams that is closed (so that no file the program opens takes the
// console's place), makes a write to a pipe whose reader has gone fail as
// an ordinary write error rather than end the process, and sees to it that
// an interrupt (Ctrl-C, Ctrl-Break, a signal that ends the process) first
// removes what the OutputFile has written and not yet put in place.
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
class InputFile {
 public:
  InputFile() = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  // Opens `path` (UTF-8 on Windows, of any length) for reading.  Returns
  // false if it cannot be opened or is a directory.
  bool open(const char* path);
  // Reads up to `size` bytes into `buf`.  Returns the number of bytes read,
  // 0 at end of data, or -1 after a read error.
  std::ptrdiff_t read(char* buf, std::size_t size);
  // Closes the file; later reads report end of data.
  void close();

 private:
  friend class OutputFile;
  std::intptr_t handle_ = -1;
};

enum class OutputOpen { kOpened, kFailed, kIsInput };

// The output file, written as bytes.
//
// A regular file is not written as the listing is made: the listing goes
// into a new file beside it, in the same folder, which commit() puts in
// its place once all of it is written.  Until then the output's name holds
// what it held before the run (or nothing, if there was no such file), and
// after a failure or an interrupt discard() leaves it so, with nothing
// written left behind.  On POSIX systems an output that the new file
// cannot stand in for by a rename (one of several hard links, a bind
// mount, one whose owner, ACL or attributes cannot be copied, one in a
// folder where no new file can be made, whose new file is then made in
// TMPDIR), and on Windows a hard-linked output or one that ReplaceFileW
// cannot replace, has the finished listing copied into it at commit(),
// and keeps all it was; if that copy fails, the new file is kept and
// kept() names it.  A device or a pipe (the null device, a terminal, a FIFO) is
// written directly, and so is a regular file the process was started with
// open (as /dev/stdout of a shell's redirection), which has no name of its
// own to be replaced under.
class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  // Opens `path` (UTF-8 on Windows, of any length) for writing and
  // compares the file it names with the one `input` has open: if they are
  // the same file (by any name, path or link) nothing is written and
  // kIsInput returned.  Returns kFailed if it cannot be written (an
  // existing file is then left unchanged).  REQUIRES: `input` is open.
  OutputOpen open(const char* path, const InputFile& input);
  // Writes all `size` bytes of `data`.  Returns false if they could not all
  // be written.
  bool write(const char* data, std::size_t size);
  // Finishes writing: hands on what is buffered below and closes what is
  // written.  Returns false if that failed.
  bool close();
  // After a close() that succeeded: puts what was written in place of the
  // output file.  Returns false if that failed; nothing written is left,
  // and the output is as it was before the run (on DOS, which has no
  // replacing rename, it may be gone if the old output was removed before
  // the rename failed; on POSIX systems and Windows, after a failed copy
  // into the output, the output may hold part of the listing, and kept()
  // names the file that holds all of it).
  bool commit();
  // Removes what was written, unless it was committed, and leaves the
  // output as it was before the run.  The destructor does the same.
  void discard();
  // After a commit() that failed while the finished listing was being
  // copied into the output itself (an output that cannot be replaced: on
  // POSIX systems see above; on Windows a hard-linked output, or one
  // ReplaceFileW cannot replace): the name of the new file, which holds the
  // whole listing and is kept.  Otherwise nullptr.
  const char* kept() const { return kept_; }

 private:
  std::intptr_t handle_ = -1;
  const char* kept_ = nullptr;
};

}  // namespace platform
}  // namespace dirweave

#endif  // DIRWEAVE_PLATFORM_PLATFORM_H_
