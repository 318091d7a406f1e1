// The layout of the converted listing: the one place that knows columns.
//
// It is told, in order, what the text of a listing holds (lines copied as
// they are, an entry's lines, the words and gaps of its description; see
// Tokenizer) and writes the long-liner listing to a TextWriter: it alone
// keeps the column, holds a word that may still fit on its physical line,
// decides whether a word fits, breaks lines and lays out the start of each
// further line (spaces, the mark in column mark_pos, spaces up to column
// text_pos), and writes the space of a gap and of a line's end.  It never
// looks at the bytes it is given: it is told which are words and where the
// gaps between them are.
//
// Columns are 1-based; every byte, a tab included, takes one column.
#ifndef DIRWEAVE_CONVERT_LAYOUT_H_
#define DIRWEAVE_CONVERT_LAYOUT_H_

#include <cstddef>

#include "classify/classify.h"
#include "io/text_file.h"

namespace dirweave {

// How the long lines are laid out (the same for every build of the
// layout: see classify/classify.h).
struct Settings {
  // The most last_column may be: it bounds the bytes of a word the layout
  // holds while it may still fit.
  static constexpr int kMostLastColumn = 254;

  // The columns of the mark and of the text on every physical line of an
  // entry after its first.  REQUIRES: 2 <= mark_pos < text_pos.
  int mark_pos;
  int text_pos;
  // The last column a word may end in: a word that would end beyond it
  // starts a further physical line.
  // REQUIRES: text_pos <= last_column <= kMostLastColumn.
  int last_column = 78;
  // The byte in column mark_pos.
  char mark = '|';
};

inline namespace DIRWEAVE_CLASSIFIER_NS {

class Layout {
 public:
  // A column so far past the last column that how far no longer matters:
  // the column is kept from growing beyond it, however long a line is.
  static constexpr std::size_t kFarColumn = std::size_t{1} << 20;
  // How a gap between two words is written, whatever its bytes.
  static constexpr char kGap = ' ';

  // True if a layout works with `settings` and `far_column`: those that
  // Settings requires, and a far column past the last column.
  static bool accepts(const Settings& settings,
                      std::size_t far_column = kFarColumn);

  // Writes to `out`.  With settings it does not accept, it writes nothing
  // and is broken() from the start.
  Layout(const Settings& settings, TextWriter& out,
         std::size_t far_column = kFarColumn);

  // True once a bound of the layout was broken (settings it does not
  // accept, or a word held beyond its buffer): what it wrote is then not
  // the conversion.  Checked in every build.
  bool broken() const { return broken_; }

  // Lines.  An entry begins a long line in column 1 and ends it with
  // end_entry(); a line before the first entry is copied and ends with
  // end_copied_line().
  DIRWEAVE_ALWAYS_INLINE void begin_entry() { column_ = 1; }
  DIRWEAVE_ALWAYS_INLINE void end_entry() { out_.end_line(); }
  DIRWEAVE_ALWAYS_INLINE void end_copied_line() { out_.end_line(); }
  // The end of an entry line, and of each continuation line of an entry:
  // each adds one space.
  DIRWEAVE_ALWAYS_INLINE void end_entry_line() { put(' '); }
  DIRWEAVE_ALWAYS_INLINE void end_continuation_line() { put(' '); }

  // Bytes written as they are on the current physical line, never broken:
  // an entry line, a copied line; `count` times the byte c of an entry
  // line.
  DIRWEAVE_ALWAYS_INLINE void text(const char* p, std::size_t size) {
    out_.write(p, size);
    advance(size);
  }
  DIRWEAVE_ALWAYS_INLINE void repeat(char c, std::size_t count) {
    out_.fill(c, count);
    advance(count);
  }

  // A gap between two words of the description, its `size` bytes at p, in
  // one part or several (`first`: the gap begins here).  The one routine
  // that writes a gap: as one kGap byte, whatever its bytes.
  DIRWEAVE_ALWAYS_INLINE void gap(const char* p, std::size_t size,
                                  bool first) {
    static_cast<void>(p);
    static_cast<void>(size);
    if (first) {
      put(kGap);
    }
  }
  // True if a gap of the one byte c is written as it is: a run of words
  // given to words() holds such gaps only, and they are written with it.
  static constexpr bool writes_as_is(char c) { return c == kGap; }

  // Words of the description, [p, end): one or more whole words with a
  // gap of one byte between each two, which is written as it is (`gaps`
  // finds them: Gaps::first(p, end) and Gaps::last(p, end), the first gap
  // in [p, end) or end, the last or null); the empty run is the empty
  // word.  A word that fits stays on the current line, and one that does
  // not breaks it and goes on as rest_of_word() says; as many words as fit
  // are written at a time.
  template <typename Gaps>
  DIRWEAVE_HOT void words(const char* p, const char* end, const Gaps& gaps);

  // A word in parts: word_part() for each part of it that more of it may
  // follow, then word_end() with its last part (which may be empty).  The
  // layout holds the parts while the word may still fit on the line.
  void word_part(const char* p, std::size_t size);
  void word_end(const char* p, std::size_t size);

 private:
  // The most bytes of a word the layout holds: the room of a line.
  static constexpr std::size_t kMostHeld = Settings::kMostLastColumn;

  // How many bytes a word that starts in the current column may have and
  // stay on its line; below 0 when not even an empty word stays.
  DIRWEAVE_ALWAYS_INLINE std::ptrdiff_t room() const {
    return last_column_ + 1 - column_;
  }

  // True if a word of `size` bytes that starts in the current column stays
  // on its line.  The one fit test.
  DIRWEAVE_ALWAYS_INLINE bool fits(std::size_t size) const {
    return static_cast<std::ptrdiff_t>(size) <= room();
  }

  // Bytes of a word that broke the line, in order, from the start of the
  // fresh line on: a word too long for a fresh line is written there whole
  // and runs past the last column (the next word breaks the line again).
  // The one routine for a word too long for a line.
  DIRWEAVE_ALWAYS_INLINE void rest_of_word(const char* p, std::size_t size) {
    text(p, size);
  }

  // The word held so far does not fit on the line: it starts a fresh one,
  // and its further parts go on as rest_of_word() says.
  void break_before_held();

  // Ends the current physical line and lays out the next one's start: the
  // mark in column mark_pos, spaces before and after it up to text_pos.
  // The one break.
  DIRWEAVE_HOT void break_line() {
    out_.end_line_then_fill(' ', before_mark_, mark_, after_mark_);
    column_ = text_column_;
  }

  // Writes one byte, or the `size` bytes at p, on the current line.
  DIRWEAVE_ALWAYS_INLINE void put(char c) {
    out_.put(c);
    ++column_;
  }
  DIRWEAVE_ALWAYS_INLINE void write(const char* p, std::size_t size) {
    out_.write(p, size);
    column_ += static_cast<std::ptrdiff_t>(size);
  }

  // Moves the column on by `size`, but never beyond the far column.
  DIRWEAVE_ALWAYS_INLINE void advance(std::size_t size) {
    const std::size_t column = static_cast<std::size_t>(column_) + size;
    column_ = static_cast<std::ptrdiff_t>(column < far_ ? column : far_);
  }

  TextWriter& out_;
  const std::ptrdiff_t last_column_;
  const std::size_t before_mark_;
  const char mark_;
  const std::size_t after_mark_;
  const std::ptrdiff_t text_column_;
  const std::size_t far_;
  bool broken_;
  // The column of the next byte written on the current physical line.
  std::ptrdiff_t column_ = 1;
  // The parts of a word given so far, while it may still fit
  // ([held_, held_ + held_size_), with the classifiers' overread after
  // them); once it cannot, `placing_` is set and its parts go on as
  // rest_of_word() says.
  std::size_t held_size_ = 0;
  bool placing_ = false;
  char held_[kMostHeld + classify::kOverread] = {};
};

template <typename Gaps>
DIRWEAVE_HOT void Layout::words(const char* p, const char* end,
                                const Gaps& gaps) {
  while (!fits(static_cast<std::size_t>(end - p))) {
    // The words before the last gap that they end in time for stay on the
    // line, with it; the word after it does not fit, and breaks the line.
    const std::ptrdiff_t reach = room() + 1;
    if (reach > 0) {
      const char* const gap = gaps.last(p, p + reach);
      if (gap != nullptr) {
        write(p, static_cast<std::size_t>(gap + 1 - p));
        p = gap + 1;
      }
    }
    break_line();
    if (fits(static_cast<std::size_t>(end - p))) {
      break;  // the rest fits on the fresh line
    }
    const char* const word_end = gaps.first(p, end);
    rest_of_word(p, static_cast<std::size_t>(word_end - p));
    if (word_end == end) {
      return;
    }
    write(word_end, 1);  // its gap
    p = word_end + 1;
  }
  write(p, static_cast<std::size_t>(end - p));
}

}  // namespace DIRWEAVE_CLASSIFIER_NS
}  // namespace dirweave

#endif  // DIRWEAVE_CONVERT_LAYOUT_H_
