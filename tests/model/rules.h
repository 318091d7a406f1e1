// The conversion rules, each named once as data, for everything in the
// tests that needs to know them: the reference model (model.h), the layout
// the unit tests expect, the fuzz target's checks, and the expected outputs
// of the end-to-end tests, which are written from the model.
//
// A rule change in the tests is made here, in kRules, and then
//
//   cmake --build build --target fixtures
//
// writes the end-to-end fixtures again from the model; commit the lot.  The
// program states the same rules in its own code, each once: the byte
// classes in convert/tokenizer.h, the layout (the last column, the mark,
// how a gap and a line's end are written) in convert/layout.h, the
// reader's bytes in io/text_file.cc.  The two are changed together.
//
// Columns are 1-based; every byte, a tab included, takes one column.
#ifndef DIRWEAVE_TESTS_MODEL_RULES_H_
#define DIRWEAVE_TESTS_MODEL_RULES_H_

#include <cstddef>
#include <string_view>

namespace dirweave {
namespace model {

// A column of a line and the bytes that may stand in it.
struct ColumnTest {
  std::size_t column;
  std::string_view bytes;
};

struct Rules {
  // ---- Reading the input (a DOS text file)

  // This byte (Ctrl-Z) ends the text: neither it nor anything after it is
  // read.
  char end_of_text = '\x1a';
  // These bytes (CR) are removed wherever they stand.
  std::string_view removed = "\r";
  // The byte that ends a line of the text.
  char line_end = '\n';
  // What the output file holds for each line end.
  std::string_view written_line_end = "\r\n";

  // ---- Which lines begin a file entry

  // A line begins an entry when each of these columns holds one of its
  // bytes: the file name's first byte, the last digit of the size, and the
  // dashes of the date.  A column at or past the line's end holds none.
  ColumnTest entry_columns[4] = {
      {1, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!$#@_-{}~%^()"},
      {21, "0123456789"},
      {26, "-"},
      {29, "-"},
  };

  // ---- An entry line

  // Bytes trimmed from the end of an entry line (it is never wrapped).
  std::string_view entry_trimmed = " \n";
  // What follows the trimmed entry line.
  std::string_view entry_end = " ";

  // ---- Continuation lines (every other line after the first entry)

  // The bytes that separate words; those before a line's first word are
  // dropped.
  std::string_view separators = " ";
  // Bytes dropped where a word would start (elsewhere they are part of the
  // word).
  std::string_view dropped_at_word_start = "|";
  // How the gap after a word (a run of separators) is written.
  std::string_view gap = " ";
  // What ends every continuation line's text.
  std::string_view continuation_end = " ";

  // ---- The layout of an entry

  // The last column a word may end in: a word that would end beyond it
  // starts a further physical line, unless it is the first on its line.
  // Lines are filled up to the column after it.
  std::size_t last_column = 78;
  // A further physical line begins with `indent_fill` bytes up to column
  // mark_pos, the mark there, and `indent_fill` bytes up to column
  // text_pos, where its text starts.
  char mark = '|';
  char indent_fill = ' ';

  // ---- The settings the conversion takes:
  // min_mark_pos <= mark_pos < text_pos <= max_text_pos.
  int min_mark_pos = 2;
  int max_text_pos = 34;

  // ---- Inputs

  // PCBoard's prefix of a continuation line (31 spaces, '|', a space):
  // a fact about the listings read, which the rules above drop; the
  // indentation written is the layout's, whatever this is.
  std::string_view continuation_prefix = "                               | ";
};

// The rules of the program.
inline constexpr Rules kRules{};

}  // namespace model
}  // namespace dirweave

#endif  // DIRWEAVE_TESTS_MODEL_RULES_H_
