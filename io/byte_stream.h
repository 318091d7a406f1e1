// Where the text-file layer gets its bytes from and puts them: the two
// files of the platform layer, or memory in the tests.
#ifndef DIRWEAVE_IO_BYTE_STREAM_H_
#define DIRWEAVE_IO_BYTE_STREAM_H_

#include <cstddef>

namespace dirweave {

class ByteSource {
 public:
  // Reads up to `size` bytes into `buf`.  Returns the number of bytes read,
  // 0 at end of data, or -1 after a read error.
  virtual std::ptrdiff_t read(char* buf, std::size_t size) = 0;

 protected:
  ByteSource() = default;
  ByteSource(const ByteSource&) = default;
  ByteSource& operator=(const ByteSource&) = default;
  ~ByteSource() = default;
};

class ByteSink {
 public:
  // Writes all `size` bytes of `data`.  Returns false if they could not all
  // be written.
  virtual bool write(const char* data, std::size_t size) = 0;
  // Finishes writing and releases the destination.  Returns false if that
  // failed (data buffered below this sink may then be lost).
  virtual bool close() = 0;

 protected:
  ByteSink() = default;
  ByteSink(const ByteSink&) = default;
  ByteSink& operator=(const ByteSink&) = default;
  ~ByteSink() = default;
};

}  // namespace dirweave

#endif  // DIRWEAVE_IO_BYTE_STREAM_H_
