// The platform layer on Windows: the files are Win32 handles, and the
// console is written through the standard handles with CR LF line ends.
// The program works in UTF-8: the command line is read in UTF-16 and given
// in UTF-8, and names and console text are made UTF-16 again here, at the
// wide functions of the system, so that no name is lost to a code page.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/beside_name.h"
#include "platform/file_identity.h"
#include "platform/platform.h"
#include "platform/unicode.h"

// The C runtime's own reading of the command line, as it gives it to
// wmain(); msvcrt.dll has it, the same rules as for main().
struct _startupinfo;  // NOLINT(bugprone-reserved-identifier)
extern "C" int __wgetmainargs(  // NOLINT(bugprone-reserved-identifier)
    int* argc, wchar_t*** argv, wchar_t*** env, int glob,
    _startupinfo* info);

namespace dirweave {
namespace platform {

namespace {

// No single ReadFile or WriteFile asks for more than this (its count is a
// DWORD).
constexpr std::size_t kMaxIo = std::size_t{1} << 30;


constexpr DWORD kShareAll =
    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE handle_of(std::intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);  // NOLINT(performance-no-int-to-ptr)
}

bool is_valid(HANDLE handle) {
  return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

// Writes all `size` bytes of `data` to `handle`, again after a partial
// write.  Returns false on an error or a write of nothing.
bool write_all(HANDLE handle, const char* data, std::size_t size) {
  while (size > 0) {
    const auto chunk = static_cast<DWORD>(size < kMaxIo ? size : kMaxIo);
    DWORD wrote = 0;
    if (WriteFile(handle, data, chunk, &wrote, nullptr) == 0 || wrote == 0) {
      return false;
    }
    data += wrote;
    size -= wrote;
  }
  return true;
}

// The UTF-16 form of the UTF-8 `text`.
std::wstring wide(const char* text, std::size_t size) {
  std::wstring units(unicode::utf8_to_utf16<wchar_t>(text, size, nullptr),
                     L'\0');
  unicode::utf8_to_utf16(text, size, &units[0]);
  return units;
}

bool starts_with(const std::wstring& text, const wchar_t* start) {
  return text.compare(0, std::wcslen(start), start) == 0;
}

// The full name for `name` (a file's name as the command line gives it, in
// UTF-16) in the \\?\ form, which lifts the limit on its length and which
// the system takes as it is: ".", "..", '/' and the trailing dots and
// spaces that Windows drops from a name are settled here already.  Empty
// if the system cannot make it.
std::wstring full_path(const std::wstring& name) {
  const DWORD needed = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
  if (needed == 0) {
    return std::wstring();
  }
  std::wstring full(needed, L'\0');
  const DWORD length =
      GetFullPathNameW(name.c_str(), needed, &full[0], nullptr);
  if (length == 0 || length >= needed) {
    return std::wstring();
  }
  full.resize(length);
  if (starts_with(full, L"\\\\?\\") || starts_with(full, L"\\\\.\\")) {
    return full;
  }
  if (starts_with(full, L"\\\\")) {
    return L"\\\\?\\UNC\\" + full.substr(2);
  }
  return L"\\\\?\\" + full;
}

// The name to give CreateFileW for the UTF-8 `path`.  A path whose full
// form is too long for the plain functions (MAX_PATH, 260 units, with its
// terminator) is given in full with the \\?\ prefix, which lifts that
// limit; any other is given as it is, so that short names keep their usual
// meaning.
std::wstring system_path(const char* path) {
  std::wstring name = wide(path, std::strlen(path));
  if (GetFullPathNameW(name.c_str(), 0, nullptr, nullptr) < MAX_PATH) {
    return name;
  }
  std::wstring full = full_path(name);
  return full.empty() ? name : full;
}

// Writes the UTF-8 `text` to the console `handle` as characters, each line
// feed as CR LF.  Returns false if the console took none of a piece.
bool write_console_units(HANDLE handle, const char* text, std::size_t size) {
  wchar_t piece[512];
  std::size_t used = 0;
  const auto flush = [&]() {
    const wchar_t* at = piece;
    while (used > 0) {
      DWORD wrote = 0;
      if (WriteConsoleW(handle, at, static_cast<DWORD>(used), &wrote,
                        nullptr) == 0 ||
          wrote == 0) {
        return false;
      }
      at += wrote;
      used -= wrote;
    }
    return true;
  };
  for (const char* const end = text + size; text != end;) {
    if (used + 2 > sizeof piece / sizeof piece[0] && !flush()) {
      return false;
    }
    const std::uint32_t code = unicode::decode_utf8(text, end);
    if (code == '\n') {
      piece[used++] = L'\r';
    }
    used += unicode::encode_utf16(code, piece + used);
  }
  return flush();
}

// Writes the UTF-8 `text` to the file or pipe `handle`, each line feed as
// CR LF and each lone surrogate's three-byte form as U+FFFD, so that a log
// never gets a name as ill-formed UTF-8.  Stops at the first piece that
// cannot be written.
void write_utf8_bytes(HANDLE handle, const char* text, std::size_t size) {
  char piece[1024];
  std::size_t used = 0;
  for (const char* const end = text + size; text != end;) {
    if (used + 4 > sizeof piece) {
      if (!write_all(handle, piece, used)) {
        return;
      }
      used = 0;
    }
    const char* const start = text;
    const std::uint32_t code = unicode::decode_utf8(text, end);
    if (unicode::is_surrogate(code)) {
      used += unicode::encode_utf8(unicode::kReplacement, piece + used);
      continue;
    }
    if (code == '\n') {
      piece[used++] = '\r';
    }
    // Any other byte as it is.
    for (const char* p = start; p != text; ++p) {
      piece[used++] = *p;
    }
  }
  if (used > 0) {
    write_all(handle, piece, used);
  }
}


FileIdentity identity_of(const BY_HANDLE_FILE_INFORMATION& info) {
  return FileIdentity{
      info.dwVolumeSerialNumber,
      (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) |
          info.nFileIndexLow};
}

// The full name of the file `handle` has open, where any symbolic links
// lead (the \\?\ form), or nothing if the system cannot tell it.
std::wstring final_path(HANDLE handle) {
  const DWORD flags = FILE_NAME_NORMALIZED | VOLUME_NAME_DOS;
  const DWORD needed = GetFinalPathNameByHandleW(handle, nullptr, 0, flags);
  if (needed == 0) {
    return std::wstring();
  }
  std::wstring full(needed, L'\0');
  const DWORD length =
      GetFinalPathNameByHandleW(handle, &full[0], needed, flags);
  if (length == 0 || length >= needed) {
    return std::wstring();
  }
  full.resize(length);
  return full;
}

// ------------------------------------------------- the file written beside
//
// A file on disk is written into a new file in the output's own folder,
// which takes the output's place once all of it is written: a new output
// by a move; an old one by ReplaceFileW, which gives the new file the old
// one's attributes, security descriptor (its ACL) and streams.  A
// hard-linked output, which a new file would part from its other names,
// and one that ReplaceFileW cannot replace, get the finished listing
// written into them in place, and only then is the new file removed; if
// that write fails, the new file, the whole listing, is kept and named.
// There is one output at a time.  The console's control handler runs on a
// thread of its own: it and the moves, writes and removals here take the
// lock in turn, so that it finds the file either there and known or gone,
// and never removes it while it is being written into the output.

// The attributes that the new file takes from the old one (a file that is
// read-only is not written at all).
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN |
                                  FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

struct Beside {
  std::wstring temp;      // the new file's full name
  std::wstring target;    // the output's
  bool replaces = false;  // whether the output was there when opened
  bool linked = false;    // whether it had other names (hard links)
};

// After a commit() that failed with the listing whole in the new file:
// that file's name, as a message shows it.
std::string& kept_name() {
  static auto* const name = new std::string;
  return *name;
}

// The name `full` (of the \\?\ form) as a user would type it: without the
// prefix, where that is no longer than the plain functions take.
std::string shown_name(const std::wstring& full) {
  std::wstring name = full;
  if (starts_with(name, L"\\\\?\\UNC\\")) {
    name = L"\\\\" + name.substr(8);
  } else if (starts_with(name, L"\\\\?\\")) {
    name = name.substr(4);
  }
  if (name.size() >= MAX_PATH) {
    name = full;
  }
  std::string text(unicode::utf16_to_utf8(name.data(), name.size(), nullptr),
                   '\0');
  unicode::utf16_to_utf8(name.data(), name.size(), &text[0]);
  return text;
}

// Whether the system is Wine, whose ReplaceFileW keeps no more than a move
// does (Unix files have no security descriptor to merge) and, when it
// fails, leaves a file of its own (rf*.tmp) in the output's folder.
bool under_wine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr &&
         GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// The blocks of an in-place write.
char copy_block[std::size_t{64} * 1024];

enum class InPlace { kWritten, kNoOutput, kFailed };

// Writes the whole file `from` into the existing file `to` from its start
// and cuts `to` there, so that `to` stays the file it is (its links,
// attributes and security descriptor).  kNoOutput if `to` is not there
// (nothing written), kFailed if a step failed (`to` may then hold part of
// the listing; `from` is whole).
InPlace write_in_place(const std::wstring& from, const std::wstring& to) {
  HANDLE source = CreateFileW(from.c_str(), GENERIC_READ, kShareAll, nullptr,
                              OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN,
                              nullptr);
  if (source == INVALID_HANDLE_VALUE) {
    return InPlace::kFailed;
  }
  HANDLE output = CreateFileW(to.c_str(), GENERIC_WRITE, kShareAll, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (output == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    CloseHandle(source);
    return error == ERROR_FILE_NOT_FOUND ? InPlace::kNoOutput
                                         : InPlace::kFailed;
  }
  bool written = true;
  for (;;) {
    DWORD got = 0;
    if (ReadFile(source, copy_block, sizeof copy_block, &got, nullptr) == 0) {
      written = false;
      break;
    }
    if (got == 0) {
      break;
    }
    if (!write_all(output, copy_block, got)) {
      written = false;
      break;
    }
  }
  written = written && SetEndOfFile(output) != 0;
  written = CloseHandle(output) != 0 && written;
  CloseHandle(source);
  return written ? InPlace::kWritten : InPlace::kFailed;
}

// Never destroyed: the handler may run while the process ends.
Beside& beside() {
  static auto* const names = new Beside;
  return *names;
}

// Whether the file beside().temp is there, made by this process.  Set and
// cleared under the lock, by the main thread only.
bool beside_exists = false;

SRWLOCK beside_lock = SRWLOCK_INIT;

class BesideLock {
 public:
  BesideLock() { AcquireSRWLockExclusive(&beside_lock); }
  BesideLock(const BesideLock&) = delete;
  BesideLock& operator=(const BesideLock&) = delete;
  ~BesideLock() { ReleaseSRWLockExclusive(&beside_lock); }
};

// Ends the process with status 1 after Ctrl-C, Ctrl-Break, the closing of
// the console window, a logoff or a shutdown, once the file beside the
// output is gone.  At once and without the run-time library's clean-up,
// which the thread stopped half way might hold locks of; nothing is held
// back in a buffer.
BOOL WINAPI end_by_console_event(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      break;
    default:
      return FALSE;
  }
  AcquireSRWLockExclusive(&beside_lock);
  if (beside_exists) {
    DeleteFileW(beside().temp.c_str());
  }
  TerminateProcess(GetCurrentProcess(), 1);
  return TRUE;
}

// A seed for the letters of a new file's name: another at each call, and
// unlike those of other processes.
std::uint64_t name_seed() {
  static std::uint64_t calls = 0;
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  ++calls;
  return (static_cast<std::uint64_t>(GetCurrentProcessId()) << 40) ^
         static_cast<std::uint64_t>(now.QuadPart) ^ (calls << 52);
}

// Makes the file beside the output whose full name is `full`, a new one in
// the same folder under a name of its own (see beside_name.h) with the
// attributes `attributes`, and records it.  Opened to be removed by name
// while it is open.  Returns its handle, or INVALID_HANDLE_VALUE.
HANDLE make_beside(const std::wstring& full, DWORD attributes) {
  const std::size_t slash = full.rfind(L'\\');
  if (slash == std::wstring::npos || slash + 1 == full.size() ||
      full.size() - slash - 1 > kBesideNameMax) {
    return INVALID_HANDLE_VALUE;
  }
  const std::wstring folder = full.substr(0, slash + 1);
  const wchar_t* const name = full.c_str() + slash + 1;
  const std::size_t size = full.size() - slash - 1;
  for (int attempt = 0; attempt < 100; ++attempt) {
    wchar_t candidate[kBesideNameMax + 1];
    beside_name(name, size, name_seed(), candidate);
    std::wstring temp = folder + candidate;
    const BesideLock lock;
    HANDLE handle = CreateFileW(temp.c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                CREATE_NEW, attributes, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      beside().temp = std::move(temp);
      beside().target = full;
      beside_exists = true;
      return handle;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
      return INVALID_HANDLE_VALUE;
    }
  }
  return INVALID_HANDLE_VALUE;
}

}  // namespace

Arguments arguments(int argc, char** argv) {
  int count = 0;
  wchar_t** units = nullptr;
  wchar_t** environment = nullptr;
  int new_mode = 0;
  // Globbing as for main() (mingw-w64 leaves it off).
  if (__wgetmainargs(&count, &units, &environment, 0,
                     reinterpret_cast<_startupinfo*>(&new_mode)) < 0 ||
      units == nullptr || count != argc) {
    return Arguments{argc, argv};
  }
  // Kept for the whole run.
  static std::vector<std::string> texts;
  static std::vector<char*> values;
  texts.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const std::size_t size = std::wcslen(units[i]);
    std::string text(unicode::utf16_to_utf8(units[i], size, nullptr), '\0');
    unicode::utf16_to_utf8(units[i], size, &text[0]);
    texts.push_back(std::move(text));
  }
  for (std::string& text : texts) {
    values.push_back(&text[0]);
  }
  values.push_back(nullptr);
  return Arguments{count, values.data()};
}

void start_process() {
  // The C runtime's descriptors 0 to 2 (_get_osfhandle gives -2 for one
  // with no stream behind it)...
  for (int fd = 0; fd <= 2; ++fd) {
    const std::intptr_t os_handle = _get_osfhandle(fd);
    if (os_handle != -1 && os_handle != -2) {
      continue;
    }
    const int null_fd = _open("NUL", _O_RDWR);
    if (null_fd >= 0 && null_fd != fd) {
      _dup2(null_fd, fd);
      _close(null_fd);
    }
  }
  // ...and the standard handles, which the console is written through.
  // A write to a pipe with no reader fails by itself here (ERROR_NO_DATA).
  for (const DWORD id :
       {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    if (is_valid(GetStdHandle(id))) {
      continue;
    }
    HANDLE null_handle =
        CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                    OPEN_EXISTING, 0, nullptr);
    if (null_handle != INVALID_HANDLE_VALUE) {
      SetStdHandle(id, null_handle);
    }
  }
  // Ctrl-C and the other ends of a console run remove the file beside the
  // output first.  (A process started with Ctrl-C ignored still ignores
  // it: the system then calls no handler for it.)
  SetConsoleCtrlHandler(end_by_console_event, TRUE);
}

void write_console(Console stream, const char* text, std::size_t size) {
  HANDLE handle = GetStdHandle(stream == Console::kOut ? STD_OUTPUT_HANDLE
                                                       : STD_ERROR_HANDLE);
  if (!is_valid(handle)) {
    return;
  }
  // Nowhere to report a console that cannot be written.  A console takes
  // characters; a file or a pipe gets UTF-8.
  DWORD mode = 0;
  if (GetConsoleMode(handle, &mode) != 0) {
    write_console_units(handle, text, size);
    return;
  }
  write_utf8_bytes(handle, text, size);
}

Buffers buffers(std::size_t read_padding) {
  // Large blocks: few calls into the system, and a buffer that fits in a
  // processor's second-level cache.
  return static_buffers<std::size_t{256} * 1024, std::size_t{256} * 1024>(
      read_padding);
}

// ---------------------------------------------------------------- input

InputFile::~InputFile() { close(); }

bool InputFile::open(const char* path) {
  close();
  // Without FILE_FLAG_BACKUP_SEMANTICS a directory does not open; the
  // attributes are checked all the same.
  HANDLE handle = CreateFileW(
      system_path(path).c_str(), GENERIC_READ, kShareAll, nullptr,
      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN,
      nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return false;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(handle) == FILE_TYPE_DISK &&
      (GetFileInformationByHandle(handle, &info) == 0 ||
       (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)) {
    CloseHandle(handle);
    return false;
  }
  handle_ = reinterpret_cast<std::intptr_t>(handle);
  return true;
}

std::ptrdiff_t InputFile::read(char* buf, std::size_t size) {
  if (handle_ == -1) {
    return 0;
  }
  const auto chunk = static_cast<DWORD>(size < kMaxIo ? size : kMaxIo);
  DWORD got = 0;
  if (ReadFile(handle_of(handle_), buf, chunk, &got, nullptr) == 0) {
    // A pipe whose writer has closed it is at its end.
    return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
  }
  return static_cast<std::ptrdiff_t>(got);
}

void InputFile::close() {
  if (handle_ != -1) {
    CloseHandle(handle_of(handle_));
    handle_ = -1;
  }
}

// ---------------------------------------------------------------- output

OutputFile::~OutputFile() {
  close();
  discard();
}

OutputOpen OutputFile::open(const char* path, const InputFile& input) {
  close();
  discard();
  // An existing output is opened as it is (OPEN_EXISTING, no truncating),
  // as the check that it may be written and to compare it with the input.
  // A directory does not open for writing.
  HANDLE handle =
      CreateFileW(system_path(path).c_str(), GENERIC_WRITE, kShareAll,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD attributes = FILE_ATTRIBUTE_NORMAL;
  DWORD links = 0;
  std::wstring full;
  if (handle == INVALID_HANDLE_VALUE) {
    if (GetLastError() != ERROR_FILE_NOT_FOUND) {
      return OutputOpen::kFailed;
    }
    full = full_path(wide(path, std::strlen(path)));
  } else {
    HANDLE in_handle = handle_of(input.handle_);
    const bool on_disk = GetFileType(handle) == FILE_TYPE_DISK;
    // Compared by volume and file index.  Two files on disk whose identity
    // is unknown might be one, and the output is then not written.
    BY_HANDLE_FILE_INFORMATION out_info{};
    BY_HANDLE_FILE_INFORMATION in_info{};
    const bool known = input.handle_ != -1 &&
                       GetFileInformationByHandle(handle, &out_info) != 0 &&
                       GetFileInformationByHandle(in_handle, &in_info) != 0;
    if (!known && on_disk &&
        (input.handle_ == -1 || GetFileType(in_handle) == FILE_TYPE_DISK)) {
      CloseHandle(handle);
      return OutputOpen::kFailed;
    }
    if (known && same_file(identity_of(out_info), identity_of(in_info))) {
      CloseHandle(handle);
      return OutputOpen::kIsInput;
    }
    // A read-only file is not written, whoever runs the program (Wine run
    // by root would open it all the same, and replace it).
    if (on_disk && known &&
        (out_info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
      CloseHandle(handle);
      return OutputOpen::kFailed;
    }
    // NUL, the console and pipes are written directly.
    if (!on_disk) {
      handle_ = reinterpret_cast<std::intptr_t>(handle);
      return OutputOpen::kOpened;
    }
    // A file is replaced at the end: it must let itself be, which another
    // program that has it open without FILE_SHARE_DELETE does not.  Its
    // own name, its links followed, is where the listing goes.
    HANDLE replaceable =
        ReOpenFile(handle, GENERIC_WRITE | DELETE, kShareAll, 0);
    full = final_path(handle);
    CloseHandle(handle);
    if (replaceable == INVALID_HANDLE_VALUE) {
      return OutputOpen::kFailed;
    }
    CloseHandle(replaceable);
    if (full.empty()) {
      full = full_path(wide(path, std::strlen(path)));
    }
    attributes = out_info.dwFileAttributes & kKeptAttributes;
    if (attributes == 0) {
      attributes = FILE_ATTRIBUTE_NORMAL;
    }
    links = out_info.nNumberOfLinks;
  }
  HANDLE made = make_beside(full, attributes);
  if (made == INVALID_HANDLE_VALUE) {
    return OutputOpen::kFailed;
  }
  beside().replaces = handle != INVALID_HANDLE_VALUE;
  beside().linked = links > 1;
  handle_ = reinterpret_cast<std::intptr_t>(made);
  return OutputOpen::kOpened;
}

// Not const: writing changes the file, which no member shows.
// NOLINTNEXTLINE(readability-make-member-function-const)
bool OutputFile::write(const char* data, std::size_t size) {
  return handle_ != -1 && write_all(handle_of(handle_), data, size);
}

bool OutputFile::close() {
  if (handle_ == -1) {
    return false;
  }
  const bool closed = CloseHandle(handle_of(handle_)) != 0;
  handle_ = -1;
  return closed;
}

bool OutputFile::commit() {
  if (!beside_exists) {
    // Written in place: nothing to move.
    return handle_ == -1;
  }
  if (handle_ != -1) {
    discard();
    return false;
  }
  const BesideLock lock;
  const Beside& names = beside();
  bool done = false;
  if (names.replaces && !names.linked) {
    done = under_wine()
               ? MoveFileExW(names.temp.c_str(), names.target.c_str(),
                             MOVEFILE_REPLACE_EXISTING) != 0
               : ReplaceFileW(names.target.c_str(), names.temp.c_str(),
                              nullptr, 0, nullptr, nullptr) != 0;
  }
  InPlace in_place = InPlace::kNoOutput;
  if (!done && names.replaces) {
    in_place = write_in_place(names.temp, names.target);
    done = in_place == InPlace::kWritten;
    if (done) {
      DeleteFileW(names.temp.c_str());
    }
  }
  // A new output, or an old one gone since (ReplaceFileW may have removed
  // it before it failed).
  if (!done && in_place == InPlace::kNoOutput) {
    done = MoveFileExW(names.temp.c_str(), names.target.c_str(),
                       MOVEFILE_REPLACE_EXISTING) != 0;
  }
  if (done) {
    beside_exists = false;
    return true;
  }
  if (in_place == InPlace::kFailed) {
    // The output may hold part of the listing: the new file, all of it,
    // stays.
    kept_name() = shown_name(names.temp);
    kept_ = kept_name().c_str();
    beside_exists = false;
    return false;
  }
  DeleteFileW(names.temp.c_str());
  beside_exists = false;
  return false;
}

void OutputFile::discard() {
  if (handle_ != -1) {
    CloseHandle(handle_of(handle_));
    handle_ = -1;
  }
  if (beside_exists) {
    const BesideLock lock;
    DeleteFileW(beside().temp.c_str());
    beside_exists = false;
  }
}

}  // namespace platform
}  // namespace dirweave
