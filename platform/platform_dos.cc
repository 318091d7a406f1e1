// The platform layer on MS-DOS, in real mode: the files and the console are
// DOS handles, written and read through INT 21h, and the console's lines
// end with CR LF.  The whole program lives in one 64 KB segment, so its
// buffers are small.
//
// The output is written into a new file in its folder, which takes the
// output's name only once all of it is written; Ctrl-C and Ctrl-Break
// remove that file and end the program.  Before anything is written, the
// output is compared with the input: by the names DOS gives them, and, when
// those differ, by the files themselves.
#include <cstddef>
#include <cstdint>

#include "platform/dos.h"
#include "platform/platform.h"

// The handlers of Ctrl-C (INT 23h) and of critical errors (INT 24h).
//
// DOS calls INT 23h when it sees Ctrl-C or Ctrl-Break (in console I/O, and
// in every call with BREAK ON), on the program's stack, with the registers
// of the call it interrupted; the handler may make DOS calls.  This one
// removes what the output has written and ends the program with status 1:
// it never returns into the interrupted call.  Once the output is in
// place, though, the run is done: it returns, and DOS goes on with the
// call (the closing message).
//
// INT 24h is DOS asking "Abort, Retry, Fail?" about a disk or device that
// failed (a floppy drive left open, a bad sector, a printer not ready).
// Its handler may make no DOS call, and an Abort would end the program
// without the clean-up, leaving the written file behind; a question would
// also hold a board's unattended batch file forever.  So the answer is
// always Fail: the call fails, the program reports it as any other read or
// write error and cleans up.  (Where DOS allows no Fail, it aborts.)
extern "C" void dos_break_handler();
extern "C" void dos_critical_error_handler();
extern "C" [[noreturn]] void dos_interrupted();
extern "C" {
bool dos_output_placed = false;
}
asm(R"(
  .text
  .globl dos_break_handler
dos_break_handler:
  cmpb $0, %cs:dos_output_placed
  je 1f
  iretw
1:
  cld
  movzwl %sp, %esp
  movw %cs, %ax
  movw %ax, %ds
  movw %ax, %es
  calll dos_interrupted
  .globl dos_critical_error_handler
dos_critical_error_handler:
  movb $3, %al
  iretw
)");

namespace dirweave {
namespace platform {

namespace {

// No single read or write asks for more than this (the count is 16 bits).
constexpr std::size_t kMaxIo = 0x8000;

// The size of the reader's blocks and of the writer's, the two buffers.
// Code, data and stack share 64 KB: the buffers take what the rest leaves,
// but for room that the program may still grow by (some 8 KB as this is
// written; cmake/dos-tiny.ld checks that all of it fits).
constexpr std::size_t kBlock = std::size_t{16} * 1024;

constexpr char kCtrlZ = 0x1A;

// The input's path as given and the name DOS gives to it, for the output's
// check; the name is empty when it is not known.
const char* input_path = nullptr;
char input_name[128];

// The file the output is written into, in the output's folder: its name
// (the folder's path, and the name DOS chose, appended), whether it is
// there, and its handle while it is open.  The Ctrl-C handler removes it.
char temporary[128 + 2 + 16];
bool temporary_made = false;
long temporary_handle = -1;
// The output's path as given, once the file it is written into is made.
const char* output_path = nullptr;

// Closes and deletes the file the output is being written into, if there
// is one.
void remove_temporary() {
  if (temporary_handle >= 0) {
    dos::close(static_cast<std::uint32_t>(temporary_handle));
    temporary_handle = -1;
  }
  if (temporary_made) {
    dos::remove(temporary);
    temporary_made = false;
  }
}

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

bool is_separator(char c) { return c == '\\' || c == '/'; }

// Ends each part of the name DOS gave to a file where DOS itself ends it:
// DOS reads "DIR1.", "DIR1 " and "DIR1.\" as "DIR1", but may give the
// dots, the spaces and the backslash back in the name (DOSBox gives the
// dots).  Such a name has no "." or ".." parts left.
void trim_name(char (&name)[128]) {
  char* out = name;
  char* part = name;
  for (const char* in = name;; ++in) {
    const char c = *in;
    if (c != '\0' && !is_separator(c)) {
      *out++ = c;
      continue;
    }
    while (out != part && (out[-1] == '.' || out[-1] == ' ')) {
      --out;
    }
    if (c == '\0') {
      break;
    }
    *out++ = '\\';
    part = out;
  }
  // A backslash at the end, but that of a drive's root ("C:\").
  if (out - name > 1 && out[-1] == '\\' && out[-2] != ':') {
    --out;
  }
  *out = '\0';
}

bool same_name(const char* a, const char* b) {
  for (; *a == *b; ++a, ++b) {
    if (*a == '\0') {
      return true;
    }
  }
  return false;
}

bool is_device(std::uint32_t handle) {
  const long info = dos::device_info(handle);
  return info >= 0 && (static_cast<std::uint32_t>(info) & dos::kDevice) != 0;
}

// Puts the folder part of `path` (up to its last '\' or '/', or else its
// drive and ".\") in `folder`, for create_unique().
void folder_of(const char* path, char (&folder)[sizeof temporary]) {
  std::size_t size = 0;
  std::size_t end = 0;
  for (; path[size] != '\0' && size < 128; ++size) {
    if (is_separator(path[size])) {
      end = size + 1;
    }
  }
  const bool bare = end == 0;
  if (bare && size >= 2 && path[1] == ':') {
    end = 2;
  }
  std::size_t at = 0;
  for (; at < end; ++at) {
    folder[at] = path[at];
  }
  if (bare) {
    folder[at++] = '.';
    folder[at++] = '\\';
  }
  folder[at] = '\0';
}

// Writes `size` bytes (0 or 1) of `byte` at `at` in the file of `handle`;
// no bytes cut the file there.
bool put_byte(std::uint32_t handle, std::uint32_t at, const char* byte,
              std::uint32_t size) {
  std::uint32_t position = 0;
  return dos::seek(handle, at, dos::kFromStart, position) &&
         (size == 0 ? dos::truncate(handle) : dos::write(handle, byte, 1) == 1);
}

// Reads the byte at `at` of `handle`.
bool get_byte(std::uint32_t handle, std::uint32_t at, char& byte) {
  std::uint32_t position = 0;
  return dos::seek(handle, at, dos::kFromStart, position) &&
         dos::read(handle, &byte, 1) == 1;
}

enum class Sameness { kTwoFiles, kSameFile, kUnknown };

// Tells whether the file that `output` has open by the name `path` is the
// input, by looking at the files themselves.  DOS may reach one file by
// names that nothing in them shows to be the same (two drive letters on
// one folder, as DOSBox mounts and network drives make them), and it has
// no identity of a file to compare.  Files of different sizes, or with
// different last bytes, are two files.  Otherwise a byte is written
// through `output` and read back through a handle of the input's own: DOS
// hands a byte written through one handle on to another only once the
// first is closed, so `output` is closed, and the file opened again to
// put the byte back, and its date and time.  A copy of the input, the same
// bytes with the same date and time, is two files all the same.
//
// The byte changed is the last one, made a Ctrl-Z (or a carriage return
// where it is a Ctrl-Z already); an empty file gets a Ctrl-Z, and is then
// cut back to nothing.  DOS text readers take a Ctrl-Z as the end of the
// text, and DIRWEAVE drops carriage returns, so should the machine lose
// its power in the few calls before the byte is put back, the least is
// lost: a listing ending in CR LF loses its last line feed, one ending in
// a Ctrl-Z gains a carriage return after its text, an empty one stays
// empty text.  DOS is kept from acting on Ctrl-C meanwhile (BREAK OFF:
// this makes no console call); a Ctrl-C pressed then is acted on once the
// file is whole again.  Closes `output`.
Sameness probe(std::uint32_t output, const char* path) {
  const long input = dos::open(input_path, 0);
  std::uint32_t size = 0;
  std::uint32_t input_size = 0;
  bool known = input >= 0 &&
               dos::seek(output, 0, dos::kFromEnd, size) &&
               dos::seek(static_cast<std::uint32_t>(input), 0, dos::kFromEnd,
                         input_size);
  const std::uint32_t at = size > 0 ? size - 1 : 0;
  char old_byte = 0;
  char input_byte = 0;
  if (known && size == input_size && size > 0) {
    known = get_byte(output, at, old_byte) &&
            get_byte(static_cast<std::uint32_t>(input), at, input_byte);
  }
  if (input >= 0) {
    dos::close(static_cast<std::uint32_t>(input));
  }
  if (!known || size != input_size || old_byte != input_byte) {
    dos::close(output);
    return known ? Sameness::kTwoFiles : Sameness::kUnknown;
  }
  dos::FileTime stamp;
  if (!dos::file_time(output, stamp)) {
    dos::close(output);
    return Sameness::kUnknown;
  }

  const char mark = old_byte == kCtrlZ ? '\r' : kCtrlZ;
  const bool break_on = dos::break_checking();
  dos::set_break_checking(false);
  const bool marked = put_byte(output, at, &mark, 1);
  Sameness result = Sameness::kUnknown;
  if (dos::close(output) && marked) {
    const long again = dos::open(input_path, 0);
    if (again >= 0) {
      const auto handle = static_cast<std::uint32_t>(again);
      std::uint32_t position = 0;
      char seen = 0;
      const long got = dos::seek(handle, at, dos::kFromStart, position)
                           ? dos::read(handle, &seen, 1)
                           : -1;
      dos::close(handle);
      // The input shows the mark, or the byte it had (an empty input still
      // has none); anything else tells nothing.
      if (got == 1 && seen == mark) {
        result = Sameness::kSameFile;
      } else if (got == (size > 0 ? 1 : 0) && seen == old_byte) {
        result = Sameness::kTwoFiles;
      }
    }
  }
  // The byte back, or the empty file cut back; then the date and time.
  const long back = dos::open(path, 2);
  bool restored = false;
  if (back >= 0) {
    const auto handle = static_cast<std::uint32_t>(back);
    restored = put_byte(handle, at, &old_byte, size > 0 ? 1 : 0) &&
               dos::set_file_time(handle, stamp);
    restored = dos::close(handle) && restored;
  }
  dos::set_break_checking(break_on);
  return restored ? result : Sameness::kUnknown;
}

}  // namespace

}  // namespace platform
}  // namespace dirweave

extern "C" void dos_interrupted() {
  dirweave::platform::remove_temporary();
  dirweave::dos::exit(1);
}

namespace dirweave {
namespace platform {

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
  dos::set_vector(0x23, dos_break_handler);
  dos::set_vector(0x24, dos_critical_error_handler);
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
  input_path = path;
  if (dos::true_name(path, input_name)) {
    trim_name(input_name);
  } else {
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

OutputFile::~OutputFile() { discard(); }

OutputOpen OutputFile::open(const char* path, const InputFile& input) {
  discard();
  // First the names DOS gives to both, which needs no write: "in.dir",
  // ".\IN.DIR", "SUB\..\IN.DIR", "C:IN.DIR" and "IN.DIR." are one file.
  // A name that is not known is not opened.
  char output_name[128];
  if (input.handle_ < 0 || !dos::true_name(path, output_name)) {
    return OutputOpen::kFailed;
  }
  trim_name(output_name);
  if (input_name[0] != '\0' && same_name(output_name, input_name)) {
    return OutputOpen::kIsInput;
  }
  // A read-only file or a directory is not written.  DOS itself refuses
  // to open either for writing, but not every DOS does (DOSBox writes a
  // read-only file on a disk image), so the attributes are looked at first.
  const long attributes = dos::attributes(path);
  if (attributes >= 0 &&
      (static_cast<std::uint32_t>(attributes) &
       (dos::kReadOnly | dos::kDirectory)) != 0) {
    return OutputOpen::kFailed;
  }
  // Opened for reading and writing, without emptying it.  A device (NUL,
  // CON, PRN, whatever its extension) is written as it is; a file that is
  // there is compared with the input.  What is not there cannot be the
  // input.
  const long handle = dos::open(path, 2);
  if (handle >= 0) {
    const auto opened = static_cast<std::uint32_t>(handle);
    if (is_device(opened)) {
      handle_ = handle;
      return OutputOpen::kOpened;
    }
    if (is_device(static_cast<std::uint32_t>(input.handle_))) {
      dos::close(opened);
    } else {
      switch (probe(opened, path)) {
        case Sameness::kTwoFiles:
          break;
        case Sameness::kSameFile:
          return OutputOpen::kIsInput;
        case Sameness::kUnknown:
          return OutputOpen::kFailed;
      }
    }
  } else if (attributes >= 0) {
    return OutputOpen::kFailed;
  }
  // The listing goes into a new file beside the output's name.
  folder_of(path, temporary);
  const long made = dos::create_unique(temporary);
  if (made < 0) {
    return OutputOpen::kFailed;
  }
  temporary_handle = made;
  temporary_made = true;
  output_path = path;
  handle_ = made;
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
  temporary_handle = -1;
  return closed;
}

bool OutputFile::commit() {
  // A Ctrl-C pressed during the run is acted on now, before the output is
  // replaced, even with BREAK OFF (then DOS looks for it only in console
  // calls, and the conversion makes none).
  dos::look_for_break();
  // A device was written directly.
  if (temporary_made) {
    // DOS renames no file over another: the old output goes first.
    // Should the machine stop between the two, the new listing is left
    // whole under the name DOS chose for it, and the output's name holds
    // nothing.
    dos::remove(output_path);
    if (!dos::rename(temporary, output_path)) {
      remove_temporary();
      return false;
    }
    temporary_made = false;
  }
  dos_output_placed = true;
  return true;
}

void OutputFile::discard() {
  if (temporary_made) {
    handle_ = -1;
    remove_temporary();
  } else if (handle_ >= 0) {
    close();
  }
}

}  // namespace platform
}  // namespace dirweave
