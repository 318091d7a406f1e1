// RUNERR FILE PROGRAM [ARGUMENTS]: runs PROGRAM (a full name, extension
// and all) with ARGUMENTS, its standard error going to FILE, which is
// created or emptied, and exits with PROGRAM's exit status.  The DOS
// shell redirects standard output only; the end-to-end tests run the
// converter through this to capture its standard error as well.
//
// If RUNERR itself fails, it says why on standard output and exits with
// 255.
#include <cstddef>
#include <cstdint>

#include "platform/dos.h"
#include "tests/e2e/dos/exec.h"

namespace {

namespace dos = dirweave::dos;
using dirweave::dos_test::fail;
using dirweave::dos_test::take_word;

char error_file[128];
char program[128];

}  // namespace

int main(int, char**) {
  std::size_t at = take_word(0, error_file);
  at = take_word(at, program);
  if (error_file[0] == '\0' || program[0] == '\0') {
    fail("usage: RUNERR FILE PROGRAM [ARGUMENTS]\r\n");
  }
  dirweave::dos_test::release_memory();

  const long file = dos::create(error_file);
  if (file < 0 ||
      !dos::duplicate_onto(static_cast<std::uint32_t>(file), dos::kStderr)) {
    fail("RUNERR: cannot create the file for standard error\r\n");
  }
  dos::close(static_cast<std::uint32_t>(file));
  dirweave::dos_test::execute(program, at);
  return dirweave::dos_test::child_status();
}
