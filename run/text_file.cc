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
  // Each step stores five chunks of 16 bytes (a usual line), and stops at
  // the first line feed among them: the CR LF goes in its place, and the
  // next step starts after it, writing over the rest.  A step loads only
  // bytes of the text; out - in only grows, so its stores stay inside the
  // room for 2 * size bytes.
  constexpr std::size_t kStep = 80;
  const char* const end = in + size;
  if (size >= kStep) {
    const char* const last = end - kStep;
    while (in <= last) {
      const Chunk16 c0(in);
      const Chunk16 c1(in + 16);
      const Chunk16 c2(in + 32);
      const Chunk16 c3(in + 48);
      const Chunk16 c4(in + 64);
      c0.store(out);
      c1.store(out + 16);
      c2.store(out + 32);
      c3.store(out + 48);
      c4.store(out + 64);
      const std::uint64_t lf =
          (c0.eq('\n') | c1.eq('\n') << 16) |
          std::uint64_t{c2.eq('\n') | c3.eq('\n') << 16} << 32;
      std::size_t at;
      if (lf != 0) {
        at = lowest_bit64(lf);
      } else {
        const std::uint32_t lf4 = c4.eq('\n');
        if (lf4 == 0) {
          in += kStep;
          out += kStep;
          continue;
        }
        at = 64 + lowest_bit(lf4);
      }
      out[at] = '\r';
      out[at + 1] = '\n';
      in += at + 1;
      out += at + 2;
    }
  }
  // The last bytes the same way, a chunk at a time.
  while (end - in >= 16) {
    const Chunk16 chunk(in);
    chunk.store(out);
    const std::uint32_t lf = chunk.eq('\n');
    if (lf == 0) {
      in += 16;
      out += 16;
      continue;
    }
    const std::size_t at = lowest_bit(lf);
    out[at] = '\r';
    out[at + 1] = '\n';
    in += at + 1;
    out += at + 2;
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
  buf_[0] = kCtrlZ;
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

namespace {

// Bit i is set if byte i of `chunk` stops the copy in TextReader::clean():
// a carriage return, a Ctrl-Z, or one of the rare control bytes between
// the two (14 to 25), which are kept.  One test finds them all.
inline std::uint32_t stops_in(const Chunk16& chunk) {
  return chunk.in_range(kCr, kCtrlZ);
}

// The copy in TextReader::clean() works on the bytes at `in` and writes
// them `back` bytes lower (back <= 0): the clean bytes end at in + back.

// Copies the bytes at `in` up to the first stop and moves `in` to it;
// back <= -16.  Each chunk of 16 bytes is stored whole, and the copy ends
// with the first chunk that holds a stop: the caller goes on after the
// stop, writing over the rest of that chunk.  The gap keeps the stores
// from reaching the stop or any byte after it.
inline void copy_to_stop(char*& in, std::ptrdiff_t back) {
  for (;; in += 64) {
    const Chunk16 c0(in);
    c0.store(in + back);
    std::uint32_t stops = stops_in(c0);
    if (stops != 0) {
      in += lowest_bit(stops);
      return;
    }
    const Chunk16 c1(in + 16);
    c1.store(in + back + 16);
    stops = stops_in(c1);
    if (stops != 0) {
      in += 16 + lowest_bit(stops);
      return;
    }
    const Chunk16 c2(in + 32);
    c2.store(in + back + 32);
    stops = stops_in(c2);
    if (stops != 0) {
      in += 32 + lowest_bit(stops);
      return;
    }
    const Chunk16 c3(in + 48);
    c3.store(in + back + 48);
    stops = stops_in(c3);
    if (stops != 0) {
      in += 48 + lowest_bit(stops);
      return;
    }
  }
}

// Passes the stop at `in`: drops a carriage return (the gap grows by one)
// or copies a kept byte.  Returns false at a Ctrl-Z, which ends the text.
inline bool pass_stop(char*& in, std::ptrdiff_t& back) {
  if (*in == kCr) {
    ++in;
    --back;
    return true;
  }
  if (*in == kCtrlZ) {
    return false;
  }
  in[back] = *in;
  ++in;
  return true;
}

}  // namespace

void TextReader::clean() {
  // The Ctrl-Z after the data (put there by fill(), and by the constructor
  // before any data) stops every copy there, so loads and stores run at
  // most 15 bytes past the data, into the padding.
  char* in = buf_ + raw_;
  std::ptrdiff_t back = -static_cast<std::ptrdiff_t>(raw_ - clean_);
  bool more = true;
  // While the gap left by the carriage returns removed is small, only the
  // bytes before a stop move, so as not to reach the bytes still to load.
  while (more && back > -16) {
    const Chunk16 chunk(in);
    const std::uint32_t stops = stops_in(chunk);
    if (stops == 0) {
      chunk.store(in + back);
      in += 16;
      continue;
    }
    const unsigned at = lowest_bit(stops);
    move_bytes(in + back, in, at);
    in += at;
    more = pass_stop(in, back);
  }
  while (more) {
    copy_to_stop(in, back);
    more = pass_stop(in, back);
  }
  const std::size_t stop = static_cast<std::size_t>(in - buf_);
  if (stop < end_) {
    // A Ctrl-Z of the text: it ends here, whatever follows.
    at_end_ = true;
  }
  raw_ = end_ = stop;
  clean_ = static_cast<std::size_t>(in + back - buf_);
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
  // Scans may load the padding: it holds known bytes, and its Ctrl-Z ends
  // clean()'s copy at the end of the data.
  fill_bytes(buf_ + end_, 0, kPadding);
  buf_[end_] = kCtrlZ;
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
