#include "run/text_file.h"

#include <cassert>

#include "run/byte_scan.h"

namespace dirweave {

namespace {

constexpr char kCr = '\r';
constexpr char kCtrlZ = 26;

// Copies the `size` bytes at `in` to `out`, each line feed preceded by a
// carriage return; returns the end of what was written.  `out` has room
// for 2 * size bytes.
char* copy_with_crlf(char* out, const char* in, std::size_t size) {
  const char* const end = in + size;
  // 32 bytes are stored whole, and the part after their first line feed is
  // written over by the next step; since out - in only grows, the stores
  // stay inside the room for 2 * size bytes.
  while (end - in >= 32) {
    const Chunk16 low(in);
    const Chunk16 high(in + 16);
    low.store(out);
    high.store(out + 16);
    const std::uint32_t lf = low.eq('\n') | high.eq('\n') << 16;
    if (lf == 0) {
      in += 32;
      out += 32;
      continue;
    }
    const unsigned i = lowest_bit(lf);
    out[i] = '\r';
    out[i + 1] = '\n';
    in += i + 1;
    out += i + 2;
  }
  for (; in < end; ++in) {
    if (*in == '\n') {
      *out++ = '\r';
    }
    *out++ = *in;
  }
  return out;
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
    clean();
    // Everything read is clean now: it is given, but for a short line head
    // that more data may complete.
    const std::size_t piece_end = at_end_ ? clean_ : cut_line_head(clean_);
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

void TextReader::clean() {
  char* out = buf_ + clean_;
  const char* in = buf_ + raw_;
  const char* end = buf_ + end_;
  while (in < end) {
    if (in - out >= 64) {
      // Once the gap is 64 bytes or more (it only grows), the bytes are
      // taken 64 at a time: a block is stored whole, and after each
      // carriage return in it the rest of the block is stored again one
      // byte further down, loaded afresh from where it was read.  Every
      // store lands below the block, so none reaches a byte still to be
      // loaded; loads may run up to 64 bytes past the block, into the next
      // one or the padding.  A Ctrl-Z is left to the step below, which ends
      // the text there.
      bool at_ctrl_z = false;
      for (; end - in >= 64; in += 64, out += 64) {
        const Chunk16 c0(in);
        const Chunk16 c1(in + 16);
        const Chunk16 c2(in + 32);
        const Chunk16 c3(in + 48);
        std::uint64_t stops =
            (std::uint64_t{c0.eq_either(kCr, kCtrlZ)} |
             std::uint64_t{c1.eq_either(kCr, kCtrlZ)} << 16) |
            (std::uint64_t{c2.eq_either(kCr, kCtrlZ)} |
             std::uint64_t{c3.eq_either(kCr, kCtrlZ)} << 16) << 32;
        c0.store(out);
        c1.store(out + 16);
        c2.store(out + 32);
        c3.store(out + 48);
        while (stops != 0) {
          const std::size_t at = lowest_bit64(stops);
          if (in[at] == kCtrlZ) {
            at_ctrl_z = true;  // the bytes before it are clean
            in += at;
            out += at;
            break;
          }
          stops &= stops - 1;
          --out;  // one byte less of the block stays
          const char* const from = in + at + 1;
          char* const to = out + at + 1;
          Chunk16(from).store(to);
          Chunk16(from + 16).store(to + 16);
          Chunk16(from + 32).store(to + 32);
          Chunk16(from + 48).store(to + 48);
        }
        if (at_ctrl_z) {
          break;
        }
      }
      if (in >= end) {
        break;
      }
    }
    // Loads and stores may run up to 31 bytes past the data, into the
    // padding; a store never reaches bytes not yet loaded.
    const Chunk16 low(in);
    const Chunk16 high(in + 16);
    const std::uint32_t stops =
        low.eq_either(kCr, kCtrlZ) | high.eq_either(kCr, kCtrlZ) << 16;
    const unsigned clean = stops != 0 ? lowest_bit(stops) : 32;
    if (clean == 32 || in + clean >= end || in - out >= 32) {
      low.store(out);
      high.store(out + 16);
    } else {
      // Only the clean bytes move, so as not to reach bytes still to load.
      move_bytes(out, in, clean);
    }
    if (clean == 32 || in + clean >= end) {
      in += 32;
      out += 32;
      continue;
    }
    in += clean;
    out += clean;
    if (*in == kCtrlZ) {
      // The text ends here, whatever follows.
      end = in;
      at_end_ = true;
      break;
    }
    ++in;  // a carriage return, dropped wherever it stands
  }
  if (in > end) {
    // The last chunk ran past the data.
    out -= in - end;
  }
  clean_ = static_cast<std::size_t>(out - buf_);
  raw_ = end_ = static_cast<std::size_t>(end - buf_);
}

void TextReader::fill() {
  // What is left is a short line head; it moves to the front.
  const std::size_t kept = clean_ - start_;
  assert(kept < kLineHead && raw_ == end_);
  move_bytes(buf_, buf_ + start_, kept);
  start_ = 0;
  clean_ = raw_ = end_ = kept;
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

void TextWriter::write_text(const char* text, std::size_t size) {
  while (size > 0) {
    // Each byte takes at most two in the buffer (a line feed gains its CR).
    const std::size_t room = (size_ - used_) / 2;
    if (room == 0) {
      flush();
      continue;
    }
    const std::size_t take = size < room ? size : room;
    used_ = static_cast<std::size_t>(
        copy_with_crlf(buf_ + used_, text, take) - buf_);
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
