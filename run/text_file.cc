#include "run/text_file.h"

#include <cassert>

#include "run/byte_scan.h"

namespace dirweave {

namespace {

constexpr char kCr = '\r';
constexpr char kCtrlZ = 26;

// The first carriage return or Ctrl-Z in [p, end), or `end`.  Loads may run
// up to 15 bytes past `end`.
const char* find_cr_or_ctrl_z(const char* p, const char* end) {
  for (; p < end; p += 16) {
    const std::uint32_t found = Chunk16(p).eq_either(kCr, kCtrlZ);
    if (found != 0) {
      p += lowest_bit(found);
      return p < end ? p : end;
    }
  }
  return end;
}

}  // namespace

// ---------------------------------------------------------------- reading

TextReader::TextReader(ByteSource& source, char* buf, std::size_t size)
    : source_(source), buf_(buf), size_(size) {
  assert(size >= kMinBuffer);
  fill_bytes(buf_, 0, kPadding);
}

std::size_t TextReader::cut_line_head(std::size_t stop) const {
  // Only a line that starts after stop - kLineHead can be short of its
  // head; it starts after a line feed there, or at start_.
  const std::size_t from = stop - start_ > kLineHead ? stop - kLineHead : start_;
  for (std::size_t at = stop; at > from; --at) {
    if (buf_[at - 1] == '\n') {
      return at;
    }
  }
  return line_start_ && stop - start_ < kLineHead ? start_ : stop;
}

bool TextReader::read(const char*& data, std::size_t& size) {
  for (;;) {
    if (failed_) {
      return false;
    }
    const char* const found = find_cr_or_ctrl_z(buf_ + scan_, buf_ + end_);
    std::size_t stop = static_cast<std::size_t>(found - buf_);
    if (stop < end_ && *found == kCtrlZ) {
      // The text ends here, whatever follows.
      end_ = stop;
      at_end_ = true;
    }
    std::size_t piece_end = 0;
    std::size_t next = 0;
    if (stop >= end_) {
      // Everything read is clean: give it, but for a short line head that
      // more data may complete.
      scan_ = end_;
      piece_end = at_end_ ? end_ : cut_line_head(end_);
      next = piece_end;
    } else if (stop + 1 < end_ && buf_[stop + 1] == '\n') {
      // CR LF: the line ends, its carriage return's place taking the line
      // feed.
      buf_[stop] = '\n';
      piece_end = stop + 1;
      next = stop + 2;
    } else if (stop + 1 == end_ && !at_end_) {
      // Whether a line feed follows this carriage return is not known yet.
      scan_ = stop;
      piece_end = cut_line_head(stop);
      next = piece_end;
    } else {
      // A carriage return on its own is dropped.  If it stands in a line's
      // head, the head is moved up over it, so that it stays whole.
      const std::size_t head = cut_line_head(stop);
      if (head < stop) {
        move_bytes(buf_ + head + 1, buf_ + head, stop - head);
        scan_ = stop + 1;
        if (head == start_) {
          start_ = head + 1;
          continue;
        }
        piece_end = head;
        next = head + 1;
      } else {
        piece_end = stop;
        next = stop + 1;
      }
    }
    if (piece_end > start_) {
      data = buf_ + start_;
      size = piece_end - start_;
      line_start_ = buf_[piece_end - 1] == '\n';
      start_ = next;
      if (scan_ < next) {
        scan_ = next;
      }
      return true;
    }
    if (next > start_) {
      // Only a dropped carriage return: nothing to give yet.
      start_ = scan_ = next;
      continue;
    }
    if (at_end_) {
      return false;
    }
    fill();
  }
}

void TextReader::fill() {
  // What is left is a short line head, perhaps with a carriage return after
  // it; it moves to the front.
  const std::size_t kept = end_ - start_;
  assert(kept <= kLineHead + 1);
  move_bytes(buf_, buf_ + start_, kept);
  scan_ -= start_;
  start_ = 0;
  end_ = kept;
  const std::ptrdiff_t got = source_.read(buf_ + end_, size_ - end_);
  if (got < 0) {
    failed_ = true;
    at_end_ = true;
  } else if (got == 0) {
    at_end_ = true;
  } else {
    end_ += static_cast<std::size_t>(got);
  }
  // Scans may load the padding: it holds known bytes.
  fill_bytes(buf_ + end_, 0, kPadding);
}

// ---------------------------------------------------------------- writing

TextWriter::TextWriter(ByteSink& sink, char* buf, std::size_t size)
    : sink_(sink), buf_(buf), size_(size) {
  assert(size >= 2);
}

void TextWriter::write_lines(const char* text, std::size_t size) {
  const char* const end = text + size;
  for (;;) {
    const char* const lf = find_byte(text, end, '\n');
    put(text, static_cast<std::size_t>(lf - text));
    if (lf == end) {
      return;
    }
    put("\r\n", 2);
    text = lf + 1;
  }
}

void TextWriter::put(const char* text, std::size_t size) {
  while (size > 0) {
    if (used_ == size_) {
      flush();
    }
    const std::size_t room = size_ - used_;
    const std::size_t take = size < room ? size : room;
    copy_bytes(buf_ + used_, text, take);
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
