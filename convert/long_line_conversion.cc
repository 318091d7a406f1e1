#include "convert/long_line_conversion.h"

#include <array>
#include <cstring>

namespace dirweave {

namespace {

constexpr std::size_t kInitialCapacity = 4096;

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

LongLineConversion::LongLineConversion(int mark_pos, int text_pos)
    : mark_pos_(static_cast<std::size_t>(mark_pos)),
      text_pos_(static_cast<std::size_t>(text_pos)),
      long_line_(new char[kInitialCapacity]),
      capacity_(kInitialCapacity) {}

void LongLineConversion::grow(std::size_t needed) {
  std::size_t bigger = capacity_ * 2;
  if (bigger <= needed) {
    bigger = needed + 1;
  }
  std::unique_ptr<char[]> grown(new char[bigger]);
  std::memcpy(grown.get(), long_line_.get(), write_pos_);
  long_line_ = std::move(grown);
  capacity_ = bigger;
}

void LongLineConversion::start_entry(std::string_view line) {
  std::size_t length = line.size();
  while (length > 0 && (line[length - 1] == ' ' || line[length - 1] == '\n')) {
    --length;
  }
  write_pos_ = 0;
  reserve(length + 2);
  char* out = long_line_.get();
  std::memcpy(out, line.data(), length);
  out[length] = ' ';
  out[length + 1] = '\n';
  write_pos_ = length + 1;
  column_ = length + 2;
  entry_pending_ = true;
}

void LongLineConversion::break_line() {
  char* out = long_line_.get() + write_pos_;
  *out++ = '\n';
  std::memset(out, ' ', mark_pos_ - 1);
  out += mark_pos_ - 1;
  *out++ = '|';
  std::memset(out, ' ', text_pos_ - mark_pos_ - 1);
  write_pos_ += text_pos_;
  column_ = text_pos_;
}

void LongLineConversion::append_continuation(std::string_view line) {
  const char* in = line.data();
  const char* const end = in + line.size();
  bool at_start = true;
  while (in < end) {
    const char c = *in;
    // The continuation prefix: '|' where a word would start, the line feed,
    // and the spaces before the first word.
    if (c == '\n' || c == '|' || (c == ' ' && at_start)) {
      ++in;
      continue;
    }
    at_start = false;
    const char* word_end = in;
    while (word_end < end && *word_end != ' ' && *word_end != '\n') {
      ++word_end;
    }
    const auto length = static_cast<std::size_t>(word_end - in);
    reserve(length + text_pos_ + 2);
    if (length + column_ > kLastColumn + 1) {
      break_line();
    }
    char* out = long_line_.get() + write_pos_;
    std::memcpy(out, in, length);
    write_pos_ += length;
    column_ += length;
    in = word_end;
    if (in < end && *in == ' ') {
      while (in < end && *in == ' ') {
        ++in;
      }
      long_line_[write_pos_++] = ' ';
      ++column_;
    }
  }
  reserve(2);
  long_line_[write_pos_++] = ' ';
  ++column_;
  long_line_[write_pos_] = '\n';
}

void LongLineConversion::flush_entry(TextWriter& out) {
  out.write_text(long_line());
  entry_pending_ = false;
}

}  // namespace dirweave
