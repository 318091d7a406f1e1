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
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    std::fputs("usage: hold_open FILE PROGRAM ARG...\n", stderr);
    return 99;
  }
  HANDLE held = CreateFileW(argv[1], GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (held == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "hold_open: cannot open the file (%lu)\n",
                 GetLastError());
    return 99;
  }
  wchar_t self[4096];
  const DWORD length = GetModuleFileNameW(nullptr, self, 4096);
  if (length == 0 || length >= 4096) {
    return 99;
  }
  std::wstring program(self, length);
  program.erase(program.find_last_of(L'\\') + 1);
  program += L"dirweave.exe";

  std::wstring command = L"\"" + program + L"\"";
  for (int i = 3; i < argc; ++i) {
    command += L" \"" + std::wstring(argv[i]) + L"\"";
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  if (CreateProcessW(program.c_str(), &command[0], nullptr, nullptr, TRUE, 0,
                     nullptr, nullptr, &startup, &process) == 0) {
    std::fprintf(stderr, "hold_open: cannot run dirweave.exe (%lu)\n",
                 GetLastError());
    return 99;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 99;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  CloseHandle(held);
  return static_cast<int>(status);
}
