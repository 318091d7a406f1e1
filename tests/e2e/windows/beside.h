// What the Windows test helpers share: they run the dirweave.exe that
// stands beside them, with arguments of their own, and hand on its exit
// status.
#ifndef DIRWEAVE_TESTS_E2E_WINDOWS_BESIDE_H_
#define DIRWEAVE_TESTS_E2E_WINDOWS_BESIDE_H_

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <string>

namespace beside {

// The exit status of a helper that could not do its part.
constexpr int kFailed = 99;

// The full Windows path of the dirweave.exe in this program's folder, or
// nothing if it cannot be known.
inline std::wstring dirweave() {
  wchar_t self[4096];
  const DWORD length = GetModuleFileNameW(nullptr, self, 4096);
  if (length == 0 || length >= 4096) {
    return std::wstring();
  }
  std::wstring program(self, length);
  program.erase(program.find_last_of(L'\\') + 1);
  return program + L"dirweave.exe";
}

// The command line that runs `program` with argv[first] to argv[argc - 1],
// each made what `arg` makes it, in double quotes.
template <typename Arg>
std::wstring command_line(const std::wstring& program, int argc,
                          wchar_t** argv, int first, Arg arg) {
  std::wstring command = L"\"" + program + L"\"";
  for (int i = first; i < argc; ++i) {
    command += L" \"" + arg(argv[i]) + L"\"";
  }
  return command;
}

inline std::wstring command_line(const std::wstring& program, int argc,
                                 wchar_t** argv, int first) {
  return command_line(program, argc, argv, first,
                      [](const wchar_t* arg) { return std::wstring(arg); });
}

// Starts `command`, the line that runs `program`, with this program's
// standard input and output and the standard error `error` (this
// program's own if null).  `who` names the helper in its message if it
// cannot.
inline bool start(const char* who, const std::wstring& program,
                  std::wstring command, HANDLE error,
                  PROCESS_INFORMATION& process) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError =
      error != nullptr ? error : GetStdHandle(STD_ERROR_HANDLE);
  if (program.empty() ||
      CreateProcessW(program.c_str(), &command[0], nullptr, nullptr, TRUE, 0,
                     nullptr, nullptr, &startup, &process) == 0) {
    std::fprintf(stderr, "%s: cannot run dirweave.exe (%lu)\n", who,
                 GetLastError());
    return false;
  }
  return true;
}

// The exit status of the process once it has ended, its handles closed.
inline DWORD finish(PROCESS_INFORMATION& process) {
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = kFailed;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return status;
}

}  // namespace beside

#endif  // DIRWEAVE_TESTS_E2E_WINDOWS_BESIDE_H_
