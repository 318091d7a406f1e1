#include "convert/long_line_conversion.h"

#include <array>
#include <cstring>

#include "run/byte_scan.h"

namespace dirweave {

namespace {

constexpr std::size_t kInitialCapacity = 4096;

// The room an entry built in the writer's buffer asks for beyond its entry
// line; a longer entry moves to the conversion's own buffer.
constexpr std::size_t kRoomForText = 2048;

// Marks a function to be inlined into its callers.
#if defined(__GNUC__) || defined(__clang__)
#define DIRWEAVE_ALWAYS_INLINE __attribute__((always_inline))
#elif defined(_MSC_VER)
#define DIRWEAVE_ALWAYS_INLINE __forceinline
#else
#define DIRWEAVE_ALWAYS_INLINE
#endif

// The bytes a file name in an entry line may start with.
constexpr std::array<bool, 256> make_entry_starts() {
  std::array<bool, 256> starts{};
  for (int c = 'A'; c <= 'Z'; ++c) {
    starts[c] = true;
  }
  for (int c = '0'; c <= '9'; ++c) {
    starts[c] = true;
  }
  for (const char c : std::string_view("!$#@_-{}~%^()")) {
    starts[static_cast<unsigned char>(c)] = true;
  }
  return starts;
}

constexpr std::array<bool, 256> kEntryStarts = make_entry_starts();

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool is_entry_line(std::string_view line) {
  // Column 1 starts the file name, the size ends in column 21 and the date's
  // dashes stand in columns 26 and 29.
  return line.size() > 28 &&
         kEntryStarts[static_cast<unsigned char>(line[0])] &&
         is_digit(line[20]) && line[25] == '-' && line[28] == '-';
}

namespace {

// Bytes past capacity_ in the long line's buffer, where 16-byte copies may
// run on past the bytes they are meant to write.
constexpr std::size_t kSlack = 64;

// Copies the `size` bytes at `in` to `out` sixteen at a time: up to 15
// bytes past `in + size` are read and as many past `out + size` written.
inline void copy_over(char* out, const char* in, std::size_t size) {
  for (std::size_t i = 0; i < size; i += 16) {
    Chunk16(in + i).store(out + i);
  }
}

// Copies the `size` bytes at `in` to `out` and touches nothing else.
inline void copy_exact(char* out, const char* in, std::size_t size) {
  if (size < 16) {
    if (size != 0) {
      std::memcpy(out, in, size);
    }
    return;
  }
  for (std::size_t i = 0; i + 16 < size; i += 16) {
    Chunk16(in + i).store(out + i);
  }
  Chunk16(in + size - 16).store(out + size - 16);
}

}  // namespace

LongLineConversion::LongLineConversion(int mark_pos, int text_pos)
    : mark_pos_(static_cast<std::size_t>(mark_pos)),
      text_pos_(static_cast<std::size_t>(text_pos)),
      line_start_(new char[text_pos_ + 1 + 16]()),
      own_(new char[kInitialCapacity + kSlack]()),
      own_capacity_(kInitialCapacity),
      line_(own_.get()),
      capacity_(kInitialCapacity) {
  static_assert(TextWriter::kRawSlack >= kSlack,
                "copies into the writer's buffer stay inside it");
  line_start_[0] = '\r';
  line_start_[1] = '\n';
  for (std::size_t i = 2; i <= text_pos_; ++i) {
    line_start_[i] = i == mark_pos_ + 1 ? '|' : ' ';
  }
}

void LongLineConversion::grow(std::size_t needed) {
  if (in_writer_ == nullptr || needed >= own_capacity_) {
    std::size_t bigger = own_capacity_ * 2;
    if (bigger <= needed) {
      bigger = needed + 1;
    }
    std::unique_ptr<char[]> grown(new char[bigger + kSlack]());
    std::memcpy(grown.get(), line_, write_pos_);
    own_ = std::move(grown);
    own_capacity_ = bigger;
  } else {
    std::memcpy(own_.get(), line_, write_pos_);
  }
  line_ = own_.get();
  capacity_ = own_capacity_;
  in_writer_ = nullptr;
}

void LongLineConversion::start_entry(std::string_view line) {
  std::size_t length = line.size();
  while (length > 0 && (line[length - 1] == ' ' || line[length - 1] == '\n')) {
    --length;
  }
  write_pos_ = 0;
  use_own_buffer(length);
  copy_exact(line_, line.data(), length);
  end_entry_line(length);
}

void LongLineConversion::use_own_buffer(std::size_t length) {
  line_ = own_.get();
  capacity_ = own_capacity_;
  in_writer_ = nullptr;
  if (length + 3 >= capacity_) {
    grow(length + 3);
  }
}

void LongLineConversion::end_entry_line(std::size_t length) {
  line_[length] = ' ';
  line_[length + 1] = '\r';
  line_[length + 2] = '\n';
  write_pos_ = length + 1;
  column_ = length + 2;
  entry_pending_ = true;
}

void LongLineConversion::append_continuation(std::string_view line) {
  if (scratch_capacity_ < line.size()) {
    scratch_capacity_ = line.size();
    scratch_ = std::make_unique<char[]>(scratch_capacity_ + kLinePadding);
  }
  if (!line.empty()) {
    std::memcpy(scratch_.get(), line.data(), line.size());
  }
  append_padded_continuation(std::string_view(scratch_.get(), line.size()));
}

void LongLineConversion::append_padded_continuation(std::string_view line) {
  const char* const begin = line.data();
  const char* const end = begin + line.size();
  // The prefix: spaces, '|' and line feeds before the first word.  Loads
  // may run up to 15 bytes past the line, into its padding.
  const char* text = begin;
  while (text < end) {
    const Chunk16 chunk(text);
    const std::uint32_t other =
        ~(chunk.eq(' ') | chunk.eq_either('|', '\n')) & 0xFFFFu;
    if (other != 0) {
      text += lowest_bit(other);
      break;
    }
    text += 16;
  }
  if (text > end) {
    text = end;
  }
  // Most lines are plain text of at most 64 bytes after their prefix,
  // ending with a line feed; they take the quick way.
  const char* text_end = end;
  if (text_end > text && text_end[-1] == '\n') {
    --text_end;
  }
  const auto size = static_cast<std::size_t>(text_end - text);
  if (size > 0 && size <= 64) {
    std::uint64_t spaces = 0;
    std::uint64_t stops = 0;  // '|' or a line feed
    for (std::size_t at = 0; at < size; at += 16) {
      const Chunk16 chunk(text + at);
      spaces |= static_cast<std::uint64_t>(chunk.eq(' ')) << at;
      stops |= static_cast<std::uint64_t>(chunk.eq_either('|', '\n')) << at;
    }
    // Bits past the text come from the padding and are dropped.
    const std::uint64_t in_text =
        size < 64 ? (std::uint64_t{1} << size) - 1 : ~std::uint64_t{0};
    if ((stops & in_text) == 0) {
      append_plain(text, size, spaces & in_text);
      return;
    }
  }
  append_words(text, end);
}

namespace {

// The length of the DOS line end (CR LF or LF) at b[at], or 0 if there is
// none inside the `size` bytes at b.
inline std::size_t line_end_length(const char* b, std::size_t at,
                                   std::size_t size) {
  if (at < size && b[at] == '\n') {
    return 1;
  }
  if (at + 1 < size && b[at] == '\r' && b[at + 1] == '\n') {
    return 2;
  }
  return 0;
}

}  // namespace

std::size_t LongLineConversion::take_dos_lines(std::string_view bytes,
                                               TextWriter& out) {
  const char* b = bytes.data();
  std::size_t left = bytes.size();
  std::size_t taken = 0;
  while (!out.failed()) {
    const std::size_t line = take_dos_line(b, left, out);
    if (line == 0) {
      break;
    }
    b += line;
    left -= line;
    taken += line;
  }
  return taken;
}

DIRWEAVE_ALWAYS_INLINE inline std::size_t LongLineConversion::take_dos_line(
    const char* b, std::size_t size, TextWriter& out) {
  // An entry line's marks, looked at before knowing where the line ends
  // (so perhaps past it, or in the padding).
  if (kEntryStarts[static_cast<unsigned char>(b[0])] && is_digit(b[20]) &&
      b[25] == '-' && b[28] == '-') {
    // The first carriage return, line feed or Ctrl-Z; loads may run up to
    // 15 bytes past `bytes`.
    std::size_t line_end = size;
    for (std::size_t at = 0; at < size; at += 16) {
      const Chunk16 chunk(b + at);
      // (byte | 0x10) == 0x1A finds both the line feed (0x0A) and Ctrl-Z.
      const std::uint32_t stops =
          chunk.eq_with_bits(0x10, 0x1A) | chunk.eq('\r');
      if (stops != 0) {
        line_end = at + lowest_bit(stops);
        break;
      }
    }
    const std::size_t end_length = line_end_length(b, line_end, size);
    // The marks must lie inside the line.
    if (end_length == 0 || line_end <= 28) {
      return 0;
    }
    if (entry_pending_) {
      flush_entry(out);
    }
    // As start_entry() does: the trailing spaces go, a space and the line
    // end take their place.  The last 16 bytes of the line (it has more
    // than 28) show where they start.
    const std::uint32_t kept =
        ~Chunk16(b + line_end - 16).eq(' ') & 0xFFFFu;
    std::size_t length = line_end - 16;
    if (kept != 0) {
      length += highest_bit(kept) + 1;
    } else {
      while (length > 0 && b[length - 1] == ' ') {
        --length;
      }
    }
    // The entry is built at the free end of the writer's buffer, and so
    // written without a copy, if that has room for it and some text.
    write_pos_ = 0;
    std::size_t room = 0;
    char* const space = out.raw_space(length + kRoomForText, room);
    if (space != nullptr) {
      line_ = space;
      capacity_ = room;
      in_writer_ = &out;
    } else {
      use_own_buffer(length);
    }
    copy_over(line_, b, length);
    end_entry_line(length);
    return line_end + end_length;
  }
  if (!entry_pending_) {
    return 0;
  }
  // The prefix: spaces and '|', at most 63 of them here.  A chunk of
  // nothing but prefix holds no line end.  Loads may run up to 127 bytes
  // past `bytes` into the padding; what lies past it is never taken.
  std::size_t text = 0;
  for (;;) {
    const Chunk16 chunk(b + text);
    const std::uint32_t other =
        ~(chunk.eq(' ') | chunk.eq('|')) & 0xFFFFu;
    if (other != 0) {
      text += lowest_bit(other);
      break;
    }
    text += 16;
    if (text == 64) {
      return 0;
    }
  }
  // The text, up to the first carriage return, line feed, Ctrl-Z or '|';
  // it must be the line end, within 64 bytes.
  std::uint64_t spaces = 0;
  std::size_t stop = 0;
  for (unsigned at = 0;; at += 16) {
    if (at == 64) {
      return 0;
    }
    const Chunk16 chunk(b + text + at);
    // (byte | 0x10) == 0x1A finds both the line feed (0x0A) and Ctrl-Z.
    const std::uint32_t stops = chunk.eq_with_bits(0x10, 0x1A) |
                                chunk.eq_either('\r', '|');
    spaces |= static_cast<std::uint64_t>(chunk.eq(' ')) << at;
    if (stops != 0) {
      stop = at + lowest_bit(stops);
      break;
    }
  }
  const std::size_t line_end = text + stop;
  const std::size_t end_length = line_end_length(b, line_end, size);
  if (end_length == 0 || stop == 0) {
    return 0;
  }
  const std::size_t text_size = stop;
  const std::uint64_t text_spaces =
      text_size < 64 ? spaces & ((std::uint64_t{1} << text_size) - 1) : spaces;
  append_plain(b + text, text_size, text_spaces);
  return line_end + end_length;
}

DIRWEAVE_ALWAYS_INLINE inline void LongLineConversion::append_plain(
    const char* text, std::size_t size, std::uint64_t spaces) {
  // Each physical line holds the words that end in column 78 or before;
  // the single spaces between them are copied with them.
  std::size_t pos = write_pos_;
  std::size_t column = column_;
  // At most one line break per word, and a word has at least one byte.
  if (pos + size * (text_pos_ + 2) + 3 >= capacity_) {
    grow(pos + size * (text_pos_ + 2) + 3);
  }
  char* const out = line_;
  // Word ends: before each space, and at the end of the text.
  const std::uint64_t end_bit = size < 64 ? std::uint64_t{1} << size : 0;
  const std::uint64_t ends = spaces | end_bit;
  // Where a run of two or more spaces starts; it becomes one space.
  const std::uint64_t runs = spaces & (spaces >> 1);
  // The bits of the text's bytes.
  const std::uint64_t in_text = end_bit - 1;
  std::size_t at = 0;  // always the start of a word
  for (;;) {
    // The words from `at` up to the next run of spaces are copied as they
    // are, as far as they fit.
    const std::uint64_t runs_after = runs >> at;
    const std::size_t piece_end =
        runs_after != 0 ? at + lowest_bit64(runs_after) : size;
    const std::size_t room =
        column <= kLastColumn ? kLastColumn + 1 - column : 0;
    std::size_t stop = piece_end;
    if (piece_end - at > room) {
      // The words that end within reach (room < piece_end - at <= 64), if
      // any; the word after them cannot fit, so a line break follows.
      const std::uint64_t within =
          ((ends >> at) >> 1) & ((std::uint64_t{1} << room) - 1);
      if (within != 0) {
        stop = at + 1 + highest_bit(within);
        copy_over(out + pos, text + at, stop - at);
        pos += stop - at;
        out[pos++] = ' ';
        // Only spaces may follow: then no word is left to break for.
        const std::uint64_t words_after = (~spaces & in_text) >> stop;
        if (words_after == 0) {
          column += stop - at + 1;
          break;
        }
        at = stop + lowest_bit64(words_after);
      }
      copy_over(out + pos, line_start_.get(), text_pos_ + 1);
      pos += text_pos_ + 1;
      column = text_pos_;
      // On the fresh line, the words that fit, and at least one.
      const std::size_t fresh_room =
          column <= kLastColumn ? kLastColumn + 1 - column : 0;
      stop = piece_end;
      if (piece_end - at > fresh_room) {
        // (A text of 64 bytes has no end bit: its last word ends at size.)
        const std::uint64_t later_ends = (ends >> at) >> 1;
        const std::uint64_t fit =
            later_ends & ((std::uint64_t{1} << fresh_room) - 1);
        if (fit != 0) {
          stop = at + 1 + highest_bit(fit);
        } else if (later_ends != 0) {
          stop = at + 1 + lowest_bit64(later_ends);
        } else {
          stop = size;
        }
      }
    }
    copy_over(out + pos, text + at, stop - at);
    pos += stop - at;
    column += stop - at;
    if (stop == size) {
      break;
    }
    // A space (or a run of them) after a word becomes one space.
    out[pos++] = ' ';
    ++column;
    const std::uint64_t words_after = (~spaces & in_text) >> stop;
    if (words_after == 0) {
      break;
    }
    at = stop + lowest_bit64(words_after);
  }
  out[pos] = ' ';
  out[pos + 1] = '\r';
  out[pos + 2] = '\n';
  write_pos_ = pos + 1;
  column_ = column + 1;
}

void LongLineConversion::append_words(const char* in, const char* end) {
  // The hot state is kept in locals while the line is converted.
  std::size_t pos = write_pos_;
  std::size_t column = column_;
  char* out = line_;
  while (in < end) {
    const char c = *in;
    // '|' or a line feed where a word would start is dropped.
    if (c == '\n' || c == '|') {
      ++in;
      continue;
    }
    // The word (none at a space), up to a space or line feed.
    const char* word_end = in;
    while (word_end < end && *word_end != ' ' && *word_end != '\n') {
      ++word_end;
    }
    const auto length = static_cast<std::size_t>(word_end - in);
    // Room for a line break, the word, a space, and the final space and
    // CR LF.
    if (pos + length + text_pos_ + 5 >= capacity_) {
      write_pos_ = pos;
      grow(pos + length + text_pos_ + 5);
      out = line_;
    }
    if (length + column > kLastColumn + 1) {
      copy_over(out + pos, line_start_.get(), text_pos_ + 1);
      pos += text_pos_ + 1;
      column = text_pos_;
    }
    std::memcpy(out + pos, in, length);
    pos += length;
    column += length;
    in = word_end;
    // A run of spaces after a word becomes one space.
    if (in < end && *in == ' ') {
      do {
        ++in;
      } while (in < end && *in == ' ');
      out[pos++] = ' ';
      ++column;
    }
  }
  if (pos + 3 >= capacity_) {
    write_pos_ = pos;
    grow(pos + 3);
    out = line_;
  }
  out[pos] = ' ';
  out[pos + 1] = '\r';
  out[pos + 2] = '\n';
  write_pos_ = pos + 1;
  column_ = column + 1;
}

void LongLineConversion::flush_entry(TextWriter& out) {
  if (in_writer_ == &out) {
    // Already in place: nothing was written to `out` since it was begun.
    out.commit_raw(write_pos_ + 2);
  } else {
    out.write_raw(long_line());
  }
  in_writer_ = nullptr;
  entry_pending_ = false;
}

}  // namespace dirweave
