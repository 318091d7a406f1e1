#include "convert/long_line_conversion.h"

#include <cassert>
#include <cstdint>

#include "run/byte_scan.h"

namespace dirweave {

namespace {

// A column so far past 79 that how far no longer matters; the column stops
// growing there, so that it never wraps round, however long a line is.
constexpr std::size_t kFarColumn = std::size_t{1} << 20;

std::size_t advance(std::size_t column, std::size_t size) {
  return column < kFarColumn ? column + size : column;
}

// True if a word stays on a line where it would start in `column`: it
// ends in kLastColumn or before.
bool fits(std::size_t size, std::size_t column) {
  return size + column <= kLastColumn + 1;
}

// 32 spaces, then 16 readable bytes for emit().
const char kSpaces[] = "                                "
                       "                ";
constexpr std::size_t kSpaceCount = 32;

bool is_name_start(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
    return true;
  }
  switch (c) {
    case '!': case '$': case '#': case '@': case '_': case '-': case '{':
    case '}': case '~': case '%': case '^': case '(': case ')':
      return true;
    default:
      return false;
  }
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// True for a byte that starts or continues a word where a word may start.
bool is_word_byte(char c) { return c != ' ' && c != '|' && c != '\n'; }

// The scans below may load up to 63 bytes past `end`: the pieces of the
// text are followed by the reader's padding.
static_assert(TextReader::kPadding >= 64, "a 64-byte load fits the padding");

// Where the spaces, line feeds and '|' stand among the 64 bytes at p: bit i
// for byte i.
struct Window {
  explicit Window(const char* p) {
    for (unsigned at = 0; at < 64; at += 16) {
      const Chunk16 chunk(p + at);
      spaces |= std::uint64_t{chunk.eq(' ')} << at;
      feeds |= std::uint64_t{chunk.eq('\n')} << at;
      bars |= std::uint64_t{chunk.eq('|')} << at;
    }
  }
  std::uint64_t spaces = 0;
  std::uint64_t feeds = 0;
  std::uint64_t bars = 0;
};

// The first line feed in [p, end), or `end`.
const char* find_line_feed(const char* p, const char* end) {
  for (; p < end; p += 16) {
    const std::uint32_t found = Chunk16(p).eq('\n');
    if (found != 0) {
      p += lowest_bit(found);
      return p < end ? p : end;
    }
  }
  return end;
}

// The end of the word at p: the first space or line feed, or `end`.
const char* find_word_end(const char* p, const char* end) {
  for (; p < end; p += 16) {
    const std::uint32_t found = Chunk16(p).eq_either(' ', '\n');
    if (found != 0) {
      p += lowest_bit(found);
      return p < end ? p : end;
    }
  }
  return end;
}

// The first byte in [p, end) that is neither `a` nor `b`, or `end`.
const char* skip_either(const char* p, const char* end, char a, char b) {
  for (; p < end; p += 16) {
    const std::uint32_t other = ~Chunk16(p).eq_either(a, b) & 0xFFFFu;
    if (other != 0) {
      p += lowest_bit(other);
      return p < end ? p : end;
    }
  }
  return end;
}

}  // namespace

bool is_entry_line(const char* line, std::size_t size) {
  // Column 1 starts the file name, the size ends in column 21 and the date's
  // dashes stand in columns 26 and 29.
  if (size < kEntryLineHead || !is_name_start(line[0]) ||
      !is_digit(line[20]) || line[25] != '-' || line[28] != '-') {
    return false;
  }
  // All of them in one line: no line feed among the 29 bytes, looked at as
  // two chunks that overlap.
  static_assert(kEntryLineHead <= 32 && kEntryLineHead > 16, "two chunks");
  return (Chunk16(line).eq('\n') |
          Chunk16(line + kEntryLineHead - 16).eq('\n')) == 0;
}

LongLineConversion::LongLineConversion(int mark_pos, int text_pos,
                                       TextWriter& out, char* buf,
                                       std::size_t size)
    : out_(out),
      gather_(buf),
      gather_room_(size - 16),
      text_pos_(static_cast<std::size_t>(text_pos)) {
  assert(2 <= mark_pos && mark_pos < text_pos && text_pos <= 34 &&
         size >= kMinBuffer);
  line_start_[0] = '\n';
  for (std::size_t i = 1; i < text_pos_; ++i) {
    line_start_[i] = i == static_cast<std::size_t>(mark_pos) ? '|' : ' ';
  }
}

void LongLineConversion::convert(const char* data, std::size_t size) {
  const char* p = data;
  const char* const end = data + size;
  while (p < end) {
    switch (state_) {
      case State::kLineStart:
        if (is_entry_line(p, static_cast<std::size_t>(end - p))) {
          if (entry_pending_) {
            flush_entry();
          }
          entry_pending_ = true;
          column_ = 1;
          state_ = State::kEntryLine;
        } else {
          state_ = entry_pending_ ? State::kPrefix : State::kCopy;
        }
        break;
      case State::kCopy:
        p = copy_line(p, end);
        break;
      case State::kEntryLine:
        p = start_entry(p, end);
        break;
      default:
        p = append_continuation(p, end);
        break;
    }
  }
  hand_over();
}

void LongLineConversion::finish() {
  switch (state_) {
    case State::kEntryLine:
      end_entry_line();
      break;
    case State::kPrefix:
    case State::kWordStart:
    case State::kSpaces:
    case State::kWord:
      end_continuation();
      break;
    default:
      break;
  }
  state_ = State::kLineStart;
  if (entry_pending_) {
    flush_entry();
  }
  hand_over();
}

const char* LongLineConversion::copy_line(const char* p, const char* end) {
  const char* const lf = find_line_feed(p, end);
  if (lf == end) {
    emit(p, static_cast<std::size_t>(end - p));
    return end;
  }
  emit(p, static_cast<std::size_t>(lf + 1 - p));
  state_ = State::kLineStart;
  return lf + 1;
}

const char* LongLineConversion::start_entry(const char* p, const char* end) {
  const char* const lf = find_line_feed(p, end);
  // The line's trailing spaces are held until a byte of another kind
  // follows them; at the line's end they are dropped.
  const char* text_end = lf;
  while (text_end > p && text_end[-1] == ' ') {
    --text_end;
  }
  if (text_end > p) {
    while (held_spaces_ > 0) {
      const std::size_t some =
          held_spaces_ < kSpaceCount ? static_cast<std::size_t>(held_spaces_)
                                     : kSpaceCount;
      write(kSpaces, some);
      held_spaces_ -= some;
    }
    write(p, static_cast<std::size_t>(text_end - p));
  }
  held_spaces_ += static_cast<std::size_t>(lf - text_end);
  if (lf == end) {
    return end;
  }
  end_entry_line();
  state_ = State::kLineStart;
  return lf + 1;
}

const char* LongLineConversion::append_continuation(const char* p,
                                                    const char* end) {
  while (p < end) {
    switch (state_) {
      case State::kPrefix:
        p = take_lines(p, end);
        if (state_ == State::kLineStart) {
          return p;
        }
        continue;
      case State::kWordStart:
        // A '|' where a word would start is dropped.
        p = skip_either(p, end, '|', '|');
        if (p < end && *p == ' ') {
          // An empty word: it breaks a line that has run past column 79,
          // and the space after it is written.
          if (!fits(0, column_)) {
            break_line();
          }
          write(kSpaces, 1);
          state_ = State::kSpaces;
          ++p;
          continue;
        }
        break;
      case State::kSpaces:
        // A run of spaces after a word is one space, already written.
        p = skip_either(p, end, ' ', ' ');
        if (p < end && *p == '|') {
          state_ = State::kWordStart;
          ++p;
          continue;
        }
        break;
      default:
        p = held_size_ == 0 && !word_placed_ ? take_lines(p, end)
                                             : take_word(p, end);
        if (state_ == State::kLineStart) {
          return p;
        }
        continue;
    }
    if (p == end) {
      return end;
    }
    if (*p == '\n') {
      end_continuation();
      state_ = State::kLineStart;
      return p + 1;
    }
    state_ = State::kWord;
  }
  return end;
}

const char* LongLineConversion::take_lines(const char* p, const char* end) {
  // Most continuation lines are a prefix, then words with single spaces
  // between them, then a line feed, and many follow one another.  They are
  // taken here 64 bytes at a time, their words found by bit masks, and the
  // bytes written in runs: a run ends only where bytes are dropped or a
  // line breaks.
  bool prefix = state_ == State::kPrefix;
  std::size_t column = column_;
  const char* run = p;  // [run, here) is to be written as it stands
  const char* q = p;    // the 64 bytes looked at start here
  std::size_t at = 0;   // and this is the next of them to take
  for (;;) {
    const auto left = static_cast<std::size_t>(end - q);
    const Window window(q);
    const std::uint64_t in_piece =
        left >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << left) - 1;
    const std::uint64_t ends = (window.spaces | window.feeds) & in_piece;
    // Where no word may start: a space, line feed or '|', or past the piece.
    const std::uint64_t no_word =
        window.spaces | window.feeds | window.bars | ~in_piece;
    const std::uint64_t not_prefix = ~(window.spaces | window.bars);
    // What stopped the taking at `at`.
    enum { kWindowEnd, kInWord, kAfterSpace } stop = kWindowEnd;
    while (at < 64) {
      if (prefix) {
        // Spaces and '|' before a line's first word are dropped.
        const std::uint64_t rest = not_prefix >> at;
        if (rest == 0) {
          at = 64;
          break;
        }
        at += lowest_bit64(rest);
        run = q + at;
        if (at >= left) {
          break;
        }
        prefix = false;
        if (((window.feeds >> at) & 1) == 0) {
          continue;  // a word starts here
        }
        // A line of nothing but its prefix ends.
      } else {
        const std::uint64_t rest = ends >> at;
        if (rest == 0) {
          stop = kInWord;  // the word runs on past the 64 bytes or the piece
          break;
        }
        const std::size_t size = lowest_bit64(rest);
        if (!fits(size, column)) {
          emit(run, static_cast<std::size_t>(q + at - run));
          column_ = column;
          break_line();
          column = column_;
          run = q + at;
        }
        column += size;
        at += size;
        if (((window.feeds >> at) & 1) == 0) {
          // The space after the word; a word right after it stays in the
          // run.
          ++column;
          ++at;
          if (at < 64 && ((no_word >> at) & 1) != 0) {
            stop = kAfterSpace;
            break;
          }
          continue;
        }
      }
      // The line ends: a space after its text.
      emit(run, static_cast<std::size_t>(q + at - run));
      emit(kSpaces, 1);
      ++column;
      ++at;
      run = q + at;
      if (at >= left ||
          is_entry_line(q + at, static_cast<std::size_t>(left - at))) {
        column_ = column < kFarColumn ? column : kFarColumn;
        state_ = State::kLineStart;
        return q + at;
      }
      // Another continuation line.
      prefix = true;
    }
    if (!prefix && stop != kInWord &&
        (stop == kAfterSpace || at >= left || !is_word_byte(q[at]))) {
      // After a word and its space comes something other than a word, or
      // the end of the piece.
      emit(run, static_cast<std::size_t>(q + at - run));
      column_ = column < kFarColumn ? column : kFarColumn;
      state_ = State::kSpaces;
      return at < left ? q + at : end;
    }
    if (prefix && at >= left) {
      // The piece ends in a line's prefix.
      column_ = column < kFarColumn ? column : kFarColumn;
      state_ = State::kPrefix;
      return end;
    }
    if (stop == kInWord && (at == 0 || left <= 64)) {
      // A word the piece ends in, or one of 64 bytes or more.
      emit(run, static_cast<std::size_t>(q + at - run));
      column_ = column < kFarColumn ? column : kFarColumn;
      state_ = State::kWord;
      return take_word(q + at, end);
    }
    q += at;
    at = 0;
  }
}

const char* LongLineConversion::take_word(const char* p, const char* end) {
  // A word the piece ends in, or the rest of one begun in an earlier piece.
  const char* const word_end = find_word_end(p, end);
  const auto size = static_cast<std::size_t>(word_end - p);
  if (word_placed_) {
    write(p, size);
  } else if (word_end == end && fits(held_size_ + size, column_)) {
    // It may still fit: held until its end is known.
    copy_bytes(held_ + held_size_, p, size);
    held_size_ += size;
    return end;
  } else {
    place_word(held_size_ + size, p, size);
    word_placed_ = true;
  }
  if (word_end == end) {
    return end;
  }
  word_placed_ = false;
  if (*word_end == ' ') {
    write(kSpaces, 1);
    state_ = State::kSpaces;
    return word_end + 1;
  }
  state_ = State::kSpaces;  // the line's end follows
  return word_end;
}

void LongLineConversion::place_word(std::size_t size, const char* rest,
                                    std::size_t rest_size) {
  if (!fits(size, column_)) {
    break_line();
  }
  write(held_, held_size_);
  held_size_ = 0;
  write(rest, rest_size);
}

void LongLineConversion::end_entry_line() {
  held_spaces_ = 0;
  write(kSpaces, 1);
}

void LongLineConversion::end_continuation() {
  if (state_ == State::kWord && !word_placed_) {
    assert(held_size_ > 0);
    place_word(held_size_, nullptr, 0);
  }
  word_placed_ = false;
  write(kSpaces, 1);
}

void LongLineConversion::break_line() {
  emit(line_start_, text_pos_);
  column_ = text_pos_;
}

void LongLineConversion::flush_entry() {
  emit(line_start_, 1);  // its line feed
  entry_pending_ = false;
}

void LongLineConversion::write(const char* text, std::size_t size) {
  emit(text, size);
  column_ = advance(column_, size);
}

void LongLineConversion::emit_slowly(const char* text, std::size_t size) {
  hand_over();
  if (size > gather_room_ / 2) {
    out_.write_text(text, size);
    return;
  }
  emit(text, size);
}

void LongLineConversion::hand_over() {
  out_.write_text(gather_, gathered_);
  gathered_ = 0;
}

}  // namespace dirweave
