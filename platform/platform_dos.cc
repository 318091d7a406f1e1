// The platform layer on MS-DOS, in real mode: the files and the console are
// DOS handles, written and read through INT 21h, and the console's lines
// end with CR LF.  The whole program lives in one 64 KB segment, so its
// buffers are small.
//
// The output is written into a new file in its folder, which takes the
// output's name only once all of it is written; after Ctrl-C or
// Ctrl-Break the run fails at the next block, and that file is removed.
// Before anything is written, the output is compared with the input: by
// the names DOS gives them, by their disks, and, when those tell nothing,
// by the files themselves.
#include <cstddef>
#include <cstdint>

#include "platform/dos.h"
#include "platform/platform.h"

// The handlers of Ctrl-C (INT 23h), of Ctrl-Break (INT 1Bh) and of
// critical errors (INT 24h).
//
// DOS calls INT 23h when it sees Ctrl-C or Ctrl-Break (in console I/O, and
// in every call with BREAK ON).  The handler notes it and returns, and DOS
// makes the call it interrupted; the run then fails at its next block
// (see interrupted()), where the file written is removed and the failure
// reported as any other.  DOSBox never calls INT 23h in a program's file
// calls, and real DOS with BREAK OFF only in console calls, which the
// conversion makes none of; so the program also looks for a Ctrl-C in the
// keyboard buffer itself, and takes INT 1Bh, which the BIOS calls for
// Ctrl-Break, while the output is being written: the handler notes it and
// goes on to the handler that was there (DOS's, which makes DOS see a
// Ctrl-C).  DOS puts back INT 23h and INT 24h when the program ends, but
// not INT 1Bh: it is put back when the output is put in place or removed,
// and, should DOS end the program after a critical error, in that handler.
//
// INT 24h is DOS asking "Abort, Retry, Fail?" about a disk or device that
// failed (a floppy drive left open, a bad sector, a printer not ready).
// Its handler may make no DOS call, and an Abort would end the program
// without the clean-up, leaving the written file behind; a question would
// also hold a board's unattended batch file forever.  So the answer is
// always Fail: the call fails, the program reports it as any other read or
// write error and cleans up.  (Where DOS allows no Fail, AH bit 3 clear,
// it ends the program: INT 1Bh is put back first, straight into the
// vector table, as the handler may make no DOS call.)
extern "C" void dos_break_handler();
extern "C" void dos_ctrl_break_handler();
extern "C" void dos_critical_error_handler();
extern "C" {
// Set once Ctrl-C or Ctrl-Break is seen.
volatile unsigned char dos_break_seen = 0;
// The INT 1Bh vector before the program's (segment << 16 | offset), while
// the program's is in place.
std::uint32_t dos_old_ctrl_break = 0;
unsigned char dos_ctrl_break_taken = 0;
}
asm(R"(
  .text
  .globl dos_break_handler
dos_break_handler:
  movb $1, %cs:dos_break_seen
  iretw
  .globl dos_ctrl_break_handler
dos_ctrl_break_handler:
  movb $1, %cs:dos_break_seen
  ljmpw *%cs:dos_old_ctrl_break
  .globl dos_critical_error_handler
dos_critical_error_handler:
  testb $0x08, %ah
  jnz 1f
  cmpb $0, %cs:dos_ctrl_break_taken
  je 1f
  pushw %ds
  pushl %eax
  xorw %ax, %ax
  movw %ax, %ds
  movl %cs:dos_old_ctrl_break, %eax
  cli
  movl %eax, 0x6C
  popl %eax
  popw %ds
1:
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
// check; the name is empty when it is not known.  NUL as the input reads
// as empty, as DOS reads it (DOSBox's NUL gives zeros without end).
const char* input_path = nullptr;
char input_name[128];
bool input_is_null = false;

// The old output's attributes, of which the new one takes the hidden and
// system ones (a read-only output is not written).
std::uint32_t output_attributes = 0;

// The file the output is written into, in the output's folder: its name
// (the folder's path, and the name DOS chose, appended), whether it is
// there, and its handle while it is open.  The Ctrl-C handler removes it.
char temporary[128 + 2 + 16];
bool temporary_made = false;
long temporary_handle = -1;
// The output's path as given, once the file it is written into is made.
const char* output_path = nullptr;

// Takes INT 1Bh (Ctrl-Break) for the program, or puts back the handler
// that was there.
void take_ctrl_break() {
  if (dos_ctrl_break_taken == 0) {
    dos_old_ctrl_break = dos::vector(0x1B);
    dos_ctrl_break_taken = 1;
    dos::set_vector(0x1B, dos_ctrl_break_handler);
  }
}
void give_back_ctrl_break() {
  if (dos_ctrl_break_taken != 0) {
    dos::set_far_vector(0x1B, dos_old_ctrl_break);
    dos_ctrl_break_taken = 0;
  }
}

// Whether Ctrl-C or Ctrl-Break has been pressed during the run: seen by
// DOS or by the handler of Ctrl-Break, or waiting in the keyboard buffer
// (Ctrl-C, or the empty key the BIOS puts there for Ctrl-Break), where it
// is taken, since the program acts on it.  Another key waiting first is
// left for the program it was typed for.
bool interrupted() {
  std::uint32_t key = 0;
  if (dos::key_waiting(key) && ((key & 0xFFu) == 0x03 || key == 0)) {
    dos::take_key();
    dos_break_seen = 1;
  }
  return dos_break_seen != 0;
}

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
  give_back_ctrl_break();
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
// drive and ".\") in `folder`, for create_temporary().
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

// Makes the file the output is written into, in the output's folder, of a
// name no file there has (DW and six letters, .$$$), with the old
// output's hidden and system attributes and the archive bit, as DOS gives
// a file it writes (DOSBox changes no attributes of a file made before).
// Returns its handle, or -1.
long create_temporary(const char* path) {
  folder_of(path, temporary);
  std::size_t end = 0;
  while (temporary[end] != '\0') {
    ++end;
  }
  const std::uint32_t attributes =
      (output_attributes & (dos::kHidden | dos::kSystem)) | dos::kArchive;
  std::uint32_t seed = dos::ticks();
  for (unsigned attempt = 0; attempt < 1000; ++attempt, ++seed) {
    char* name = temporary + end;
    *name++ = 'D';
    *name++ = 'W';
    for (std::uint32_t letters = seed, i = 0; i < 6; ++i, letters /= 26) {
      *name++ = static_cast<char>('A' + letters % 26);
    }
    const char extension[] = ".$$$";
    for (const char c : extension) {
      *name++ = c;
    }
    const long made = dos::create_new(temporary, attributes);
    if (made != -1) {
      return made >= 0 ? made : -1;
    }
  }
  return -1;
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

// The drive (1 for A:) of a name DOS gave, or 0 if it names none (a
// network path).
std::uint32_t drive_of(const char* name) {
  return name[0] >= 'A' && name[0] <= 'Z' && name[1] == ':'
             ? static_cast<std::uint32_t>(name[0] - 'A' + 1)
             : 0;
}

// A file's size and date and time, by its name, or false.
struct Stamp {
  std::uint32_t size = 0;
  dos::FileTime time;
};
bool stamp_of(const char* path, Stamp& stamp) {
  const long handle = dos::open(path, 0);
  if (handle < 0) {
    return false;
  }
  const auto h = static_cast<std::uint32_t>(handle);
  const bool known = dos::seek(h, 0, dos::kFromEnd, stamp.size) &&
                     dos::file_time(h, stamp.time);
  dos::close(h);
  return known;
}

bool same_bytes(const void* a, const void* b, std::size_t size) {
  const auto* x = static_cast<const unsigned char*>(a);
  const auto* y = static_cast<const unsigned char*>(b);
  for (; size > 0; --size, ++x, ++y) {
    if (*x != *y) {
      return false;
    }
  }
  return true;
}

// Whether the output `path`, whose name DOS gives as `output_name`, is the
// input on one disk reached by two drive letters, as DOSBox makes them of
// one disk image mounted twice: the names are the same but for the drive,
// and both disks are one by all DOS tells of them (serial number, label
// and free space), as the two files are by their sizes, dates and times.
// Two such drives need not see each other's writes at once (DOSBox keeps
// each drive's reads of the image apart), so no write can tell them; a
// disk that reports no serial number (before DOS 4, a network drive) is
// left to the files themselves.
bool same_disk_twice(const char* path, const char* output_name) {
  const std::uint32_t in_drive = drive_of(input_name);
  const std::uint32_t out_drive = drive_of(output_name);
  if (in_drive == 0 || out_drive == 0 || in_drive == out_drive ||
      !same_name(input_name + 2, output_name + 2)) {
    return false;
  }
  dos::Volume in_volume;
  dos::Volume out_volume;
  Stamp in_stamp;
  Stamp out_stamp;
  return dos::volume(in_drive, in_volume) &&
         dos::volume(out_drive, out_volume) &&
         same_bytes(&in_volume, &out_volume, sizeof in_volume) &&
         stamp_of(input_path, in_stamp) && stamp_of(path, out_stamp) &&
         in_stamp.size == out_stamp.size &&
         in_stamp.time.time == out_stamp.time.time &&
         in_stamp.time.date == out_stamp.time.date;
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
  // A device: NUL reads as empty; another (CON, AUX, PRN...) is no
  // listing, and could be read without end or wait for keys forever.
  const long info = dos::device_info(static_cast<std::uint32_t>(handle));
  input_is_null = false;
  if (info >= 0 && (static_cast<std::uint32_t>(info) & dos::kDevice) != 0) {
    if ((static_cast<std::uint32_t>(info) & dos::kNullDevice) == 0) {
      dos::close(static_cast<std::uint32_t>(handle));
      return false;
    }
    input_is_null = true;
  }
  if (dos::true_name(path, input_name)) {
    trim_name(input_name);
  } else {
    input_name[0] = '\0';
  }
  handle_ = handle;
  return true;
}

std::ptrdiff_t InputFile::read(char* buf, std::size_t size) {
  // After Ctrl-C the input ends; the output then fails (write(), close()
  // and commit()), so nothing of this run takes the output's place.
  if (handle_ < 0 || input_is_null || interrupted()) {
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
  if (input_name[0] != '\0' && (same_name(output_name, input_name) ||
                                 same_disk_twice(path, output_name))) {
    return OutputOpen::kIsInput;
  }
  // A read-only file or a directory is not written.  DOS itself refuses
  // to open either for writing, but not every DOS does (DOSBox writes a
  // read-only file on a disk image), so the attributes are looked at first.
  const long attributes = dos::attributes(path);
  output_attributes =
      attributes >= 0 ? static_cast<std::uint32_t>(attributes) : 0;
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
  const long made = create_temporary(path);
  if (made < 0) {
    return OutputOpen::kFailed;
  }
  temporary_handle = made;
  temporary_made = true;
  output_path = path;
  handle_ = made;
  take_ctrl_break();
  return OutputOpen::kOpened;
}

bool OutputFile::write(const char* data, std::size_t size) {
  return handle_ >= 0 && !interrupted() &&
         write_all(static_cast<std::uint32_t>(handle_), data, size);
}

bool OutputFile::close() {
  if (handle_ < 0) {
    return false;
  }
  const bool closed = dos::close(static_cast<std::uint32_t>(handle_));
  handle_ = -1;
  temporary_handle = -1;
  return closed && !interrupted();
}

bool OutputFile::commit() {
  // A Ctrl-C pressed during the run is acted on now, before the output is
  // replaced, even with BREAK OFF (then DOS looks for it only in console
  // calls, and the conversion makes none).  This is the last look: one
  // pressed from here on comes when the run is done.
  dos::look_for_break();
  bool placed = !interrupted();
  // A device was written directly.
  if (placed && temporary_made) {
    // DOS renames no file over another: the old output goes first.
    // Should the machine stop between the two, or the rename fail (a
    // disk that fails), the new listing is left whole under the name made
    // for it, DW and six letters, .$$$, beside the output, whose name
    // holds nothing: the one listing left is not removed.
    const bool removed = dos::remove(output_path);
    placed = dos::rename(temporary, output_path);
    if (placed || removed) {
      temporary_made = false;
    }
  }
  if (!placed) {
    remove_temporary();
  }
  give_back_ctrl_break();
  return placed;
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
