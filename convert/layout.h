// The layout of the converted listing: the one place that knows columns.
//
// It is told, in order, what the text of a listing holds (lines copied as
// they are, an entry's lines, the words and gaps of its description; see
// Tokenizer) and writes the long-liner listing to a TextWriter: it alone
// keeps the column, decides whether a word fits on its physical line,
// breaks lines and lays out the start of each further line (spaces, the
// mark in column mark_pos, spaces up to column text_pos), and writes the
// space of a gap and of a line's end.  It never looks at the bytes it is
// given: it is told which are words and where the gaps between them are.
//
// Columns are 1-based; every byte, a tab included, takes one column.
#ifndef DIRWEAVE_CONVERT_LAYOUT_H_
#define DIRWEAVE_CONVERT_LAYOUT_H_

#include <cstddef>

#include "io/text_file.h"

namespace dirweave {

// How the long lines are laid out.
struct Settings {
  // The columns of the mark and of the text on every physical line of an
  // entry after its first.  REQUIRES: 2 <= mark_pos < text_pos.
  int mark_pos;
  int text_pos;
  // Lines are filled up to this column: a word stays on its physical line
  // only if it ends before it, leaving it for the space after the word.
  // REQUIRES: last_column > text_pos.
  int last_column = 79;
  // The byte in column mark_pos.
  char mark = '|';
};

class Layout {
 public:
  // A column so far past the last column that how far no longer matters:
  // the column is kept from growing beyond it, however long a line is.
  static constexpr std::size_t kFarColumn = std::size_t{1} << 20;

  // Writes to `out`.  REQUIRES: `settings` as Settings says; far_column >
  // settings.last_column.
  Layout(const Settings& settings, TextWriter& out,
         std::size_t far_column = kFarColumn);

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
  // an entry line, a copied line, spaces of an entry line.
  DIRWEAVE_ALWAYS_INLINE void text(const char* p, std::size_t size) {
    out_.write(p, size);
    advance(size);
  }
  DIRWEAVE_ALWAYS_INLINE void spaces(std::size_t count) {
    out_.fill(' ', count);
    advance(count);
  }

  // A gap between two words of the description, its `size` bytes at p, in
  // one part or several (`first`: the gap begins here).  A gap is written
  // as one space.
  DIRWEAVE_ALWAYS_INLINE void gap(const char* p, std::size_t size,
                                  bool first) {
    static_cast<void>(p);
    static_cast<void>(size);
    if (first) {
      put(' ');
    }
  }
  // True if gap() writes a gap of the one byte c as it is.  (A run of
  // words given to words() holds such gaps only.)
  static constexpr bool writes_as_is(char c) { return c == ' '; }

  // How many bytes a word that starts in the current column may have and
  // stay on its line; below 0 when not even an empty word stays.
  DIRWEAVE_ALWAYS_INLINE std::ptrdiff_t room() const { return last_column_ - column_; }
  // The most room() can be, with `settings`.
  static std::size_t most_room(const Settings& settings) {
    return static_cast<std::size_t>(settings.last_column - 1);
  }

  // Words of the description, [p, end): one or more words with a gap of
  // one byte between each two, which is written as it is (`gaps` finds
  // them: Gaps::first(p, end) and Gaps::last(p, end), the first gap in
  // [p, end) or end, the last or null); the empty run is the empty word.
  // As many words as fit stay on the current physical line, and the line
  // breaks before the first that does not.  A word too long for a fresh
  // line is written there whole and runs past the last column; the next
  // word breaks the line again.  The empty word breaks the line only when
  // not even it fits.  The one routine that places words.
  template <typename Gaps>
  DIRWEAVE_HOT void words(const char* p, const char* end,
                                    const Gaps& gaps) {
    if (fits(static_cast<std::size_t>(end - p))) {
      write(p, static_cast<std::size_t>(end - p));
      return;
    }
    // The common case of the rest: one break, after the last gap that the
    // words before it end in time for, and the words after it fit on the
    // fresh line.  (The same as place() gives, in fewer steps.)
    const std::ptrdiff_t reach = room() + 1;
    if (reach > 0) {
      const char* const gap = gaps.last(p, p + reach);
      if (gap != nullptr && end - (gap + 1) <= text_room_) {
        write(p, static_cast<std::size_t>(gap + 1 - p));
        break_line();
        write(gap + 1, static_cast<std::size_t>(end - (gap + 1)));
        return;
      }
    }
    place(p, end, gaps);
  }

  // A word whose end is not yet known, too long for the room left
  // (REQUIRES: size > room()): it starts a new physical line, and goes on
  // with word_rest() calls.
  void word_start(const char* p, std::size_t size) {
    break_line();
    word_rest(p, size);
  }
  void word_rest(const char* p, std::size_t size) { text(p, size); }

 private:
  // words() of a run that does not stay whole on the current line.
  template <typename Gaps>
  void place(const char* p, const char* end, const Gaps& gaps);

  // True if a word of `size` bytes that starts in the current column stays
  // on its line.  The one fit test.
  DIRWEAVE_ALWAYS_INLINE bool fits(std::size_t size) const {
    return static_cast<std::ptrdiff_t>(size) <= room();
  }

  // Ends the current physical line and lays out the next one's start: the
  // mark in column mark_pos, spaces before and after it up to text_pos.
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
  // room() on a fresh line.
  const std::ptrdiff_t text_room_;
  const std::size_t far_;
  // The column of the next byte written on the current physical line.
  std::ptrdiff_t column_ = 1;
};

template <typename Gaps>
void Layout::place(const char* p, const char* end, const Gaps& gaps) {
  bool fresh = false;  // the line was just broken: nothing is on it yet
  for (;;) {
    if (fresh) {
      if (fits(static_cast<std::size_t>(end - p))) {
        write(p, static_cast<std::size_t>(end - p));
        return;
      }
      const char* const word_end = gaps.first(p, end);
      if (!fits(static_cast<std::size_t>(word_end - p))) {
        // Too long even for a fresh line: it is written whole, with its
        // gap, and the next word breaks the line again.
        if (word_end == end) {
          write(p, static_cast<std::size_t>(end - p));
          return;
        }
        write(p, static_cast<std::size_t>(word_end + 1 - p));
        p = word_end + 1;
      }
    }
    // Not all of it stays on the line: the words before the last gap that
    // they end in time for do, with their gap.
    const std::ptrdiff_t reach = room() + 1;
    if (reach > 0) {
      const char* const limit = end - p > reach ? p + reach : end;
      const char* const gap = gaps.last(p, limit);
      if (gap != nullptr) {
        write(p, static_cast<std::size_t>(gap + 1 - p));
        p = gap + 1;
      }
    }
    // The next word starts a new physical line.
    break_line();
    fresh = true;
  }
}

}  // namespace dirweave

#endif  // DIRWEAVE_CONVERT_LAYOUT_H_
