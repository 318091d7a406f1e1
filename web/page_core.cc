// The web page's side of the conversion, compiled to WebAssembly: the
// program's own core between a listing in memory and its long-liner in
// memory.  The page's script copies the listing's bytes into the buffer
// that dw_input() gives, calls dw_convert(), and copies dw_output_size()
// bytes from dw_output().  Nothing here reads a file, a clock or the
// console.
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "io/byte_stream.h"
#include "io/text_file.h"
#include "run/run.h"

namespace {

using dirweave::ByteSink;
using dirweave::ByteSource;

// The listing the page gave, and the converted listing.
char* listing = nullptr;
std::size_t listing_size = 0;
char* converted = nullptr;
std::size_t converted_size = 0;
std::size_t converted_capacity = 0;
// The text of a column's field, for parse_setting().
char* field = nullptr;

// The reader's and the writer's buffers, as the program's own are sized.
constexpr std::size_t kReadSize = std::size_t{64} * 1024;
constexpr std::size_t kWriteSize = std::size_t{64} * 1024;
alignas(64) char read_buffer[kReadSize + dirweave::kReadPadding];
alignas(64) char write_buffer[kWriteSize];

class ListingSource final : public ByteSource {
 public:
  std::ptrdiff_t read(char* buf, std::size_t size) override {
    const std::size_t left = listing_size - pos_;
    const std::size_t n = size < left ? size : left;
    std::memcpy(buf, listing + pos_, n);
    pos_ += n;
    return static_cast<std::ptrdiff_t>(n);
  }

 private:
  std::size_t pos_ = 0;
};

// Gathers the converted listing; a write fails when memory runs out.
class ConvertedSink final : public ByteSink {
 public:
  bool write(const char* data, std::size_t size) override {
    if (size > converted_capacity - converted_size) {
      std::size_t capacity = converted_capacity * 2 + size;
      char* grown = static_cast<char*>(std::realloc(converted, capacity));
      if (grown == nullptr) {
        return false;
      }
      converted = grown;
      converted_capacity = capacity;
    }
    std::memcpy(converted + converted_size, data, size);
    converted_size += size;
    return true;
  }
  bool close() override { return true; }
};

}  // namespace

extern "C" {

// A buffer for a listing of `size` bytes, which the page fills; null when
// there is not the memory for it.  The previous listing is dropped.
char* dw_input(std::size_t size) {
  std::free(listing);
  listing = static_cast<char*>(std::malloc(size + 1));
  listing_size = listing == nullptr ? 0 : size;
  return listing;
}

// A buffer for the `size` bytes of a column's text (its end is marked
// here), read by dw_parse().
char* dw_field(std::size_t size) {
  std::free(field);
  field = static_cast<char*>(std::malloc(size + 1));
  if (field != nullptr) {
    field[size] = '\0';
  }
  return field;
}

// The column that the text in dw_field's buffer gives, read as the
// program reads its arguments.
int dw_parse() { return field == nullptr ? 0 : dirweave::parse_setting(field); }

// The program's error line for the two columns, or null if it takes them.
const char* dw_check(int mark_pos, int text_pos) {
  return dirweave::check_settings(mark_pos, text_pos);
}

// Converts the listing with the two columns: 0 when done, 1 when the
// columns are refused (dw_check says why), 2 when memory ran out.
int dw_convert(int mark_pos, int text_pos) {
  converted_size = 0;
  if (dirweave::check_settings(mark_pos, text_pos) != nullptr) {
    return 1;
  }
  ListingSource source;
  ConvertedSink sink;
  dirweave::TextReader reader(source, read_buffer, kReadSize,
                              dirweave::kReadPadding);
  dirweave::TextWriter writer(sink, write_buffer, kWriteSize);
  const dirweave::Settings settings{mark_pos, text_pos};
  const dirweave::ConvertResult result =
      dirweave::convert_listing(reader, writer, settings);
  const bool written = writer.close();
  if (result != dirweave::ConvertResult::kDone || !written) {
    converted_size = 0;
    return 2;
  }
  return 0;
}

// 1 when the classifiers compiled in are the SIMD ones (the SSE2 code on
// WebAssembly SIMD), 0 for the byte loops.
int dw_simd() {
#ifdef DIRWEAVE_CLASSIFY_SSE2_H_
  return 1;
#else
  return 0;
#endif
}

const char* dw_output() { return converted; }
std::size_t dw_output_size() { return converted_size; }

}  // extern "C"
