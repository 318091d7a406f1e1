// DOS text files: the layer through which the program reads its input
// listing and writes its output.
//
// On disk both files keep the DOS form: lines end with CR LF, and a Ctrl-Z
// byte may mark the end of the text.  The rest of the program sees text in
// which every line ends in a single line feed: the reader removes carriage
// returns wherever they stand and ends the data at the first Ctrl-Z; the
// writer ends each line it is told to with CR LF.  No other byte is
// changed, and bytes are never translated to another character set.
//
// Neither class allocates: each works in a buffer its caller gives it (the
// platform layer's, or a test's).
#ifndef DIRWEAVE_IO_TEXT_FILE_H_
#define DIRWEAVE_IO_TEXT_FILE_H_

#include <cstddef>

#include "classify/classify.h"
#include "io/byte_stream.h"

namespace dirweave {

inline namespace DIRWEAVE_CLASSIFIER_NS {
// Reads a DOS text file as a stream of pieces of text.
//
// A piece is a run of the text's bytes, without carriage returns, in the
// reader's buffer.  Pieces follow one another in order and cut lines
// anywhere: one piece may hold many lines, and one line may come in many
// pieces.  Each byte of the text is given once.  `padding` bytes after
// every piece may be read; they lie in the reader's buffer and their
// values mean nothing.
class TextReader {
 public:
  // The smallest buffer the reader works with.
  static constexpr std::size_t kMinBuffer = 64;
  // The least padding the reader works with (it marks the end of the data
  // read there, for the classifiers).
  static constexpr std::size_t kMinPadding = classify::kOverread + 1;

  // `buf` has `size` + `padding` bytes.  With size < kMinBuffer or
  // padding < kMinPadding the reader is not usable(): it reads nothing.
  TextReader(ByteSource& source, char* buf, std::size_t size,
             std::size_t padding);

  // Sets `data` and `size` to the next piece (size > 0), valid until the
  // next call.  Returns false at the end of the text (the end of the data
  // or its first Ctrl-Z), after a read error, and if the reader is not
  // usable(); from then on it always returns false.  A read error drops
  // the bytes read but not yet given.
  bool read(const char*& data, std::size_t& size);

  // True once a read error has ended the data.
  bool failed() const { return failed_; }
  // True if the buffer and padding it was given are ones it works with.
  bool usable() const { return usable_; }
  // The bytes after each piece that may be read.
  std::size_t padding() const { return padding_; }

 private:
  // Reads the next block of the source into the whole buffer (every byte
  // before it was given), ends the data at a Ctrl-Z there and removes the
  // carriage returns.  Sets at_end_, and failed_ after a read error, when
  // the source has nothing more.
  void fill();

  // The buffer holds bytes already given, then the clean bytes not yet
  // given ([start_, clean_)), then the padding.
  ByteSource& source_;
  char* const buf_;
  const std::size_t size_;
  const std::size_t padding_;
  const bool usable_;
  std::size_t start_ = 0;
  std::size_t clean_ = 0;
  bool at_end_ = false;  // the source has nothing more to give
  bool failed_ = false;
};

// Writes a DOS text file: the bytes of its lines unchanged, and CR LF at
// the end of each line.  Output is gathered in the buffer and handed to
// the sink in large blocks.  The first failed write is remembered, and
// nothing is handed to the sink after it.
class TextWriter {
 public:
  // The bytes of its buffer the writer keeps for copies that run on.
  static constexpr std::size_t kSlack = classify::kOverread;
  // The smallest buffer the writer works with.
  static constexpr std::size_t kMinBuffer = kSlack + 2;

  // REQUIRES: `buf` has `size` bytes; size >= kMinBuffer.
  TextWriter(ByteSink& sink, char* buf, std::size_t size);

  // Writes the `size` bytes at `text`, part of a line.
  // REQUIRES: no line feed among them; classify::kOverread bytes after
  // them may be read.
  DIRWEAVE_ALWAYS_INLINE void write(const char* text, std::size_t size) {
    char* const to = next_;
    if (size <= static_cast<std::size_t>(limit_ - to)) {
      next_ = to + size;
      classify::copy(to, text, size);
      return;
    }
    write_slowly(text, size);
  }

  // Writes one byte, part of a line.  REQUIRES: c is not a line feed.
  DIRWEAVE_ALWAYS_INLINE void put(char c) {
    if (next_ == limit_) {
      flush();
    }
    *next_++ = c;
  }

  // Ends the line: CR LF.
  DIRWEAVE_ALWAYS_INLINE void end_line() {
    if (limit_ - next_ < 2) {
      flush();
    }
    char* const to = next_;
    next_ = to + 2;
    to[0] = '\r';
    to[1] = '\n';
  }

  // Writes `count` times the byte c, part of a line.  REQUIRES: c is not a
  // line feed.
  DIRWEAVE_ALWAYS_INLINE void fill(char c, std::size_t count) {
    char* const to = next_;
    if (count <= static_cast<std::size_t>(limit_ - to)) {
      next_ = to + count;
      classify::fill(to, c, count);
      return;
    }
    fill_slowly(c, count);
  }

  // Ends the line, as end_line() does, and begins the next with `before`
  // times the byte c, then the byte `mark`, then `after` times c, as
  // fill() and put() do.  REQUIRES: no line feed among the bytes.
  DIRWEAVE_ALWAYS_INLINE void end_line_then_fill(char c, std::size_t before,
                                                 char mark,
                                                 std::size_t after) {
    char* const to = next_;
    if (before + after + 3 <= static_cast<std::size_t>(limit_ - to)) {
      to[0] = '\r';
      to[1] = '\n';
      classify::fill(to + 2, c, before);
      to[2 + before] = mark;
      classify::fill(to + 3 + before, c, after);
      next_ = to + 3 + before + after;
      return;
    }
    end_line();
    fill(c, before);
    put(mark);
    fill(c, after);
  }

  // Hands what is buffered to the sink and closes it.  Returns false if
  // this or any earlier write failed.
  bool close();

  // True once a write has failed.
  bool failed() const { return failed_; }

 private:
  // write() and fill() of more bytes than the room left.
  void write_slowly(const char* text, std::size_t size);
  void fill_slowly(char c, std::size_t count);

  // Hands the buffered bytes to the sink.
  void flush();

  ByteSink& sink_;
  char* const buf_;
  // Where the next byte goes, and the end of the buffer less the slack
  // (copies that run on stay inside).
  char* next_;
  char* const limit_;
  bool failed_ = false;
};

}  // namespace DIRWEAVE_CLASSIFIER_NS
}  // namespace dirweave

#endif  // DIRWEAVE_IO_TEXT_FILE_H_
