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
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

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
  for (int i = 2; i < argc; ++i) {
    command += L" \"" + units_of(argv[i]) + L"\"";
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
    std::fprintf(stderr, "wide_args: cannot run dirweave.exe (%lu)\n",
                 GetLastError());
    return 99;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 99;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(status);
}
