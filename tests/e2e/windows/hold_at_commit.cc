// Test helper for Windows: lets the dirweave.exe beside it open its output,
// then holds that file open as another program would, to read it and
// sharing nothing, so that nothing can be written into it until the run
// has ended:
//
//   hold_at_commit FILE PROGRAM ARG...
//
// runs dirweave.exe with the ARGs (PROGRAM, the Unix path the test harness
// gives, is passed over, as by hold_open) and, as soon as the new file
// beside FILE is there (FILE.dirweave-*), opens FILE.  The program's
// standard error is handed on with the current folder's full name taken
// out and the letters of the new file's name as XXXXXX; a new file left
// beside FILE is then renamed "kept".  The exit status is the program's, or
// 99 if it cannot be run.
#include <cstdio>
#include <string>

#include "beside.h"

namespace {

// The name of the first file FILE.dirweave-*, or nothing.
std::wstring new_file_beside(const std::wstring& file) {
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW((file + L".dirweave-*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    return std::wstring();
  }
  FindClose(search);
  return found.cFileName;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    std::fputs("usage: hold_at_commit FILE PROGRAM ARG...\n", stderr);
    return beside::kFailed;
  }
  const std::wstring file = argv[1];
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  HANDLE err_read = nullptr;
  HANDLE err_write = nullptr;
  if (CreatePipe(&err_read, &err_write, &inherited, 0) == 0 ||
      SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0) == 0) {
    return beside::kFailed;
  }
  const std::wstring program = beside::dirweave();
  PROCESS_INFORMATION process{};
  if (!beside::start("hold_at_commit", program,
                     beside::command_line(program, argc, argv, 3), err_write,
                     process)) {
    return beside::kFailed;
  }
  CloseHandle(err_write);

  HANDLE held = INVALID_HANDLE_VALUE;
  while (WaitForSingleObject(process.hProcess, 5) == WAIT_TIMEOUT) {
    if (held == INVALID_HANDLE_VALUE && !new_file_beside(file).empty()) {
      held = CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
  }
  const DWORD status = beside::finish(process);
  if (held == INVALID_HANDLE_VALUE) {
    std::fputs("hold_at_commit: the output was never held\n", stderr);
    return beside::kFailed;
  }
  CloseHandle(held);

  std::string text;
  char piece[4096];
  DWORD got = 0;
  while (ReadFile(err_read, piece, sizeof piece, &got, nullptr) != 0 &&
         got > 0) {
    text.append(piece, got);
  }
  CloseHandle(err_read);
  wchar_t folder[4096];
  const DWORD folder_length = GetCurrentDirectoryW(4096, folder);
  if (folder_length > 0 && folder_length < 4096) {
    char narrow[8192];
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, folder, static_cast<int>(folder_length),
                            narrow, sizeof narrow, nullptr, nullptr);
    std::string prefix(narrow, size > 0 ? static_cast<std::size_t>(size) : 0);
    if (!prefix.empty() && prefix.back() != '\\') {
      prefix += '\\';
    }
    for (std::size_t at; !prefix.empty() && (at = text.find(prefix)) !=
                                                 std::string::npos;) {
      text.erase(at, prefix.size());
    }
  }
  const std::string mark = ".dirweave-";
  for (std::size_t at = text.find(mark); at != std::string::npos;
       at = text.find(mark, at + 1)) {
    for (std::size_t i = at + mark.size();
         i < text.size() && i < at + mark.size() + 6; ++i) {
      text[i] = 'X';
    }
  }
  DWORD wrote = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), text.data(),
            static_cast<DWORD>(text.size()), &wrote, nullptr);

  const std::wstring left = new_file_beside(file);
  if (!left.empty()) {
    const std::size_t slash = file.find_last_of(L"\\/");
    const std::wstring folder_of =
        slash == std::wstring::npos ? std::wstring() : file.substr(0, slash + 1);
    MoveFileW((folder_of + left).c_str(), (folder_of + L"kept").c_str());
  }
  return static_cast<int>(status);
}
