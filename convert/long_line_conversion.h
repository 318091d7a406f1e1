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
// It is plain code, the same on every CPU: the byte classifiers find the
// bytes it looks for (line feeds and spaces), and every rule is decided
// here, once.
//
// Columns are 1-based; every byte, a tab included, takes one column.
#ifndef DIRWEAVE_CONVERT_LONG_LINE_CONVERSION_H_
#define DIRWEAVE_CONVERT_LONG_LINE_CONVERSION_H_

#include <cstddef>

#include "classify/classify.h"
#include "io/text_file.h"

namespace dirweave {

// True if the line whose first bytes are the `size` bytes at `line` begins
// a file entry: its first byte is 'A'-'Z', '0'-'9' or one of
// ! $ # @ _ - { } ~ % ^ ( ), the byte in column 21 is a digit, and the
// bytes in columns 26 and 29 are both '-'.  A line shorter than 29 bytes
// (one with a line feed among its first 29 bytes) never is.
// REQUIRES: the bytes are the whole line, or at least its first 29;
// LongLineConversion::kPadding readable bytes follow them.
bool is_entry_line(const char* line, std::size_t size);

class LongLineConversion {
 public:
  // The last column a word may end in.  A word that would end beyond it
  // starts a new physical line.
  static constexpr std::size_t kLastColumn = 78;

  // What the pieces of text must carry (see TextReader): the first bytes of
  // every line that decide whether it begins an entry, and the bytes after
  // each piece that may be read.
  static constexpr std::size_t kLineHead = 29;
  static constexpr std::size_t kPadding = classify::kOverread;
  // The padding of a reader that gives such pieces.
  static constexpr std::size_t kReadPadding =
      kPadding > TextReader::kMinPadding ? kPadding : TextReader::kMinPadding;

  // Writes to `out`.  REQUIRES: 2 <= mark_pos < text_pos <= 34.
  LongLineConversion(int mark_pos, int text_pos, TextWriter& out);

  // Converts the next `size` bytes of the text, and hands what is final to
  // the writer.
  // REQUIRES: every line that starts in the piece has its first kLineHead
  // bytes in it, or all of its bytes up to its line feed or the end of the
  // text; kPadding readable bytes follow the piece.
  void convert(const char* data, std::size_t size);

  // Ends the text: the last line ends, and the pending entry, if any, is
  // written out.  REQUIRES: called once, after the last piece.
  void finish();

  // True once an entry line has begun an entry that is not yet written.
  bool entry_pending() const { return entry_pending_; }

 private:
  // The kind of the line being read.
  enum class Line {
    kStart,         // none yet: the next byte begins a line
    kCopy,          // a line before the first entry, copied unchanged
    kEntry,         // an entry line
    kContinuation,  // any other line after the first entry line
  };

  // Where a continuation line stands.
  enum class At {
    kPrefix,     // before its first word: spaces and '|' are dropped
    kWordStart,  // where a word may start: a '|' is dropped, and a space
                 // makes an empty word
    kWord,       // at the start of a word (which may be empty)
    kInWord,     // in a word begun in an earlier piece
    kSpaces,     // in the run of spaces after a word
  };

  // Decides the kind of the line that starts at p, and begins an entry at
  // an entry line (writing out the one pending).  The one place where a
  // line's kind is decided.
  // Returns an entry line's line feed (or end, if it is not in the piece),
  // and null for any other line.
  const char* begin_line(const char* p, const char* end);

  // Takes the bytes of the current line in [p, end), as its kind says.
  // Each returns where it stopped: the end of the piece, or just after the
  // line's line feed (with line_ back at kStart).
  const char* copy_line(const char* p, const char* end);
  // (start_entry() is told where the line's line feed is, or end.)
  const char* start_entry(const char* p, const char* feed, const char* end);
  const char* append_continuation(const char* p, const char* end);

  // At a word start p: takes the words that follow with one space between
  // each two (or the empty word, if p is a space), and the space after
  // them.  Returns where it stopped: after that space, at the line feed,
  // or at the end of the piece.
  const char* take_words(const char* p, const char* end);

  // Takes the word, or the rest of the word, at p, and the space after it.
  // A word whose end is not yet known is held while it may still fit on
  // its line.  Returns where it stopped, as take_words() does.
  const char* take_word(const char* p, const char* end);

  // In the run of spaces after a word, from p: counts them, and once the
  // run ends (at a byte that is not a space) writes it.  Returns where it
  // stopped: after the run, or at the end of the piece.
  const char* take_spaces(const char* p, const char* end);

  // Writes the run of spaces_ spaces that follows a word.  The one place
  // where a run of spaces is written.
  void end_spaces();

  // How many bytes a word that starts in column_ may have and stay on its
  // line: it must end in kLastColumn or before.  Below 0 when not even an
  // empty word stays.
  std::ptrdiff_t room() const;

  // True if a word of `size` bytes that starts in column_ stays on its line.
  bool fits(std::size_t size) const;

  // Places the words [p, end) (one space between each two; the last may be
  // the start of a word that is already too long to stay): as many as fit
  // stay on the current physical line, and the line breaks before the first
  // word that does not.  A word too long for a fresh line runs past the
  // last column, and the next word breaks the line again.  The empty run is
  // the empty word, which breaks the line only when no word fits.  The one
  // routine that places words and breaks lines.
  void place_run(const char* p, const char* end);

  // Ends the physical line of the pending entry and lays out the next
  // one's start: spaces up to column mark_pos, the '|', spaces up to
  // column text_pos.
  void break_line();

  // Ends the line being read, as its kind (line_) says.  REQUIRES: no word
  // or run of spaces is open in it.
  void end_line(Line kind);

  // Writes `size` bytes of text, or one byte, on the current physical line.
  void write(const char* text, std::size_t size);
  void put(char c);

  // Writes the pending entry's final line end; clears entry_pending().
  void flush_entry();

  TextWriter& out_;
  const std::size_t text_pos_;
  // The start of a broken physical line, up to column text_pos; then room
  // for the classifiers' overread.
  char indent_[34 + kPadding] = {};
  Line line_ = Line::kStart;
  At at_ = At::kPrefix;
  bool entry_pending_ = false;
  // Column of the next byte written in the current physical line; far
  // beyond column 79, where its value no longer matters, it is kept from
  // growing without end.
  std::size_t column_ = 1;
  // Spaces at the end of an entry line seen so far and not yet written.
  std::size_t held_spaces_ = 0;
  // Spaces of the run after a word seen so far and not yet written.
  std::size_t spaces_ = 0;
  // The start of a word whose end is not yet known, while it may still fit
  // on its line; once the word is placed, `placed_` is set and the rest of
  // it is written as it comes.
  char held_[kLastColumn + 1 + kPadding] = {};
  std::size_t held_size_ = 0;
  bool placed_ = false;
};

}  // namespace dirweave

#endif  // DIRWEAVE_CONVERT_LONG_LINE_CONVERSION_H_
