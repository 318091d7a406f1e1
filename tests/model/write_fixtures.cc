// Writes the expected outputs of the end-to-end tests' conversions from the
// reference model (see fixtures.h):
//
//   dirweave_fixtures SOURCE-FOLDER CMAKE WORK-FOLDER
//
// run by `cmake --build build --target fixtures`.  Says which files it
// changed; a fixture that is also an input is checked and never written.
#include <cstdio>
#include <exception>
#include <fstream>
#include <string>

#include "tests/model/fixtures.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s SOURCE-FOLDER CMAKE WORK-FOLDER\n",
                 argv[0]);
    return 2;
  }
  namespace model = dirweave::model;
  const model::FixturePaths paths{argv[1], argv[2], argv[3]};
  try {
    int changed = 0;
    for (const model::FixtureCase& c : model::fixture_cases()) {
      const std::string file =
          model::fixture_file(c, model::expected_output(paths, c));
      const std::string path = paths.source + "/" + c.expected;
      std::ifstream existing(path, std::ios::binary);
      if (existing && model::read_file(path) == file) {
        continue;
      }
      if (std::string(c.expected) == c.input) {
        std::fprintf(stderr,
                     "%s: the model gives another output for this input, "
                     "which is its own expected output: give its test an "
                     "output fixture of its own\n",
                     c.expected);
        return 1;
      }
      model::write_file(path, file);
      std::printf("written: %s\n", c.expected);
      ++changed;
    }
    std::printf("%d of %zu fixtures written again from the model\n", changed,
                model::fixture_cases().size());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "dirweave_fixtures: %s\n", e.what());
    return 1;
  }
  return 0;
}
