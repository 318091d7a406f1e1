// Every expected output of an end-to-end conversion is what the reference
// model gives for its input and settings.  After a change of the rules,
// `cmake --build build --target fixtures` writes them again.
#include "tests/model/fixtures.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <string>

namespace dirweave {
namespace model {
namespace {

// The first bytes where `a` and `b` differ.
std::size_t parting(const std::string& a, const std::string& b) {
  std::size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) {
    ++at;
  }
  return at;
}

TEST(EndToEndFixturesTest, EachIsTheModelsOutput) {
  const FixturePaths paths = {DIRWEAVE_SOURCE_DIR, DIRWEAVE_CMAKE_COMMAND,
                              DIRWEAVE_FIXTURE_WORK};
  for (const FixtureCase& c : fixture_cases()) {
    const std::string expected = expected_output(paths, c);
    const std::string actual = fixture_output(paths, c);
    if (actual == expected) {
      continue;
    }
    // Where they part (the outputs may be megabytes).
    const std::size_t at = parting(expected, actual);
    const std::size_t from = at < 80 ? 0 : at - 80;
    ADD_FAILURE() << c.expected << " is not the model's output for "
                  << c.input << " with " << c.mark_pos << " " << c.text_pos
                  << " (" << actual.size() << " bytes, the model's "
                  << expected.size() << "); they part at byte " << at
                  << "\n--- the model's, from byte " << from << "\n"
                  << expected.substr(from, 160) << "\n--- the fixture's\n"
                  << actual.substr(from, 160)
                  << "\n--- to write the fixtures again from the model: "
                     "cmake --build build --target fixtures";
  }
}

// A generated script writes back every byte it takes, in runs of one byte
// and of equal lines too: the bytes a CMake string must escape, tabs, lone
// CRs and LFs among them.
TEST(EndToEndFixturesTest, AScriptWritesTheOutputItWasMadeFrom) {
  std::string printable;
  for (char c = ' '; c <= '~'; ++c) {
    printable += c;
  }
  const std::string line = "a\tb$c;d\\e\"f${g}\r" + printable + "\r\n";
  std::string output = line + std::string(100, '$') + "\n" + line + line +
                       line + std::string(40, ';') + "\r\n\r\n\r\nlast";
  const std::string work = std::string(DIRWEAVE_FIXTURE_WORK) + "/script";
  const FixtureCase c = {"script", "listing.cmake", "listing.dir", 32, 34,
                         "listing_expected.cmake", "listing.lng"};
  ASSERT_EQ(std::system(("mkdir -p " + shell_quoted(work)).c_str()), 0);
  write_file(work + "/listing_expected.cmake", fixture_file(c, output));
  const FixturePaths paths = {work, DIRWEAVE_CMAKE_COMMAND, work};
  EXPECT_EQ(run_script(paths, "listing_expected.cmake", work + "/out",
                       "listing.lng"),
            output);
}

}  // namespace
}  // namespace model
}  // namespace dirweave
