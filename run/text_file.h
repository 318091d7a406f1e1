// DOS text files: the layer through which the program reads its input
// listing and writes its output.
//
// On disk both files keep the DOS form: lines end with CR LF, and a Ctrl-Z
// byte may mark the end of the text.  The rest of the program sees text in
// which every line ends in a single line feed: the reader removes carriage
// returns wherever they stand and ends the data at the first Ctrl-Z; the
// writer puts a carriage return before every line feed.  No other byte is
// changed, and bytes are never translated to another character set.
//
// Neither class allocates: each works in a buffer its caller gives it (the
// platform layer's, or a test's).
#ifndef DIRWEAVE_RUN_TEXT_FILE_H_
#define DIRWEAVE_RUN_TEXT_FILE_H_

#include <cstddef>

#include "run/byte_stream.h"

namespace dirweave {

// Reads a DOS text file as a stream of pieces of text.
//
// A piece is a run of the text's bytes, without carriage returns, in the
// reader's buffer.  Pieces follow one another in order and cut lines
// anywhere: one piece may hold many lines, and one line may come in many
// pieces.  One promise holds at every line start: every line that starts
// in a piece has its first kLineHead bytes in that piece, or else all of
// its bytes up to and including its line feed, or (for the last line of a
// text that does not end with a line feed) all of its bytes.
class TextReader {
 public:
  // The bytes of a line's start that are always delivered together.
  static constexpr std::size_t kLineHead = 29;
  // The bytes after the end of every piece that may be read; they lie
  // inside the reader's buffer and their values mean nothing.
  static constexpr std::size_t kPadding = 64;
  // The smallest buffer the reader works with.
  static constexpr std::size_t kMinBuffer = 64;

  // REQUIRES: `buf` has `size` + kPadding bytes; size >= kMinBuffer.
  TextReader(ByteSource& source, char* buf, std::size_t size);

  // Sets `data` and `size` to the next piece (size > 0), valid until the
  // next call.  Returns false at the end of the text (the end of the data
  // or its first Ctrl-Z) and after a read error; from then on it always
  // returns false.  A read error drops the bytes read but not yet given.
  bool read(const char*& data, std::size_t& size);

  // True once a read error has ended the data.
  bool failed() const { return failed_; }

 private:
  // Removes the carriage returns from the bytes read and not yet looked
  // at, moving the rest up to the clean bytes before them; ends the data at
  // a Ctrl-Z.
  void clean();

  // Moves the bytes not yet given (a short line head) to the front of the
  // buffer and reads the next block of the source after them.  Sets
  // at_end_, and failed_ after a read error, when the source has nothing
  // more.
  void fill();

  // Where the next piece must end so that a line that starts less than
  // kLineHead bytes before `stop`, and does not end there, is not cut:
  // that line's start, or else `stop`.
  std::size_t cut_line_head(std::size_t stop) const;

  // The buffer holds, in this order: bytes already given; the clean bytes
  // of the next piece ([start_, clean_)); a gap left by carriage returns
  // removed; bytes read but not yet looked at ([raw_, end_)); kPadding
  // bytes.
  ByteSource& source_;
  char* const buf_;
  const std::size_t size_;
  std::size_t start_ = 0;
  std::size_t clean_ = 0;
  std::size_t raw_ = 0;
  std::size_t end_ = 0;
  bool line_start_ = true;  // the byte at start_ begins a line
  bool at_end_ = false;     // the source has nothing more to give
  bool failed_ = false;
};

// Writes a DOS text file: every line feed goes out as CR LF, every other
// byte unchanged.  Output is gathered in the buffer and handed to the sink
// in large blocks; it is meant for large texts (a caller that writes many
// small ones gathers them first).  The first failed write is remembered, and nothing is
// handed to the sink after it.
class TextWriter {
 public:
  // REQUIRES: `buf` has `size` bytes; size >= 2.
  TextWriter(ByteSink& sink, char* buf, std::size_t size);

  // Writes the `size` bytes at `text`, each line feed preceded by a
  // carriage return.
  void write_text(const char* text, std::size_t size);

  // Hands what is buffered to the sink and closes it.  Returns false if
  // this or any earlier write failed.
  bool close();

  // True once a write has failed.
  bool failed() const { return failed_; }

 private:
  // Hands the buffered bytes to the sink.
  void flush();

  ByteSink& sink_;
  char* const buf_;
  const std::size_t size_;
  std::size_t used_ = 0;
  bool failed_ = false;
};

}  // namespace dirweave

#endif  // DIRWEAVE_RUN_TEXT_FILE_H_
