// In-memory byte sources and sinks, so that the converter can be driven
// without touching the file system (tests and the fuzzer use them).
#ifndef DIRWEAVE_TESTS_DOUBLES_MEMORY_FILE_H_
#define DIRWEAVE_TESTS_DOUBLES_MEMORY_FILE_H_

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "convert/layout.h"
#include "convert/tokenizer.h"
#include "io/byte_stream.h"
#include "io/text_file.h"
#include "run/run.h"

namespace dirweave {

// Hands out the bytes of a string: `first` bytes with the first read, then
// at most `block` bytes a read; after `fail_after` bytes have been handed
// out, every read fails.
class MemorySource final : public ByteSource {
 public:
  static constexpr std::size_t kNever = static_cast<std::size_t>(-1);

  explicit MemorySource(std::string_view data, std::size_t block = kNever,
                        std::size_t fail_after = kNever,
                        std::size_t first = kNever)
      : data_(data), block_(block), fail_after_(fail_after), first_(first) {}

  std::ptrdiff_t read(char* buf, std::size_t size) override {
    asked_.push_back(size);
    if (pos_ >= fail_after_) {
      return -1;
    }
    const std::size_t block = reads_++ == 0 && first_ != kNever ? first_ : block_;
    std::size_t n = std::min({size, block, data_.size() - pos_});
    if (fail_after_ != kNever) {
      n = std::min(n, fail_after_ - pos_);
    }
    std::memcpy(buf, data_.data() + pos_, n);
    pos_ += n;
    return static_cast<std::ptrdiff_t>(n);
  }

  // The size each read asked for, in order.
  const std::vector<std::size_t>& asked() const { return asked_; }

 private:
  std::string_view data_;
  std::size_t block_;
  std::size_t fail_after_;
  std::size_t first_;
  std::size_t pos_ = 0;
  std::size_t reads_ = 0;
  std::vector<std::size_t> asked_;
};

// Collects what is written in a string; writes beyond `capacity` bytes fail
// (and write nothing), and so does close() when `close_fails` is set.
class MemorySink final : public ByteSink {
 public:
  explicit MemorySink(std::size_t capacity = static_cast<std::size_t>(-1),
                      bool close_fails = false)
      : capacity_(capacity), close_fails_(close_fails) {}

  bool write(const char* data, std::size_t size) override {
    ++writes_;
    if (size > capacity_ - data_.size()) {
      return false;
    }
    data_.append(data, size);
    return true;
  }
  bool close() override {
    ++closes_;
    return !close_fails_;
  }

  // Everything written so far.
  const std::string& data() const { return data_; }
  // How often write() and close() were called.
  std::size_t writes() const { return writes_; }
  std::size_t closes() const { return closes_; }

 private:
  std::string data_;
  std::size_t capacity_;
  bool close_fails_;
  std::size_t writes_ = 0;
  std::size_t closes_ = 0;
};

// The buffers of a reader and a writer of the given sizes.  Before the
// reader's buffer lie some spaces, after a byte that is none: a routine
// that looks before a piece it was given, as a walk back over spaces
// without its bound would, finds them and runs on.
struct MemoryBuffers {
  static constexpr std::size_t kLead = 256;
  explicit MemoryBuffers(std::size_t read_size = 4096,
                         std::size_t write_size = 4096)
      : read(kLead + read_size + kReadPadding, ' '), write(write_size) {
    read[0] = 'x';
  }
  char* read_data() { return read.data() + kLead; }
  std::size_t read_size() const { return read.size() - kLead - kReadPadding; }
  std::vector<char> read;
  std::vector<char> write;
};

// The smallest read buffer the conversion works with, whatever the layout.
inline std::size_t smallest_read_buffer() {
  return TextReader::kMinBuffer;
}

// How a conversion in memory ended.
struct MemoryOutcome {
  ConvertResult result;
  bool closed;  // what close() of the writer said
  std::string output;
};

// Converts from `source` to `sink` through a reader and writer in
// `buffers`, and closes the writer.
inline MemoryOutcome convert_in_memory(MemorySource& source, MemorySink& sink,
                                       MemoryBuffers& buffers, int mark_pos,
                                       int text_pos) {
  TextReader reader(source, buffers.read_data(), buffers.read_size(),
                    kReadPadding);
  TextWriter writer(sink, buffers.write.data(), buffers.write.size());
  MemoryOutcome outcome;
  outcome.result =
      convert_listing(reader, writer, Settings{mark_pos, text_pos});
  outcome.closed = writer.close();
  outcome.output = sink.data();
  return outcome;
}

// Writes `text` through `writer`: its lines' bytes, and a line end for
// each line feed.  The lines are written in turn with write() after
// end_line(); with end_line_then_fill() (the line's first bytes, when they
// are a run of one byte, a mark and a run of it again) and write(); and
// with put() and fill() byte by byte.
inline void write_lines(TextWriter& writer, std::string_view text) {
  // The writer may read past what it copies: a padded copy of each line.
  std::vector<char> line;
  bool ended = false;  // the line before ends here, and is not ended yet
  for (std::size_t count = 0;; ++count) {
    const std::size_t feed = std::min(text.find('\n'), text.size());
    line.assign(text.begin(), text.begin() + feed);
    line.resize(feed + classify::kOverread);
    std::size_t done = 0;
    if (ended && count % 3 == 1) {
      // The longest start of the line that is c..c m c..c.
      std::size_t before = 0;
      while (before < feed && line[before] == line[0]) ++before;
      if (before < feed) {
        std::size_t after = 0;
        while (before + 1 + after < feed && line[before + 1 + after] == line[0])
          ++after;
        writer.end_line_then_fill(line[0], before, line[before], after);
        done = before + 1 + after;
        ended = false;
      }
    }
    if (ended) {
      writer.end_line();
    }
    if (count % 3 == 2) {
      for (std::size_t i = done; i < feed; ++i) {
        if (i % 2 == 0) {
          writer.put(line[i]);
        } else {
          writer.fill(line[i], 1);
        }
      }
    } else {
      writer.write(line.data() + done, feed - done);
    }
    if (feed == text.size()) {
      break;
    }
    ended = true;
    text.remove_prefix(feed + 1);
  }
}

// `text` with every line feed preceded by a carriage return, as the program
// writes it.
inline std::string to_dos_line_ends(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 32);
  for (const char c : text) {
    if (c == '\n') {
      out += '\r';
    }
    out += c;
  }
  return out;
}

}  // namespace dirweave

#endif  // DIRWEAVE_TESTS_DOUBLES_MEMORY_FILE_H_
