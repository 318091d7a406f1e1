#include "io/text_file.h"

#include <cassert>

namespace dirweave {

inline namespace DIRWEAVE_CLASSIFIER_NS {
namespace {

constexpr char kCtrlZ = 26;

// The bytes the reader drops wherever they stand, and the byte that ends
// the text.  (The end of each block read is marked with the byte that ends
// the text, for classify::remove(): so there is one.)
constexpr classify::ByteSet kDropped{'\r'};
constexpr classify::ByteSet kEnd{kCtrlZ};
static_assert(kEnd.size() == 1, "the end of a block is marked with kEnd[0]");

}  // namespace

// ---------------------------------------------------------------- reading

TextReader::TextReader(ByteSource& source, char* buf, std::size_t size,
                       std::size_t padding)
    : source_(source),
      buf_(buf),
      size_(size),
      padding_(padding),
      usable_(size >= kMinBuffer && padding >= kMinPadding) {}

bool TextReader::read(const char*& data, std::size_t& size) {
  if (!usable_) {
    return false;
  }
  // (A read error leaves nothing to give, and the end.)
  while (clean_ == start_) {
    if (at_end_) {
      return false;
    }
    fill();
  }
  data = buf_ + start_;
  size = clean_ - start_;
  start_ = clean_;
  return true;
}

void TextReader::fill() {
  // Every byte in the buffer was given: the block fills all of it, so a
  // read of 0 bytes is the end of the data, never a full buffer.
  start_ = 0;
  clean_ = 0;
  const std::ptrdiff_t got = source_.read(buf_, size_);
  if (got <= 0) {
    failed_ = got < 0;
    at_end_ = true;
    return;
  }
  // Carriage returns go wherever they stand; a Ctrl-Z ends the text,
  // whatever follows.  The byte after the block, in the padding, is one
  // that ends the text too: it ends the search there.
  char* const block_end = buf_ + got;
  *block_end = kEnd[0];
  char* clean_end = nullptr;
  at_end_ =
      classify::remove(buf_, block_end, kDropped, kEnd, clean_end) != block_end;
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

}  // namespace DIRWEAVE_CLASSIFIER_NS
}  // namespace dirweave
