// Every expected output of an end-to-end conversion is what the reference
// model gives for its input and settings.  After a change of the rules,
// `cmake --build build --target fixtures` writes them again.
#include "tests/model/fixtures.h"

#include <gtest/gtest.h>

#include <cstddef>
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

}  // namespace
}  // namespace model
}  // namespace dirweave
