#include "io/text_file.h"

#include <cassert>

namespace dirweave {

namespace {

constexpr char kCtrlZ = 26;

// The bytes the reader drops wherever they stand, and the byte that ends
// the text.
constexpr classify::ByteSet kDropped{'\r'};
constexpr classify::ByteSet kEnd{kCtrlZ};

}  // namespace

// ---------------------------------------------------------------- reading

TextReader::TextReader(ByteSource& source, char* buf, std::size_t size,
                       std::size_t padding)
    : source_(source), buf_(buf), size_(size) {
  assert(size >= kMinBuffer && padding >= kMinPadding);
  static_cast<void>(padding);  // (only checked)
}

bool TextReader::read(const char*& data, std::size_t& size, bool& last) {
  for (;;) {
    if (failed_) {
      return false;
    }
    // Bytes kept come again only with more after them, or at the end.
    if (clean_ > start_ && (!kept_ || at_end_)) {
      data = buf_ + start_;
      size = clean_ - start_;
      last = at_end_;
      start_ = clean_;
      kept_ = false;
      return true;
    }
    if (at_end_) {
      return false;
    }
    fill();
  }
}

void TextReader::keep(std::size_t count) {
  assert(count < size_ && count <= start_ && !at_end_);
  start_ -= count;
  kept_ = count > 0;
}

void TextReader::fill() {
  // What is left was kept; it moves to the front.
  const std::size_t kept = clean_ - start_;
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
  at_end_ = classify::remove(block, block_end, kDropped, kEnd, clean_end) !=
            block_end;
  clean_ = static_cast<std::size_t>(clean_end - buf_);
  // Bytes that came after those kept let them be given again.
  if (clean_ > kept) {
    kept_ = false;
  }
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

void TextWriter::fill_slowly(char c, std::size_t count) {
  while (count > 0) {
    if (next_ == limit_) {
      flush();
    }
    const auto left = static_cast<std::size_t>(limit_ - next_);
    const std::size_t take = count < left ? count : left;
    classify::fill(next_, c, take);
    next_ += take;
    count -= take;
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
