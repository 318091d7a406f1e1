#include "io/text_file.h"

#include <cassert>

namespace dirweave {

namespace {

constexpr char kCr = '\r';
constexpr char kCtrlZ = 26;

}  // namespace

// ---------------------------------------------------------------- reading

TextReader::TextReader(ByteSource& source, char* buf, std::size_t size,
                       std::size_t line_head, std::size_t padding)
    : source_(source), buf_(buf), size_(size), line_head_(line_head) {
  assert(size >= kMinBuffer && 2 * line_head <= size && padding >= kMinPadding);
  static_cast<void>(padding);  // (only checked)
}

std::size_t TextReader::cut_line_head() const {
  // Only a line that starts after clean_ - line_head_ can be short of its
  // head; it starts after a line feed there, or at start_.
  const std::size_t from =
      clean_ - start_ > line_head_ ? clean_ - line_head_ : start_;
  for (std::size_t at = clean_; at > from; --at) {
    if (buf_[at - 1] == '\n') {
      return at;
    }
  }
  return line_start_ && clean_ - start_ < line_head_ ? start_ : clean_;
}

bool TextReader::read(const char*& data, std::size_t& size) {
  for (;;) {
    if (failed_) {
      return false;
    }
    // Everything read is clean: it is given, but for a short line head
    // that more data may complete.
    const std::size_t piece_end = at_end_ ? clean_ : cut_line_head();
    if (piece_end > start_) {
      data = buf_ + start_;
      size = piece_end - start_;
      line_start_ = buf_[piece_end - 1] == '\n';
      start_ = piece_end;
      return true;
    }
    if (at_end_) {
      return false;
    }
    fill();
  }
}

void TextReader::fill() {
  // What is left is a short line head; it moves to the front.
  const std::size_t kept = clean_ - start_;
  assert(kept == 0 || kept < line_head_);
  classify::move_down(buf_, buf_ + start_, kept);
  start_ = 0;
  clean_ = kept;
  const std::ptrdiff_t got = source_.read(buf_ + kept, size_ - kept);
  if (got <= 0) {
    failed_ = got < 0;
    at_end_ = true;
    return;
  }
  // Carriage returns go wherever they stand; a Ctrl-Z ends the text,
  // whatever follows.
  char* const block = buf_ + kept;
  char* const block_end = block + got;
  *block_end = kCtrlZ;  // in the padding: it ends the search there
  char* clean_end = nullptr;
  at_end_ =
      classify::remove(block, block_end, kCr, kCtrlZ, clean_end) != block_end;
  clean_ = static_cast<std::size_t>(clean_end - buf_);
}

// ---------------------------------------------------------------- writing

TextWriter::TextWriter(ByteSink& sink, char* buf, std::size_t size)
    : sink_(sink), buf_(buf), next_(buf), limit_(buf + size - kSlack) {
  assert(size >= kMinBuffer);
}

void TextWriter::write_slowly(const char* text, std::size_t size) {
  while (size > 0) {
    if (next_ == limit_) {
      flush();
    }
    const auto left = static_cast<std::size_t>(limit_ - next_);
    const std::size_t take = size < left ? size : left;
    classify::copy(next_, text, take);
    next_ += take;
    text += take;
    size -= take;
  }
}

void TextWriter::flush() {
  const auto used = static_cast<std::size_t>(next_ - buf_);
  if (used > 0 && !failed_ && !sink_.write(buf_, used)) {
    failed_ = true;
  }
  next_ = buf_;
}

bool TextWriter::close() {
  flush();
  if (!sink_.close()) {
    failed_ = true;
  }
  return !failed_;
}

}  // namespace dirweave
