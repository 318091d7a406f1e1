// The platform layer on MS-DOS, in real mode: the files and the console are
// DOS handles, written and read through INT 21h, and the console's lines
// end with CR LF.  The whole program lives in one 64 KB segment, so its
// buffers are small.
#include <cstddef>
#include <cstdint>

#include "platform/dos.h"
#include "platform/platform.h"

namespace dirweave {
namespace platform {

namespace {

// No single read or write asks for more than this (the count is 16 bits).
constexpr std::size_t kMaxIo = 0x8000;

// The size of the reader's blocks and of the writer's, the two buffers.
// Code, data and stack share 64 KB: the buffers take what the rest leaves,
// but for some 6 KB that the program may still grow by (cmake/dos-tiny.ld
// checks that all of it fits).
constexpr std::size_t kBlock = std::size_t{16} * 1024;

// The name DOS gives to the input file, for the output's check; empty
// when it is not known.
char input_name[128];

// Writes all `size` bytes of `data` to `handle`.  Returns false on an error
// or a short write (a full disk).
bool write_all(std::uint32_t handle, const char* data, std::size_t size) {
  while (size > 0) {
    const std::size_t chunk = size < kMaxIo ? size : kMaxIo;
    const long wrote =
        dos::write(handle, data, static_cast<std::uint32_t>(chunk));
    if (wrote != static_cast<long>(chunk)) {
      return false;
    }
    data += chunk;
    size -= chunk;
  }
  return true;
}

bool same_name(const char* a, const char* b) {
  for (; *a == *b; ++a, ++b) {
    if (*a == '\0') {
      return true;
    }
  }
  return false;
}

}  // namespace

void start_process() {
  // A standard handle that is not open gets the null device, so that no
  // file the program opens takes the console's place.
  for (std::uint32_t handle = 0; handle <= 2; ++handle) {
    if (dos::device_info(handle) >= 0) {
      continue;
    }
    const long null_handle = dos::open("NUL", 2);
    if (null_handle >= 0 && static_cast<std::uint32_t>(null_handle) != handle) {
      dos::duplicate_onto(static_cast<std::uint32_t>(null_handle), handle);
      dos::close(static_cast<std::uint32_t>(null_handle));
    }
  }
}

Arguments arguments(int argc, char** argv) { return Arguments{argc, argv}; }

void write_console(Console stream, const char* text, std::size_t size) {
  const std::uint32_t handle =
      stream == Console::kOut ? dos::kStdout : dos::kStderr;
  // Nowhere to report a console that cannot be written.
  write_crlf_pieces<256>(text, size, [handle](const char* data,
                                              std::size_t count) {
    return write_all(handle, data, count);
  });
}

Buffers buffers(std::size_t read_padding) {
  return static_buffers<kBlock, kBlock>(read_padding);
}

// ---------------------------------------------------------------- input

InputFile::~InputFile() { close(); }

bool InputFile::open(const char* path) {
  close();
  // DOS opens no directory as a file.
  const long handle = dos::open(path, 0);
  if (handle < 0) {
    return false;
  }
  if (!dos::true_name(path, input_name)) {
    input_name[0] = '\0';
  }
  handle_ = handle;
  return true;
}

std::ptrdiff_t InputFile::read(char* buf, std::size_t size) {
  if (handle_ < 0) {
    return 0;
  }
  const std::size_t chunk = size < kMaxIo ? size : kMaxIo;
  return dos::read(static_cast<std::uint32_t>(handle_), buf,
                   static_cast<std::uint32_t>(chunk));
}

void InputFile::close() {
  if (handle_ >= 0) {
    dos::close(static_cast<std::uint32_t>(handle_));
    handle_ = -1;
  }
}

// ---------------------------------------------------------------- output

OutputFile::~OutputFile() { close(); }

OutputOpen OutputFile::open(const char* path, const InputFile& input) {
  close();
  // DOS has no identity of an open file to compare, but it names every
  // file one way: the input and the output are compared by those names
  // before the output is opened, since creating it would empty it.  A name
  // that is not known is not opened.
  char output_name[128];
  if (input.handle_ < 0 || input_name[0] == '\0' ||
      !dos::true_name(path, output_name)) {
    return OutputOpen::kFailed;
  }
  if (same_name(output_name, input_name)) {
    return OutputOpen::kIsInput;
  }
  // A read-only file or a directory is not written.  DOS itself refuses
  // to create over either, but not every DOS does (DOSBox empties a
  // read-only file on a disk image), so the attributes are looked at first.
  const long attributes = dos::attributes(path);
  if (attributes >= 0 &&
      (static_cast<std::uint32_t>(attributes) &
       (dos::kReadOnly | dos::kDirectory)) != 0) {
    return OutputOpen::kFailed;
  }
  // Creates the file or empties it; a device (NUL, CON) opens as it is.
  const long handle = dos::create(path);
  if (handle < 0) {
    return OutputOpen::kFailed;
  }
  handle_ = handle;
  return OutputOpen::kOpened;
}

bool OutputFile::write(const char* data, std::size_t size) {
  return handle_ >= 0 &&
         write_all(static_cast<std::uint32_t>(handle_), data, size);
}

bool OutputFile::close() {
  if (handle_ < 0) {
    return false;
  }
  const bool closed = dos::close(static_cast<std::uint32_t>(handle_));
  handle_ = -1;
  return closed;
}

bool OutputFile::commit() {
  // Written in place for now: nothing to move.
  return true;
}

void OutputFile::discard() {}

}  // namespace platform
}  // namespace dirweave
