// Test helper for Windows: holds a file open as another program would, to
// read it and without FILE_SHARE_DELETE (so that it cannot be removed or
// replaced meanwhile), while it runs the dirweave.exe beside it:
//
//   hold_open FILE PROGRAM ARG...
//
// PROGRAM (the Unix path the test harness gives) is passed over: argument
// zero is the full Windows path of the dirweave.exe in this program's
// folder.  Each ARG is passed in double quotes.  The standard handles are
// handed on; the exit status is the program's, or 99 if FILE cannot be
// opened or the program cannot be run.
#include <cstdio>

#include "beside.h"

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    std::fputs("usage: hold_open FILE PROGRAM ARG...\n", stderr);
    return beside::kFailed;
  }
  HANDLE held = CreateFileW(argv[1], GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (held == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "hold_open: cannot open the file (%lu)\n",
                 GetLastError());
    return beside::kFailed;
  }
  const std::wstring program = beside::dirweave();
  PROCESS_INFORMATION process{};
  if (!beside::start("hold_open", program,
                     beside::command_line(program, argc, argv, 3), nullptr,
                     process)) {
    return beside::kFailed;
  }
  const DWORD status = beside::finish(process);
  CloseHandle(held);
  return static_cast<int>(status);
}
