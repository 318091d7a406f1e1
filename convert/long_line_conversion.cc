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

// How many bytes a word that starts in `column` may have and stay on its
// line: it must end in kLastColumn or before.  Below 0 when not even an
// empty word stays.
std::ptrdiff_t room(std::size_t column) {
  return static_cast<std::ptrdiff_t>(kLastColumn + 1) -
         static_cast<std::ptrdiff_t>(column);
}

// True if a word of `size` bytes stays on a line where it would start in
// `column`.
bool fits(std::size_t size, std::size_t column) {
  return static_cast<std::ptrdiff_t>(size) <= room(column);
}

// The gaps (bit i for a space at i, of a run of words that starts in
// `column`) at which the line may break so that the words before stay on
// it: those at index room(column) or below.
std::uint64_t gaps_that_fit(std::uint64_t gaps, std::size_t column) {
  const std::ptrdiff_t fit = room(column);
  // (Bit 63 and below when fit is 63 or more: 2 << 63 is 0.)
  return fit < 0 ? 0
                 : gaps & ((std::uint64_t{2} << (fit < 63 ? fit : 63)) - 1);
}

// Index of the highest set bit of `bits`, which must not be 0.
unsigned highest_bit64(std::uint64_t bits) {
#if defined(__GNUC__) || defined(__clang__)
  return 63u - static_cast<unsigned>(__builtin_clzll(bits));
#else
  unsigned index = 63;
  while ((bits >> index) == 0) {
    --index;
  }
  return index;
#endif
}

// 32 spaces, then 16 readable bytes for emit().
const char kSpaces[] = "                                "
                       "                ";
constexpr std::size_t kSpaceCount = 32;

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

// The scans below may load up to 63 bytes past `end`: the pieces of the
// text are followed by the reader's padding.
static_assert(TextReader::kPadding >= 64, "a 64-byte load fits the padding");

// Where the spaces, line feeds and '|' stand among the first `seen` bytes
// at p (bit i for byte i): the first 32 bytes, or 64 if the first 32 hold
// no line feed; no more than `left`.
struct Window {
  Window(const char* p, std::size_t left) {
    add(p, 0);
    add(p, 16);
    seen = 32;
    if (feeds == 0 && left > 32) {
      add(p, 32);
      add(p, 48);
      seen = 64;
    }
    valid = seen == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << seen) - 1;
    if (left < seen) {
      seen = left;
      valid = (std::uint64_t{1} << left) - 1;
      spaces &= valid;
      feeds &= valid;
      bars &= valid;
    }
  }

  // Drops the first `size` bytes (size < seen).
  void shift(std::size_t size) {
    spaces >>= size;
    feeds >>= size;
    bars >>= size;
    valid >>= size;
    seen -= size;
  }

  std::uint64_t spaces = 0;
  std::uint64_t feeds = 0;
  std::uint64_t bars = 0;
  std::uint64_t valid = 0;  // the bits of the bytes seen
  std::size_t seen = 0;

 private:
  void add(const char* p, unsigned at) {
    const Chunk16 chunk(p + at);
    spaces |= std::uint64_t{chunk.eq(' ')} << at;
    feeds |= std::uint64_t{chunk.eq('\n')} << at;
    bars |= std::uint64_t{chunk.eq('|')} << at;
  }
};

// The first line feed in [p, end), or `end`; looked for 32 bytes at a time.
const char* find_line_feed(const char* p, const char* end) {
  for (; p < end; p += 32) {
    const std::uint32_t found =
        Chunk16(p).eq('\n') | Chunk16(p + 16).eq('\n') << 16;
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

// The first byte in [p, end) that is neither `a` nor `b`, or `end`.  Three
// chunks are looked at for each check of the end; they lie inside the
// padding after the piece.
inline const char* skip_either(const char* p, const char* end, char a,
                               char b) {
  static_assert(TextReader::kPadding >= 48, "three chunks");
  for (; p < end; p += 48) {
    std::uint32_t other = ~Chunk16(p).eq_either(a, b) & 0xFFFFu;
    std::size_t at = 0;
    if (other == 0) {
      other = ~Chunk16(p + 16).eq_either(a, b) & 0xFFFFu;
      at = 16;
      if (other == 0) {
        other = ~Chunk16(p + 32).eq_either(a, b) & 0xFFFFu;
        at = 32;
      }
    }
    if (other != 0) {
      p += at + lowest_bit(other);
      return p < end ? p : end;
    }
  }
  return end;
}

// The first byte at or after p that is neither a space nor a '|', if it
// lies before `end`; else a place at or past `end`.  A continuation line's
// prefix is most often some 33 bytes long: 32 bytes are looked at first,
// and then 16; the loads lie inside the padding after the piece.
inline const char* past_prefix(const char* p, const char* end) {
  static_assert(TextReader::kPadding >= 48, "three chunks");
  for (; p < end; p += 48) {
    const Chunk16 c0(p);
    const Chunk16 c1(p + 16);
    if (!c0.all_either(c1, ' ', '|')) {
      const std::uint32_t other = ~c0.eq_either(' ', '|') & 0xFFFFu;
      return other != 0
                 ? p + lowest_bit(other)
                 : p + 16 + lowest_bit(~c1.eq_either(' ', '|') & 0xFFFFu);
    }
    const std::uint32_t other = ~Chunk16(p + 32).eq_either(' ', '|') & 0xFFFFu;
    if (other != 0) {
      return p + 32 + lowest_bit(other);
    }
  }
  return end;
}

// A run of spaces after a word is one space, the one written after the
// word: the first byte at p that is not a space, or `end`.
const char* past_spaces(const char* p, const char* end) {
  return skip_either(p, end, ' ', ' ');
}

// True if a word that the run of words may go on with starts at p: a byte
// of the piece that is neither a space (see past_spaces()), nor a line
// feed, nor a '|' (dropped where a word would start).
bool plain_word_at(const char* p, const char* end) {
  return p < end && *p != ' ' && *p != '\n' && *p != '|';
}

}  // namespace

bool is_entry_line(const char* line, std::size_t size) {
  // Column 1 starts the file name, the size ends in column 21 and the date's
  // dashes stand in columns 26 and 29.
  if (!is_name_start(line[0]) || size < kEntryLineHead ||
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
          begin_entry();
        } else {
          state_ = entry_pending_ ? State::kPrefix : State::kCopy;
        }
        break;
      case State::kCopy:
        p = copy_line(p, end);
        break;
      case State::kEntryLine:
        p = start_entry(p, end, 0);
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
      end_entry_line(kSpaces, 0);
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

inline const char* LongLineConversion::start_entry(const char* p,
                                                   const char* end,
                                                   std::size_t no_feed) {
  assert(no_feed <= static_cast<std::size_t>(end - p));
  const char* const lf = find_line_feed(p + no_feed, end);
  // The line's trailing spaces are held until a byte of another kind
  // follows them; at the line's end they are dropped.
  const char* text_end = lf;
  while (text_end > p && text_end[-1] == ' ') {
    --text_end;
  }
  const auto size = static_cast<std::size_t>(text_end - p);
  if (size > 0) {
    while (held_spaces_ > 0) {
      const std::size_t some =
          held_spaces_ < kSpaceCount ? static_cast<std::size_t>(held_spaces_)
                                     : kSpaceCount;
      write(kSpaces, some);
      held_spaces_ -= some;
    }
  }
  if (lf == end) {
    write(p, size);
    held_spaces_ += static_cast<std::size_t>(lf - text_end);
    return end;
  }
  end_entry_line(p, size);
  state_ = State::kLineStart;
  return lf + 1;
}

const char* LongLineConversion::append_continuation(const char* p,
                                                    const char* end) {
  while (p < end) {
    switch (state_) {
      case State::kPrefix:
        p = take_lines(p, end);
        if (state_ == State::kLineStart || state_ == State::kEntryLine) {
          return p;  // the line has ended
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
        p = past_spaces(p, end);
        if (p < end && *p == '|') {
          state_ = State::kWordStart;
          ++p;
          continue;
        }
        break;
      default:
        p = held_size_ == 0 && !word_placed_ ? take_lines(p, end)
                                             : take_word(p, end);
        if (state_ == State::kLineStart || state_ == State::kEntryLine) {
          return p;  // the line has ended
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

inline std::size_t LongLineConversion::take_plain_line(const char*& line,
                                                       const char* end,
                                                       std::size_t& column) {
  const char* const p = line;
  // The line's text, if its line feed is among the 64 bytes at p (the
  // loads stay in the padding after the piece).
  const Chunk16 c0(p);
  const Chunk16 c1(p + 16);
  std::uint64_t feeds = c0.eq('\n') | c1.eq('\n') << 16;
  std::uint64_t spaces = c0.eq(' ') | c1.eq(' ') << 16;
  std::uint64_t bars = c0.eq('|') | c1.eq('|') << 16;
  if (feeds == 0) {
    const Chunk16 c2(p + 32);
    const Chunk16 c3(p + 48);
    feeds = std::uint64_t{c2.eq('\n') | c3.eq('\n') << 16} << 32;
    if (feeds == 0) {
      return 0;
    }
    spaces |= std::uint64_t{c2.eq(' ') | c3.eq(' ') << 16} << 32;
    bars |= std::uint64_t{c2.eq('|') | c3.eq('|') << 16} << 32;
  }
  const std::size_t line_end = lowest_bit64(feeds);
  // Neither an empty line nor one whose line feed lies past the piece
  // (one compare, as unsigned; end > p).
  if (line_end - 1 >= static_cast<std::size_t>(end - p) - 1) {
    return 0;
  }
  // Words and the spaces between them: no space is followed by a '|' or
  // the line feed (the first byte is neither a space nor a '|').
  const std::uint64_t text = (std::uint64_t{1} << line_end) - 1;
  if ((spaces & ((bars | feeds) >> 1) & text) != 0) {
    return 0;
  }
  // A line with runs of spaces goes to take_spaced_line(); the common line
  // of one run is its last step, written out here (through the call it
  // costs some 20 instructions more a line).
  const std::uint64_t runs = spaces & (spaces >> 1) & text;
  if (runs != 0) {
    const SpacedLine placed =
        take_spaced_line(p, end, line_end, spaces, runs, column);
    column = column_;
    line = p + placed.rest;
    return placed.line_end;
  }
  const std::ptrdiff_t taken = break_run(p, line_end, spaces, column);
  if (taken < 0) {
    return 0;
  }
  emit_text_and_space(p + taken, line_end - static_cast<std::size_t>(taken));
  column += line_end - static_cast<std::size_t>(taken);
  return line_end;
}

inline LongLineConversion::SpacedLine LongLineConversion::take_spaced_line(
    const char* p, const char* end, std::size_t line_end,
    std::uint64_t spaces, std::uint64_t runs, std::size_t column) {
  // The line is taken as runs of words with single spaces between them:
  // each ends at the line feed or at a space followed by a space (the
  // lowest of `runs` that is left), and the spaces there go out as one.
  std::size_t from = 0;  // where the run starts
  for (;;) {
    const std::size_t to = runs != 0 ? lowest_bit64(runs) : line_end;
    const std::ptrdiff_t broke =
        break_run(p + from, to - from, spaces >> from, column);
    if (broke < 0) {
      column_ = column;
      return {0, from};
    }
    const std::size_t taken = from + static_cast<std::size_t>(broke);
    if (runs == 0) {
      emit_text_and_space(p + taken, line_end - taken);
      column_ = column + line_end - taken;
      return {line_end, 0};
    }
    const char* const next = emit_words_and_space(p + taken, to - taken, end);
    column += to + 1 - taken;
    from = static_cast<std::size_t>(next - p);
    runs &= ~std::uint64_t{0} << from;
  }
}

inline std::ptrdiff_t LongLineConversion::break_run(const char* p,
                                                    std::size_t size,
                                                    std::uint64_t spaces,
                                                    std::size_t& column) {
  if (fits(size, column)) {
    return 0;
  }
  // The line breaks after the last word that fits, if any, and the rest
  // goes on the new line; if it would not fit there either, the general
  // way places the run.  (The spaces past the run lie beyond the room
  // too.)
  const std::uint64_t gaps = gaps_that_fit(spaces, column);
  const std::size_t taken = gaps != 0 ? highest_bit64(gaps) + 1 : 0;
  if (!fits(size - taken, text_pos_)) {
    return -1;
  }
  emit(p, taken);
  break_line();
  column = column_;
  return static_cast<std::ptrdiff_t>(taken);
}

const char* LongLineConversion::take_lines(const char* p, const char* end) {
  // Most continuation lines are a prefix, then words with single spaces
  // between them, then a line feed, and many follow one another.  They are
  // taken here in runs: the words up to the next byte that is not part of
  // such text, found 64 bytes at a time by bit masks, and placed on the
  // line as far as they fit, all in one go.
  bool prefix = state_ == State::kPrefix;
  std::size_t column = column_;
  for (;;) {
    if (prefix) {
      // Spaces and '|' before a line's first word are dropped.
      p = past_prefix(p, end);
      if (p >= end) {
        column_ = column;
        state_ = State::kPrefix;
        return end;
      }
    }
    // A word, or the line feed of a line that has none, starts at p.
    std::size_t line_end = prefix ? take_plain_line(p, end, column) : 0;
    if (line_end == 0) {
      // Else the general way, a run of words at a time.
      bool broke = false;  // the line broke before the word at p
      Window window(p, 0);
      bool seen_here = false;  // window describes the bytes at p
      while (line_end == 0 && *p != '\n') {
        if (!seen_here) {
          window = Window(p, static_cast<std::size_t>(end - p));
          seen_here = true;
        }
        const std::size_t seen = window.seen;
        const std::uint64_t spaces = window.spaces;
        const std::uint64_t feeds = window.feeds;
        // Where no word may start: a space, line feed or '|', or past what
        // is seen.
        const std::uint64_t no_word =
            spaces | feeds | window.bars | ~window.valid;
        // The run ends at a line feed, or at a space that is not followed by
        // a word (or by anything seen yet).
        const std::uint64_t stops =
            feeds | (spaces & ((no_word >> 1) | (std::uint64_t{1} << 63)));
        const std::size_t run = stops != 0 ? lowest_bit64(stops) : seen;
        const std::ptrdiff_t fit = room(column);
        const bool after_break = broke;
        broke = false;
        // Most often the run stays whole on its line and its end is seen
        // (then its first word fits too, after a line break as well).
        if (run == seen || static_cast<std::ptrdiff_t>(run) > fit) {
          // The spaces between the run's words, where the line may break.
          const std::uint64_t gaps = spaces & ((stops & (0 - stops)) - 1);
          // The run's first word.
          const std::size_t word = gaps != 0 ? lowest_bit64(gaps) : run;
          // After a line break the word that caused it stays on the new line,
          // however long it is; its line is not decided again.
          const bool keep_word =
              after_break &&
              (word == seen || static_cast<std::ptrdiff_t>(word) > fit);
          if (!keep_word) {
            if (static_cast<std::ptrdiff_t>(run) <= fit) {
              // The run goes on past what is seen: its words that are whole
              // stay, and the last one is looked at again.
              if (gaps == 0) {
                break;  // one word fills all that is seen
              }
              const std::size_t taken = highest_bit64(gaps) + 1;
              emit(p, taken);
              p += taken;
              column += taken;
              seen_here = false;
              continue;
            }
            // A word of the run does not fit.  The words up to the last gap
            // that fits stay; the line breaks before the word after it.
            const std::uint64_t gaps_fitting = gaps_that_fit(gaps, column);
            if (gaps_fitting != 0) {
              const std::size_t taken = highest_bit64(gaps_fitting) + 1;
              emit(p, taken);
              p += taken;
              window.shift(taken);
              break_line();
              column = column_;
              broke = true;
              continue;
            }
            break_line();
            column = column_;
          }
          // The word at p starts a new line, where it stays however long it
          // is.
          if (word == seen) {
            word_placed_ = true;  // its end is not seen yet
            break;
          }
          if (word < run) {
            emit(p, word + 1);  // and the space after it
            column += word + 1;
            p += word + 1;
            window.shift(word + 1);
            continue;
          }
          // The word is the whole run.
        }
        // The run stays whole: with its line's end, or with the space after
        // it, and then what follows is not a plain word.
        column += run;
        if (((feeds >> run) & 1) != 0) {
          emit_text_and_space(p, run);
          line_end = run;
          break;
        }
        const char* const next = emit_words_and_space(p, run, end);
        ++column;
        if (plain_word_at(next, end)) {
          // The window goes on from there if it sees the line's end.
          const auto skipped = static_cast<std::size_t>(next - p);
          if (skipped < window.seen && (window.feeds >> skipped) != 0) {
            window.shift(skipped);
          } else {
            seen_here = false;
          }
          p = next;
          continue;
        }
        column_ = column;
        state_ = State::kSpaces;
        return p + run + 1;
      }
      if (p[line_end] != '\n') {
        // A word whose end lies beyond what is seen: the general way places
        // it.
        column_ = column < kFarColumn ? column : kFarColumn;
        state_ = State::kWord;
        return take_word(p, end);
      }
      // The line ends: a space after its text (written with the text, if
      // the line has any).
      if (line_end == 0) {
        emit(kSpaces, 1);
      }
    }
    ++column;
    p += line_end + 1;
    if (p == end) {
      column_ = column < kFarColumn ? column : kFarColumn;
      state_ = State::kLineStart;
      return p;
    }
    // Entry lines that follow are taken here too, and the continuation
    // lines after them.
    while (is_entry_line(p, static_cast<std::size_t>(end - p))) {
      begin_entry();
      p = start_entry(p, end, kEntryLineHead);
      if (state_ != State::kLineStart || p == end) {
        return p;
      }
      column = column_;
    }
    prefix = true;  // another continuation line
  }
}

inline const char* LongLineConversion::emit_words_and_space(
    const char* p, std::size_t size, const char* end) {
  emit(p, size + 1);
  return past_spaces(p + size + 1, end);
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

void LongLineConversion::end_entry_line(const char* text, std::size_t size) {
  held_spaces_ = 0;
  emit_text_and_space(text, size);
  column_ = advance(column_, size + 1);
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

void LongLineConversion::begin_entry() {
  if (entry_pending_) {
    flush_entry();
  }
  entry_pending_ = true;
  column_ = 1;
  state_ = State::kEntryLine;
}

void LongLineConversion::flush_entry() {
  emit(line_start_, 1);  // its line feed
  entry_pending_ = false;
}

void LongLineConversion::write(const char* text, std::size_t size) {
  emit(text, size);
  column_ = advance(column_, size);
}

void LongLineConversion::emit_slowly_with_space(const char* text,
                                                std::size_t size) {
  emit(text, size);
  emit(kSpaces, 1);
}

void LongLineConversion::emit_slowly(const char* text, std::size_t size) {
  hand_over();
  if (size > gather_room_ / 2) {
    out_.write_text(text, size);
    return;
  }
  copy_bytes(gather_, text, size);
  gathered_ = size;
}

void LongLineConversion::hand_over() {
  out_.write_text(gather_, gathered_);
  gathered_ = 0;
}

}  // namespace dirweave
