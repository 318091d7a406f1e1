#include "run/text_file.h"

#include <cassert>

namespace dirweave {

namespace {

constexpr char kCr = '\r';
constexpr char kCtrlZ = 26;

// Removes the carriage returns from the `size` bytes at `text`, moving the
// bytes after each one down, and ends them at a Ctrl-Z.  Returns how many
// bytes are left, and sets `ctrl_z` if a Ctrl-Z ended them.
std::size_t clean(char* text, std::size_t size, bool& ctrl_z) {
  const char* const end = text + size;
  char* to = text;
  const char* from = text;
  for (;;) {
    const char* const stop = classify::move_until(to, from, end, kCr, kCtrlZ);
    to += stop - from;
    if (stop == end || *stop == kCtrlZ) {
      ctrl_z = stop != end;
      return static_cast<std::size_t>(to - text);
    }
    from = stop + 1;  // past a carriage return
  }
}

}  // namespace

// ---------------------------------------------------------------- reading

TextReader::TextReader(ByteSource& source, char* buf, std::size_t size,
                       std::size_t line_head, std::size_t padding)
    : source_(source),
      buf_(buf),
      size_(size),
      line_head_(line_head),
      padding_(padding) {
  assert(size >= kMinBuffer && 2 * line_head <= size &&
         padding >= classify::kOverread);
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
  bool ctrl_z = false;
  clean_ = kept + clean(buf_ + kept, static_cast<std::size_t>(got), ctrl_z);
  // A Ctrl-Z ends the text, whatever follows.
  at_end_ = ctrl_z;
}

// ---------------------------------------------------------------- writing

TextWriter::TextWriter(ByteSink& sink, char* buf, std::size_t size)
    : sink_(sink), buf_(buf), room_(size - kSlack) {
  assert(size >= kMinBuffer);
}

void TextWriter::write_slowly(const char* text, std::size_t size) {
  while (size > 0) {
    if (used_ == room_) {
      flush();
    }
    const std::size_t left = room_ - used_;
    const std::size_t take = size < left ? size : left;
    classify::copy(buf_ + used_, text, take);
    used_ += take;
    text += take;
    size -= take;
  }
}

void TextWriter::flush() {
  if (used_ > 0 && !failed_ && !sink_.write(buf_, used_)) {
    failed_ = true;
  }
  used_ = 0;
}

bool TextWriter::close() {
  flush();
  if (!sink_.close()) {
    failed_ = true;
  }
  return !failed_;
}

}  // namespace dirweave
