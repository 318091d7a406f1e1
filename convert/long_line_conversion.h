// Long-line conversion: recognises the lines of a PCBoard DIR listing that
// begin a file entry, and turns each entry (its entry line and the
// continuation lines after it) into long-liner form.  The description is
// joined and re-wrapped so that it fills the output lines up to column 79;
// every further physical line carries a '|' in column `mark_pos` and its
// text from column `text_pos`.
//
// Columns are 1-based; every byte, a tab included, takes one column.
#ifndef DIRWEAVE_CONVERT_LONG_LINE_CONVERSION_H_
#define DIRWEAVE_CONVERT_LONG_LINE_CONVERSION_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "run/text_file.h"

namespace dirweave {

// The last column a word may end in.  A word that would end beyond it
// starts a new physical line.
constexpr std::size_t kLastColumn = 78;

// True if `line` begins a file entry: its first byte is 'A'-'Z', '0'-'9' or
// one of ! $ # @ _ - { } ~ % ^ ( ), the byte in column 21 is a digit, and
// the bytes in columns 26 and 29 are both '-'.  A line shorter than 29 bytes
// never is.
bool is_entry_line(std::string_view line);

// The long line of the entry being converted, and the operations on it.
// Settings must satisfy 2 <= mark_pos < text_pos; the program keeps
// text_pos <= 34.  The buffer grows as an entry needs, so an entry of any
// size converts whole; it is kept and reused from one entry to the next.
class LongLineConversion {
 public:
  LongLineConversion(int mark_pos, int text_pos);

  // Begins a new long line from the entry line `line`: its trailing spaces
  // and line feed are dropped and a space and a line end (CR LF) put in
  // their place.  The entry line is never wrapped.  Sets entry_pending().
  void start_entry(std::string_view line);

  // Re-flows the continuation line `line` into the pending long line: its
  // '|' prefix and leading spaces are dropped, each run of spaces becomes
  // one space, a space ends the line's text, and a word that would end past
  // column 78 starts a new physical line.  Requires entry_pending().
  void append_continuation(std::string_view line);

  // The bytes after a line's end that append_padded_continuation() may
  // read.
  static constexpr std::size_t kLinePadding = 16;

  // append_continuation() for a line followed by at least kLinePadding
  // readable bytes (as TextReader delivers its lines); their values do not
  // matter.
  void append_padded_continuation(std::string_view line);

  // A quicker way for the most common lines, taken straight from the bytes
  // of a DOS text file.  `bytes` must be followed by at least kDosPadding
  // readable bytes.  Takes the lines at the start of `bytes`, one after the
  // other, as long as each is a whole line that ends with CR LF or LF,
  // holds no other carriage return or Ctrl-Z, and is
  //   - an entry line: flushes the pending entry, if any, to `out` and
  //     starts a new one from the line, as flush_entry() and start_entry()
  //     would;
  //   - or, while an entry is pending, a continuation line with a prefix of
  //     at most 63 bytes and 1 to 63 bytes of text without '|' after it:
  //     appends it as append_continuation() would.
  // Stops at the first other line (which then takes the ordinary way) and
  // after a write to `out` fails.  Returns the number of bytes taken, line
  // ends included.  The entry it starts may be built in the buffer of
  // `out`: until it is flushed (to `out`), nothing else may be written to
  // `out`.
  static constexpr std::size_t kDosPadding = 128;
  std::size_t take_dos_lines(std::string_view bytes, TextWriter& out);

  // Writes the long line, CR LF line ends and all, to `out` and clears
  // entry_pending().
  void flush_entry(TextWriter& out);

  // True between start_entry() and flush_entry().
  bool entry_pending() const { return entry_pending_; }

  // The converted text so far, as it will be written: one or more physical
  // lines, each ending with a space and CR LF.  Meaningful while
  // entry_pending().
  std::string_view long_line() const {
    return std::string_view(line_, write_pos_ + 2);
  }

  // Column, within the last physical line, of that line's final CR LF.
  std::size_t column() const { return column_; }

 private:
  // Moves the long line to the own buffer, grown to hold at least
  // `needed` + 1 bytes (and its slack), keeping the first write_pos_.
  void grow(std::size_t needed);

  // Builds the coming long line in the conversion's own buffer, with room
  // for an entry line of `length` bytes and its line end.
  void use_own_buffer(std::size_t length);

  // Ends the entry line of `length` bytes at the start of the long line
  // with a space and CR LF, and makes the entry pending.
  void end_entry_line(std::size_t length);

  // Appends `size` (1 to 64) bytes of plain text: words separated by single
  // spaces, with no '|' or line feed; bit i of `spaces` tells that byte i is
  // a space.  Ends the text as append_continuation() does.
  void append_plain(const char* text, std::size_t size, std::uint64_t spaces);

  // take_dos_lines() for its first line: returns the bytes taken, or 0.
  std::size_t take_dos_line(const char* b, std::size_t size, TextWriter& out);

  // Appends the continuation text [in, end) by the general rules, word by
  // word, and ends it with a space and CR LF.
  void append_words(const char* in, const char* end);

  std::size_t mark_pos_;
  std::size_t text_pos_;
  // What a line break writes (text_pos_ + 1 bytes, then at least 16 more
  // for 16-byte copies): the CR LF that ends the physical line, then the
  // next line's '|' mark and spaces up to column text_pos_.
  std::unique_ptr<char[]> line_start_;
  // The conversion's own buffer for the long line: own_capacity_ bytes,
  // then kSlack more that copies may run into.
  std::unique_ptr<char[]> own_;
  std::size_t own_capacity_;
  // Where the long line is built: the own buffer, or (from
  // take_dos_lines()) the free end of the buffer of in_writer_, which then
  // has kSlack more bytes after capacity_ as well.
  char* line_;
  std::size_t capacity_;
  TextWriter* in_writer_ = nullptr;
  // A copy of the line append_continuation() was given, with padding.
  std::unique_ptr<char[]> scratch_;
  std::size_t scratch_capacity_ = 0;
  // Index of the long line's final CR; the next byte goes there.
  std::size_t write_pos_ = 0;
  // Column of the byte at write_pos_ within its physical line.
  std::size_t column_ = 1;
  bool entry_pending_ = false;
};

}  // namespace dirweave

#endif  // DIRWEAVE_CONVERT_LONG_LINE_CONVERSION_H_
