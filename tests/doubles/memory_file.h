// In-memory byte sources and sinks, so that the converter can be driven
// without touching the file system (tests and the fuzzer use them).
#ifndef DIRWEAVE_TESTS_DOUBLES_MEMORY_FILE_H_
#define DIRWEAVE_TESTS_DOUBLES_MEMORY_FILE_H_

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "convert/long_line_conversion.h"
#include "io/byte_stream.h"
#include "run/run.h"
#include "io/text_file.h"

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

 private:
  std::string_view data_;
  std::size_t block_;
  std::size_t fail_after_;
  std::size_t first_;
  std::size_t pos_ = 0;
  std::size_t reads_ = 0;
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

// The buffers of a reader and a writer of the given sizes.
struct MemoryBuffers {
  explicit MemoryBuffers(std::size_t read_size = 4096,
                         std::size_t write_size = 4096)
      : read(read_size + LongLineConversion::kReadPadding),
        write(write_size) {}
  std::size_t read_size() const {
    return read.size() - LongLineConversion::kReadPadding;
  }
  std::vector<char> read;
  std::vector<char> write;
};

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
  TextReader reader(source, buffers.read.data(), buffers.read_size(),
                    LongLineConversion::kLineHead,
                    LongLineConversion::kReadPadding);
  TextWriter writer(sink, buffers.write.data(), buffers.write.size());
  MemoryOutcome outcome;
  outcome.result = convert_listing(reader, writer, mark_pos, text_pos);
  outcome.closed = writer.close();
  outcome.output = sink.data();
  return outcome;
}

// Writes `text` through `writer`: its lines' bytes, and a line end for
// each line feed.  Every other line is begun by end_line_then_write(), the
// others by end_line() and write().
inline void write_lines(TextWriter& writer, std::string_view text) {
  // The writer may read past what it copies: a padded copy of each line.
  std::vector<char> line;
  bool ended = false;  // the line before ends here, and is not ended yet
  for (std::size_t count = 0;; ++count) {
    const std::size_t feed = std::min(text.find('\n'), text.size());
    line.assign(text.begin(), text.begin() + feed);
    line.resize(feed + LongLineConversion::kPadding);
    if (ended && count % 2 == 0) {
      writer.end_line_then_write(line.data(), feed);
    } else {
      if (ended) {
        writer.end_line();
      }
      writer.write(line.data(), feed);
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
