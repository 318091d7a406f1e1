#include "convert/long_line_conversion.h"

#include <cassert>

namespace dirweave {

namespace {

// A column so far past 79 that how far no longer matters; the column is
// brought back to it at each piece, so that it never wraps round, however
// long a line is.
constexpr std::size_t kFarColumn = std::size_t{1} << 20;

// The bytes a file name in an entry line may start with.
struct NameStarts {
  constexpr NameStarts() {
    for (int c = 'A'; c <= 'Z'; ++c) {
      starts[c] = true;
    }
    for (int c = '0'; c <= '9'; ++c) {
      starts[c] = true;
    }
    for (const char c : "!$#@_-{}~%^()") {
      starts[static_cast<unsigned char>(c)] = c != '\0';
    }
  }
  bool starts[256] = {};
};
constexpr NameStarts kNameStarts;

bool is_name_start(char c) {
  return kNameStarts.starts[static_cast<unsigned char>(c)];
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Spaces, for the spaces of an entry line held across pieces; then room
// for the classifiers' overread.
const char kSpaces[32 + LongLineConversion::kPadding + 1] =
    "                                ";
constexpr std::size_t kSpaceCount = 32;

// A line feed, to end a word held to the end of the text; then room for
// the classifiers' overread.
const char kLineFeed[1 + LongLineConversion::kPadding + 1] = "\n";

// is_entry_line() for the line at `line`, whose bytes here end at `end`:
// where its line feed is (or end, if it is not here) if the line begins an
// entry, else null.  REQUIRES: line != end.
DIRWEAVE_ALWAYS_INLINE const char* entry_line_feed(const char* line,
                                                   const char* end) {
  constexpr std::size_t kHead = LongLineConversion::kLineHead;
  // Column 1 starts the file name, the size ends in column 21 and the date's
  // dashes stand in columns 26 and 29, all of them in one line.
  if (!is_name_start(line[0]) || end - line < std::ptrdiff_t{kHead} ||
      !is_digit(line[20]) || line[25] != '-' || line[28] != '-') {
    return nullptr;
  }
  const char* const feed = classify::find(line, end, '\n');
  return feed - line >= std::ptrdiff_t{kHead} ? feed : nullptr;
}

}  // namespace

bool is_entry_line(const char* line, std::size_t size) {
  return size != 0 && entry_line_feed(line, line + size) != nullptr;
}

LongLineConversion::LongLineConversion(int mark_pos, int text_pos,
                                       TextWriter& out)
    : out_(out), text_pos_(static_cast<std::size_t>(text_pos)) {
  assert(2 <= mark_pos && mark_pos < text_pos && text_pos <= 34);
  for (std::size_t column = 1; column < text_pos_; ++column) {
    indent_[column - 1] =
        column == static_cast<std::size_t>(mark_pos) ? '|' : ' ';
  }
}

void LongLineConversion::convert(const char* data, std::size_t size) {
  // The column grows by at most a piece's bytes in a piece.
  if (column_ > kFarColumn) {
    column_ = kFarColumn;
  }
  const char* p = data;
  const char* const end = data + size;
  while (p != end) {
    // An entry line's line feed, found when the line began.
    const char* feed = nullptr;
    if (line_ == Line::kStart) {
      feed = begin_line(p, end);
    }
    switch (line_) {
      case Line::kCopy:
        p = copy_line(p, end);
        break;
      case Line::kEntry:
        p = start_entry(
            p, feed != nullptr ? feed : classify::find(p, end, '\n'), end);
        break;
      default:
        p = append_continuation(p, end);
        break;
    }
  }
}

DIRWEAVE_ALWAYS_INLINE const char* LongLineConversion::begin_line(
    const char* p, const char* end) {
  const char* const feed = entry_line_feed(p, end);
  if (feed != nullptr) {
    if (entry_pending_) {
      flush_entry();
    }
    entry_pending_ = true;
    column_ = 1;
    line_ = Line::kEntry;
    return feed;
  }
  if (entry_pending_) {
    at_ = At::kPrefix;
    line_ = Line::kContinuation;
  } else {
    line_ = Line::kCopy;
  }
  return nullptr;
}

void LongLineConversion::finish() {
  if (line_ == Line::kContinuation) {
    // The text ends in the line: a word or a run of spaces still open in
    // it ends here.  (At a line feed, none is open.)
    if (at_ == At::kInWord) {
      take_word(kLineFeed, kLineFeed + 1);
    }
    if (at_ == At::kSpaces) {
      end_spaces();
    }
  }
  // A copied line keeps its missing line feed; the others end as usual.
  if (line_ != Line::kCopy) {
    end_line(line_);
  }
  line_ = Line::kStart;
  if (entry_pending_) {
    flush_entry();
  }
}

DIRWEAVE_ALWAYS_INLINE const char* LongLineConversion::copy_line(
    const char* p, const char* end) {
  const char* const feed = classify::find(p, end, '\n');
  out_.write(p, static_cast<std::size_t>(feed - p));
  if (feed == end) {
    return end;
  }
  out_.end_line();
  line_ = Line::kStart;
  return feed + 1;
}

DIRWEAVE_ALWAYS_INLINE const char* LongLineConversion::start_entry(
    const char* p, const char* feed, const char* end) {
  // Spaces at the end of what is here may be the line's last: they are
  // held, and written only if more of the line follows them.
  const char* text_end = feed;
  while (text_end != p && text_end[-1] == ' ') {
    --text_end;
  }
  if (text_end != p) {
    for (; held_spaces_ > 0; held_spaces_ -= held_spaces_ < kSpaceCount
                                                 ? held_spaces_
                                                 : kSpaceCount) {
      write(kSpaces, held_spaces_ < kSpaceCount ? held_spaces_ : kSpaceCount);
    }
    write(p, static_cast<std::size_t>(text_end - p));
  }
  if (feed == end) {
    held_spaces_ += static_cast<std::size_t>(feed - text_end);
    return end;
  }
  end_line(Line::kEntry);  // which drops the spaces at its end
  return feed + 1;
}

DIRWEAVE_ALWAYS_INLINE const char* LongLineConversion::append_continuation(
    const char* p, const char* end) {
  if (at_ == At::kPrefix) {
    // Spaces and '|' before the line's first word are dropped.
    p = classify::skip_either(p, end, ' ', '|');
    if (p == end) {
      return end;
    }
    // The common line: its words (which set at_), then its end.
    if (*p != '\n') {
      p = take_words(p, end);  // no word is held at a line's first word
    }
    if (p != end && *p == '\n') {
      end_line(Line::kContinuation);
      return p + 1;
    }
  }
  while (p != end) {
    switch (at_) {
      case At::kSpaces:
        p = take_spaces(p, end);
        if (p == end) {
          return end;
        }
        [[fallthrough]];
      case At::kWordStart:
        // A '|' where a word would start is dropped.
        while (*p == '|') {
          if (++p == end) {
            return end;
          }
        }
        at_ = At::kWord;  // a space here makes an empty word
        [[fallthrough]];
      case At::kWord:
        if (*p == '\n') {
          end_line(Line::kContinuation);
          return p + 1;
        }
        p = take_words(p, end);
        break;
      default:
        p = take_word(p, end);
        break;
    }
  }
  return end;
}

DIRWEAVE_ALWAYS_INLINE const char* LongLineConversion::take_words(
    const char* p, const char* end) {
  // The words up to the first gap that is more than one space, or a space
  // before a '|', or the line's end; a space here is the empty word.
  const char* run_end =
      *p == ' ' ? p : classify::find_pair_or(p, end, ' ', ' ', '|', '\n');
  if (run_end == end || *run_end == '\n') {
    if (run_end[-1] == ' ') {
      --run_end;  // the last word's space, taken below
    } else if (run_end == end) {
      // The last word may go on in the next piece: the words before it are
      // placed, and what there is of it is held.
      const char* const gap = classify::find_last(p, end, ' ');
      if (gap != nullptr) {
        place_run(p, gap);
        p = take_spaces(gap, end);
      }
      return take_word(p, end);
    } else {
      place_run(p, run_end);
      at_ = At::kWordStart;
      return run_end;  // at the line feed
    }
  }
  place_run(p, run_end);
  return take_spaces(run_end, end);
}

const char* LongLineConversion::take_word(const char* p, const char* end) {
  const char* const feed = classify::find(p, end, '\n');
  const char* const word_end = classify::find(p, feed, ' ');
  const bool whole = word_end != end;
  const auto size = static_cast<std::size_t>(word_end - p);
  std::size_t written = 0;
  if (!placed_) {
    // Held while it may still fit: as many bytes as tell whether it does.
    const std::ptrdiff_t reach = room() + 1;
    const std::size_t telling = reach > 1 ? static_cast<std::size_t>(reach) : 1;
    const std::size_t wanted =
        telling - (held_size_ < telling ? held_size_ : telling);
    written = size < wanted ? size : wanted;
    classify::copy(held_ + held_size_, p, written);
    held_size_ += written;
    if (!whole && held_size_ < telling) {
      at_ = At::kInWord;
      return end;
    }
    place_run(held_, held_ + held_size_);
    held_size_ = 0;
  }
  write(p + written, size - written);
  placed_ = !whole;
  if (word_end == feed) {
    at_ = whole ? At::kWordStart : At::kInWord;
    return word_end;  // at the line feed, or the end of the piece
  }
  return take_spaces(word_end, end);
}

DIRWEAVE_ALWAYS_INLINE const char* LongLineConversion::take_spaces(
    const char* p, const char* end) {
  const char* const run_end = classify::skip(p, end, ' ');
  spaces_ += static_cast<std::size_t>(run_end - p);
  if (run_end == end) {
    at_ = At::kSpaces;  // the run may go on in the next piece
    return end;
  }
  end_spaces();
  at_ = At::kWordStart;
  return run_end;
}

DIRWEAVE_ALWAYS_INLINE void LongLineConversion::end_spaces() {
  // A run of spaces after a word is written as one space.
  put(' ');
  spaces_ = 0;
}

DIRWEAVE_ALWAYS_INLINE std::ptrdiff_t LongLineConversion::room() const {
  return static_cast<std::ptrdiff_t>(kLastColumn + 1) -
         static_cast<std::ptrdiff_t>(column_);
}

DIRWEAVE_ALWAYS_INLINE bool LongLineConversion::fits(std::size_t size) const {
  return static_cast<std::ptrdiff_t>(size) <= room();
}

DIRWEAVE_ALWAYS_INLINE void LongLineConversion::place_run(const char* p,
                                                          const char* end) {
  bool fresh = false;  // the line was just broken: nothing is on it yet
  for (;;) {
    if (fits(static_cast<std::size_t>(end - p))) {
      write(p, static_cast<std::size_t>(end - p));
      return;
    }
    if (fresh) {
      const char* const word_end = classify::find(p, end, ' ');
      if (!fits(static_cast<std::size_t>(word_end - p))) {
        // Too long even for a fresh line: it is written whole, with its
        // space, and the next word breaks the line again.
        if (word_end == end) {
          write(p, static_cast<std::size_t>(end - p));
          return;
        }
        write(p, static_cast<std::size_t>(word_end + 1 - p));
        p = word_end + 1;
      }
    }
    // Not all of it stays on the line: the words before the last gap that
    // they end in time for do, with their space.
    const std::ptrdiff_t reach = room() + 1;
    if (reach > 0) {
      const char* const limit = end - p > reach ? p + reach : end;
      const char* const gap = classify::find_last(p, limit, ' ');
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

DIRWEAVE_ALWAYS_INLINE void LongLineConversion::break_line() {
  out_.end_line_then_write(indent_, text_pos_ - 1);
  column_ = text_pos_;
}

DIRWEAVE_ALWAYS_INLINE void LongLineConversion::end_line(Line kind) {
  switch (kind) {
    case Line::kEntry:
      held_spaces_ = 0;  // the spaces at the end of an entry line go
      break;
    case Line::kContinuation:
      break;
    default:
      line_ = Line::kStart;
      return;
  }
  // Every line of an entry ends with one space.
  put(' ');
  line_ = Line::kStart;
}

DIRWEAVE_ALWAYS_INLINE void LongLineConversion::write(const char* text,
                                                      std::size_t size) {
  out_.write(text, size);
  column_ += size;
}

DIRWEAVE_ALWAYS_INLINE void LongLineConversion::put(char c) {
  out_.put(c);
  ++column_;
}

DIRWEAVE_ALWAYS_INLINE void LongLineConversion::flush_entry() {
  out_.end_line();
  entry_pending_ = false;
}

}  // namespace dirweave
