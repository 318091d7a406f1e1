// Long-line conversion: recognises the lines of a PCBoard DIR listing that
// begin a file entry, and turns each entry (its entry line and the
// continuation lines after it) into long-liner form.  The description is
// joined and re-wrapped so that it fills the output lines up to column 79;
// every further physical line carries a '|' in column `mark_pos` and its
// text from column `text_pos`.  Lines before the first entry are copied
// unchanged.
//
// The conversion is a stream: it takes the text in pieces of any size, cut
// anywhere, and writes every byte as soon as it is final.  It holds back
// only what the rules need: a run of spaces at the end of an entry line (as
// a count) and the start of a word whose end is not yet known, at most 79
// bytes, since by then whether it fits on its line is decided.  Its memory
// is the same for lines and entries of any length.
//
// Columns are 1-based; every byte, a tab included, takes one column.
#ifndef DIRWEAVE_CONVERT_LONG_LINE_CONVERSION_H_
#define DIRWEAVE_CONVERT_LONG_LINE_CONVERSION_H_

#include <cstddef>
#include <cstdint>

#include "run/byte_scan.h"
#include "run/text_file.h"

namespace dirweave {

// The bytes of a line that decide whether it begins an entry.
constexpr std::size_t kEntryLineHead = 29;
static_assert(kEntryLineHead <= TextReader::kLineHead,
              "the reader delivers the head of every line whole");

// The last column a word may end in.  A word that would end beyond it
// starts a new physical line.
constexpr std::size_t kLastColumn = 78;

// True if the line whose first bytes are the `size` bytes at `line` begins
// a file entry: its first byte is 'A'-'Z', '0'-'9' or one of
// ! $ # @ _ - { } ~ % ^ ( ), the byte in column 21 is a digit, and the
// bytes in columns 26 and 29 are both '-'.  A line shorter than 29 bytes
// (one with a line feed among its first 29 bytes) never is.
// REQUIRES: the bytes are the whole line, or at least its first 29.
bool is_entry_line(const char* line, std::size_t size);

class LongLineConversion {
 public:
  // The least memory the conversion gathers its output in.
  static constexpr std::size_t kMinBuffer = 128;

  // Writes to `out`, gathering what it writes in the `size` bytes at `buf`
  // first.  REQUIRES: 2 <= mark_pos < text_pos <= 34; size >= kMinBuffer.
  LongLineConversion(int mark_pos, int text_pos, TextWriter& out, char* buf,
                     std::size_t size);

  // Converts the next `size` bytes of the text, and hands what is final to
  // the writer.
  // REQUIRES: every line that starts in the piece has its first
  // kEntryLineHead bytes in it, or all of its bytes up to its line feed or
  // the end of the text; TextReader::kPadding readable bytes follow the
  // piece.  The pieces of a text are those of a TextReader.
  void convert(const char* data, std::size_t size);

  // Ends the text: the last line ends, and the pending entry, if any, is
  // written out.  REQUIRES: called once, after the last piece.
  void finish();

  // True once an entry line has begun an entry that is not yet written.
  bool entry_pending() const { return entry_pending_; }

 private:
  // Where the next byte stands in the current line.
  enum class State {
    kLineStart,  // it begins a line
    kCopy,       // in a line before the first entry, copied unchanged
    kEntryLine,  // in an entry line
    kPrefix,     // in a continuation line, before its first word
    kWordStart,  // in a continuation line where a word may start
    kSpaces,     // after a word and the space written for it
    kWord,       // in a word
  };

  // The operations on the pending entry.  Each takes the bytes at `p`
  // (ending before `end`) that belong to its kind of line, and returns
  // where it stopped: at the end of the piece or just after the line's
  // line feed (with the state back at kLineStart).  start_entry() knows
  // that the first `no_feed` bytes hold no line feed (the entry line's head,
  // when it starts at p).  REQUIRES: no_feed <= end - p.
  const char* start_entry(const char* p, const char* end,
                          std::size_t no_feed);
  const char* append_continuation(const char* p, const char* end);
  const char* copy_line(const char* p, const char* end);

  // append_continuation() in a line's prefix, or at the start of a word:
  // takes the words and lines that follow, as long as they are plain
  // continuation text.  Returns where it stopped, the state telling why.
  const char* take_lines(const char* p, const char* end);

  // take_lines() at the start of a continuation line's text: places the
  // line's words, with the space that ends the line, if they are plain
  // words seen whole in 64 bytes, and returns where its line feed is (from
  // `line`).  Else returns 0 and leaves the line from `line` to the general
  // way: the runs of words before it are placed.  `column` is where the
  // text would start, and then where the next byte goes.
  std::size_t take_plain_line(const char*& line, const char* end,
                              std::size_t& column);

  // take_plain_line() of the line at p with runs of spaces between its
  // words (bit i of `runs` for a space at i followed by a space, of
  // `spaces` for every space), the text starting in `column`: each run of
  // spaces goes out as one.  Returns where the line feed is, or 0 and
  // where the rest of the line starts that is left to the general way;
  // column_ is where the next byte goes.
  struct SpacedLine {
    std::size_t line_end;
    std::size_t rest;
  };
  SpacedLine take_spaced_line(const char* p, const char* end,
                              std::size_t line_end, std::uint64_t spaces,
                              std::uint64_t runs, std::size_t column);

  // Starts to place the `size` bytes of words at p (bit i of `spaces` for
  // a space at i): if they would end past kLastColumn, the words that fit
  // stay and the line breaks before the rest.  Returns how many bytes
  // were placed, or -1 (and nothing placed) if the rest would not fit on
  // the new line either.  `column` is where p would go, and then where the
  // rest goes.
  std::ptrdiff_t break_run(const char* p, std::size_t size,
                           std::uint64_t spaces, std::size_t& column);

  // Writes the `size` bytes of words at p and the space after them; a run
  // of spaces there is one space: returns the first byte after the run
  // (before `end`).  REQUIRES: p[size] is a space.
  const char* emit_words_and_space(const char* p, std::size_t size,
                                   const char* end);

  // append_continuation() in a word: returns where the word ended (at the
  // space after it, or its line feed) or the end of the piece.
  const char* take_word(const char* p, const char* end);

  // Ends the physical line of the pending entry and lays out the next
  // one's start: spaces up to column mark_pos, the '|', spaces up to
  // column text_pos.
  void break_line();

  // Begins an entry at an entry line, writing out the one pending.
  void begin_entry();

  // Writes the pending entry's final line end; clears entry_pending().
  void flush_entry();

  // Ends an entry line whose text ends with the `size` bytes at `text`
  // (written after any spaces held before them): the spaces after the text
  // are dropped and one space is written.  REQUIRES: 16 bytes after
  // size + 1 at `text` are readable.
  void end_entry_line(const char* text, std::size_t size);

  // Ends a continuation line: a word whose end was unknown is placed, and
  // a space written.
  void end_continuation();

  // Places a word of `size` bytes, whose start is held and whose rest is
  // the `rest_size` bytes at `rest`, on the line: the line breaks first if
  // the word would end past kLastColumn.
  void place_word(std::size_t size, const char* rest, std::size_t rest_size);

  // Writes `size` bytes of text and advances the column by as many.
  void write(const char* text, std::size_t size);

  // Adds `size` bytes to the output gathered.  REQUIRES: 16 bytes after
  // them are readable (the reader's padding, or that of the conversion's
  // own bytes).
  void emit(const char* text, std::size_t size) {
    if (size <= gather_room_ - gathered_) {
      // (Through a local pointer: the stores could alias the members.)
      char* const to = gather_ + gathered_;
      gathered_ += size;
      for (std::size_t i = 0; i < size; i += 16) {
        Chunk16(text + i).store(to + i);
      }
      return;
    }
    emit_slowly(text, size);
  }

  // emit() of the `size` bytes at `text`, then of a space.  REQUIRES: 16
  // bytes after size + 1 at `text` are readable.
  void emit_text_and_space(const char* text, std::size_t size) {
    if (size < gather_room_ - gathered_) {
      char* const to = gather_ + gathered_;
      gathered_ += size + 1;
      for (std::size_t i = 0; i <= size; i += 16) {
        Chunk16(text + i).store(to + i);
      }
      to[size] = ' ';  // over the byte that followed the text
      return;
    }
    emit_slowly_with_space(text, size);
  }

  // emit_text_and_space() when the bytes do not fit in the room left.
  void emit_slowly_with_space(const char* text, std::size_t size);

  // emit() when the bytes do not fit in the room left.
  void emit_slowly(const char* text, std::size_t size);

  // Hands the output gathered to the writer.
  void hand_over();

  TextWriter& out_;
  // The output gathered: gathered_ bytes at gather_, which has room for
  // gather_room_ and 16 bytes more for the last store of emit().
  char* const gather_;
  const std::size_t gather_room_;
  std::size_t gathered_ = 0;
  const std::size_t text_pos_;
  // What a line break writes: a line feed, then the next physical line up
  // to column text_pos (text_pos bytes in all); then 16 readable bytes.
  char line_start_[34 + 16];
  State state_ = State::kLineStart;
  bool entry_pending_ = false;
  // Column of the next byte written in the current physical line; it stops
  // growing far beyond column 79, where its value no longer matters.
  std::size_t column_ = 1;
  // Spaces at the end of an entry line seen so far and not yet written.
  std::uint64_t held_spaces_ = 0;
  // The start of a word whose end is not yet known, while it may still fit
  // on its line (once it cannot, it is written as it comes).
  char held_[kLastColumn + 1 + 16] = {};  // and 16 readable bytes
  std::size_t held_size_ = 0;
  bool word_placed_ = false;  // the current word's line is decided
};

}  // namespace dirweave

#endif  // DIRWEAVE_CONVERT_LONG_LINE_CONVERSION_H_
