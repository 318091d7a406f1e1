// In-memory byte sources and sinks, so that the converter can be driven
// without touching the file system (tests and the fuzzer use them).
#ifndef DIRWEAVE_RUN_MEMORY_FILE_H_
#define DIRWEAVE_RUN_MEMORY_FILE_H_

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "run/text_file.h"

namespace dirweave {

// Hands out the bytes of a string, at most `block` bytes a read; after
// `fail_after` bytes have been handed out, every read fails.
class MemorySource final : public ByteSource {
 public:
  static constexpr std::size_t kNever = static_cast<std::size_t>(-1);

  explicit MemorySource(std::string_view data, std::size_t block = kNever,
                        std::size_t fail_after = kNever)
      : data_(data), block_(block), fail_after_(fail_after) {}

  std::ptrdiff_t read(char* buf, std::size_t size) override {
    if (pos_ >= fail_after_) {
      return -1;
    }
    std::size_t n = std::min({size, block_, data_.size() - pos_});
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
  std::size_t pos_ = 0;
};

// Collects what is written in a string; writes beyond `capacity` bytes fail,
// and so does close() when `close_fails` is set.
class MemorySink final : public ByteSink {
 public:
  explicit MemorySink(std::size_t capacity = static_cast<std::size_t>(-1),
                      bool close_fails = false)
      : capacity_(capacity), close_fails_(close_fails) {}

  bool write(const char* data, std::size_t size) override {
    if (size > capacity_ - data_.size()) {
      return false;
    }
    data_.append(data, size);
    return true;
  }
  bool close() override { return !close_fails_; }

  // Everything written so far.
  const std::string& data() const { return data_; }

 private:
  std::string data_;
  std::size_t capacity_;
  bool close_fails_;
};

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

#endif  // DIRWEAVE_RUN_MEMORY_FILE_H_
