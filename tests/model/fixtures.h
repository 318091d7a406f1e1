// The expected outputs of the end-to-end tests' conversions, from the
// reference model: what each fixture must hold (checked by
// fixtures_test.cc) and what `cmake --build build --target fixtures`
// writes (write_fixtures.cc).
//
// A conversion's input is a file of the sources or one that a generator
// script of the fixtures writes (run as run_case.cmake runs it, with WORK
// set).  Its expected output is a fixture file, or, for a generated input
// too big to keep, a generated script that writes it (the end-to-end test
// runs both scripts).
//
// Runs CMake for the scripts, through the shell of a POSIX build machine.
#ifndef DIRWEAVE_TESTS_MODEL_FIXTURES_H_
#define DIRWEAVE_TESTS_MODEL_FIXTURES_H_

#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/model/model.h"

namespace dirweave {
namespace model {

// One conversion of the end-to-end tests (tests/e2e/CMakeLists.txt,
// faults.cmake), with the settings it is run with there.  Paths are from
// the top of the sources.
struct FixtureCase {
  const char* name;
  // The input file, or the script that writes `generated_input`.
  const char* input;
  const char* generated_input;
  int mark_pos;
  int text_pos;
  // The expected output file, or the script that writes
  // `generated_expected`.
  const char* expected;
  const char* generated_expected;
  // For a listing written to standard output together with the console
  // messages: the input and output that the start message names.
  const char* console_in = nullptr;
  const char* console_out = nullptr;
};

#define DIRWEAVE_FIXTURES "tests/e2e/fixtures/"

inline const std::vector<FixtureCase>& fixture_cases() {
  static const std::vector<FixtureCase> cases = {
      {"example", DIRWEAVE_FIXTURES "example.dir", nullptr, 32, 34,
       DIRWEAVE_FIXTURES "example.lng", nullptr},
      {"lf_only", DIRWEAVE_FIXTURES "lf_only.dir", nullptr, 2, 3,
       DIRWEAVE_FIXTURES "lf_only_2_3.lng", nullptr},
      // (Input and expected output are one file: it is checked, and never
      // written.)
      {"empty", DIRWEAVE_FIXTURES "empty.txt", nullptr, 32, 34,
       DIRWEAVE_FIXTURES "empty.txt", nullptr},
      {"no_entries", DIRWEAVE_FIXTURES "no_entries.dir", nullptr, 32, 34,
       DIRWEAVE_FIXTURES "no_entries.lng", nullptr},
      {"dos_bytes", DIRWEAVE_FIXTURES "dos_bytes.dir", nullptr, 32, 34,
       DIRWEAVE_FIXTURES "dos_bytes.lng", nullptr},
      {"board", "examples/BOARD.DIR", nullptr, 32, 34,
       DIRWEAVE_FIXTURES "board.lng", nullptr},
      {"random", DIRWEAVE_FIXTURES "random.dir", nullptr, 20, 30,
       DIRWEAVE_FIXTURES "random_20_30.lng", nullptr},
      {"ctrl_z", DIRWEAVE_FIXTURES "ctrl_z.dir", nullptr, 32, 34,
       DIRWEAVE_FIXTURES "ctrl_z.lng", nullptr},
      {"example_on_stdout", DIRWEAVE_FIXTURES "example.dir", nullptr, 32, 34,
       DIRWEAVE_FIXTURES "example_on_stdout.txt", nullptr, "in.dir",
       "/dev/stdout"},
      {"long_lines", DIRWEAVE_FIXTURES "long_lines.cmake", "longline.dir", 32,
       34, DIRWEAVE_FIXTURES "long_lines_expected.cmake", "longline.lng"},
      {"many_lines", DIRWEAVE_FIXTURES "many_lines.cmake", "manyline.dir", 5,
       10, DIRWEAVE_FIXTURES "many_lines_expected.cmake", "manyline.lng"},
  };
  return cases;
}

#undef DIRWEAVE_FIXTURES

// Where things are: the top of the sources, the cmake program, and a work
// folder for the generator scripts.
struct FixturePaths {
  std::string source;
  std::string cmake;
  std::string work;
};

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw std::runtime_error("cannot read " + path);
  }
  return std::string(std::istreambuf_iterator<char>(in),
                     std::istreambuf_iterator<char>());
}

inline void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  out.close();
  if (!out) {
    throw std::runtime_error("cannot write " + path);
  }
}

// `text` quoted for the POSIX shell.
inline std::string shell_quoted(std::string_view text) {
  std::string quoted = "'";
  for (const char c : text) {
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return quoted + "'";
}

// Runs a generator script of the fixtures with WORK set to `work` (made
// empty first), and returns the bytes of the file `name` it wrote there.
inline std::string run_script(const FixturePaths& paths,
                              const std::string& script,
                              const std::string& work,
                              const std::string& name) {
  const std::string command =
      "rm -rf " + shell_quoted(work) + " && mkdir -p " + shell_quoted(work) +
      " && " + shell_quoted(paths.cmake) + " " +
      shell_quoted("-DWORK=" + work) + " -P " +
      shell_quoted(paths.source + "/" + script);
  if (std::system(command.c_str()) != 0) {
    throw std::runtime_error("failed: " + command);
  }
  return read_file(work + "/" + name);
}

// The bytes of the case's input.
inline std::string fixture_input(const FixturePaths& paths,
                                 const FixtureCase& c) {
  if (c.generated_input == nullptr) {
    return read_file(paths.source + "/" + c.input);
  }
  return run_script(paths, c.input, paths.work + "/" + c.name + ".input",
                    c.generated_input);
}

// What the fixture holds now: the file, or what its script writes.
inline std::string fixture_output(const FixturePaths& paths,
                                  const FixtureCase& c) {
  if (c.generated_expected == nullptr) {
    return read_file(paths.source + "/" + c.expected);
  }
  return run_script(paths, c.expected, paths.work + "/" + c.name + ".expected",
                    c.generated_expected);
}

inline void replace_all(std::string& text, std::string_view from,
                        std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// A setting as the start message prints it: right-aligned in two columns.
inline std::string two_columns(int value) {
  const std::string digits = std::to_string(value);
  return digits.size() < 2 ? " " + digits : digits;
}

// What the model says the fixture must hold: the conversion of the input,
// after the start message and before the closing one if the listing goes
// to standard output with them.
inline std::string expected_output(const FixturePaths& paths,
                                   const FixtureCase& c) {
  const std::string listing =
      convert(kRules, fixture_input(paths, c), c.mark_pos, c.text_pos);
  if (c.console_in == nullptr) {
    return listing;
  }
  // The console messages as the end-to-end tests give them (start.txt,
  // finished.txt), with the settings of the run filled in.
  std::string start =
      read_file(paths.source + "/tests/e2e/fixtures/start.txt");
  replace_all(start, "@IN@", c.console_in);
  replace_all(start, "@OUT@", c.console_out);
  replace_all(start, "@MARK@", two_columns(c.mark_pos));
  replace_all(start, "@TEXT@", two_columns(c.text_pos));
  return start + listing +
         read_file(paths.source + "/tests/e2e/fixtures/finished.txt");
}

// ---------------------------------------------------------- the scripts

// `bytes` as the text of a quoted CMake argument.  Only the bytes the
// generated listings hold are taken: printable ASCII, tab, CR and LF.  (A
// ';' stays as it is: in a quoted argument it separates nothing, and "\;"
// would stay two bytes.)
inline std::string cmake_quoted(std::string_view bytes) {
  std::string text = "\"";
  for (const char c : bytes) {
    switch (c) {
      case '\\': text += "\\\\"; break;
      case '"': text += "\\\""; break;
      case '$': text += "\\$"; break;
      case '\t': text += "\\t"; break;
      case '\r': text += "\\r"; break;
      case '\n': text += "\\n"; break;
      default:
        if (c < ' ' || c > '~') {
          throw std::runtime_error(
              "a generated listing holds a byte a CMake script cannot: " +
              std::to_string(static_cast<unsigned char>(c)));
        }
        text += c;
    }
  }
  return text + "\"";
}

// CMake commands that append `line` to the variable `target`: runs of one
// byte as repeats, the rest as text.
inline std::string cmake_append(std::string_view line,
                                const std::string& target) {
  constexpr std::size_t kRepeatFrom = 32;  // bytes in a run worth a repeat
  constexpr std::size_t kTextPiece = 96;   // bytes of text to a command
  std::string script;
  std::string text;
  const auto flush_text = [&] {
    for (std::size_t at = 0; at < text.size(); at += kTextPiece) {
      script += "string(APPEND " + target + " " +
                cmake_quoted(std::string_view(text).substr(at, kTextPiece)) +
                ")\n";
    }
    text.clear();
  };
  for (std::size_t i = 0; i < line.size();) {
    std::size_t run = 1;
    while (i + run < line.size() && line[i + run] == line[i]) {
      ++run;
    }
    if (run >= kRepeatFrom) {
      flush_text();
      script += "string(REPEAT " + cmake_quoted(line.substr(i, 1)) + " " +
                std::to_string(run) + " gen_run)\nstring(APPEND " + target +
                " \"${gen_run}\")\n";
    } else {
      text.append(line.substr(i, run));
    }
    i += run;
  }
  flush_text();
  return script;
}

// The script that writes the case's expected output `output`, in the work
// folder, under its name: line by line, a run of equal lines as a repeat.
inline std::string expected_script(const FixtureCase& c,
                                   const std::string& output) {
  std::ostringstream script;
  script << "# Written by `cmake --build build --target fixtures` from the "
            "reference\n# model and the rules of the tests "
            "(tests/model/rules.h): do not edit.\n# Writes "
         << c.generated_expected << ", the conversion of "
         << c.generated_input << " (" << std::string_view(c.input).substr(
                std::string_view(c.input).rfind('/') + 1)
         << ")\n# with the mark in column " << c.mark_pos
         << " and the text from column " << c.text_pos
         << ".\n# Included by run_case.cmake, with WORK set.\n"
         << "set(gen_out \"\")\n";
  std::vector<std::pair<std::string_view, std::size_t>> runs;
  const std::string_view line_end = kRules.written_line_end;
  for (std::size_t start = 0; start < output.size();) {
    std::size_t end = output.find(line_end, start);
    end = end == std::string::npos ? output.size() : end + line_end.size();
    const std::string_view line =
        std::string_view(output).substr(start, end - start);
    if (!runs.empty() && runs.back().first == line) {
      ++runs.back().second;
    } else {
      runs.emplace_back(line, 1);
    }
    start = end;
  }
  for (const auto& [line, count] : runs) {
    if (count == 1) {
      script << cmake_append(line, "gen_out");
    } else {
      script << "set(gen_line \"\")\n"
             << cmake_append(line, "gen_line") << "string(REPEAT \"${gen_line}\" "
             << count << " gen_lines)\nstring(APPEND gen_out \"${gen_lines}\")\n";
    }
  }
  script << "file(WRITE \"${WORK}/" << c.generated_expected
         << "\" \"${gen_out}\")\n";
  return script.str();
}

// What the regeneration writes for the case, from the model's output: the
// bytes themselves, or the script that writes them.
inline std::string fixture_file(const FixtureCase& c,
                                const std::string& output) {
  return c.generated_expected == nullptr ? output : expected_script(c, output);
}

}  // namespace model
}  // namespace dirweave

#endif  // DIRWEAVE_TESTS_MODEL_FIXTURES_H_
