// Test helper for Windows: runs the dirweave.exe beside it with arguments
// that no Unix command line can carry to Wine, such as lone surrogates.
//
//   wide_args PROGRAM ARG...
//
// Each ARG may hold \uXXXX, the UTF-16 unit XXXX (hexadecimal); it is
// passed in double quotes, so it may hold blanks but no '"'.  PROGRAM (the
// Unix path the test harness gives) is passed over: argument zero is the
// full Windows path of the dirweave.exe in this program's folder.  The
// standard handles are handed on; the exit status is the program's, or 99
// if it could not be run.
#include <cstdio>
#include <cwchar>
#include <string>

#include "beside.h"

namespace {

// `arg` with each \uXXXX made the unit it names.
std::wstring units_of(const wchar_t* arg) {
  std::wstring units;
  for (const wchar_t* p = arg; *p != L'\0';) {
    if (p[0] == L'\\' && p[1] == L'u') {
      wchar_t digits[5] = {};
      for (int i = 0; i < 4 && p[2 + i] != '\0'; ++i) {
        digits[i] = p[2 + i];
      }
      units += static_cast<wchar_t>(std::wcstoul(digits, nullptr, 16));
      p += 6;
    } else {
      units += *p;
      ++p;
    }
  }
  return units;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::fputs("usage: wide_args PROGRAM ARG...\n", stderr);
    return beside::kFailed;
  }
  const std::wstring program = beside::dirweave();
  PROCESS_INFORMATION process{};
  if (!beside::start("wide_args", program,
                     beside::command_line(program, argc, argv, 2, units_of),
                     nullptr, process)) {
    return beside::kFailed;
  }
  return static_cast<int>(beside::finish(process));
}
