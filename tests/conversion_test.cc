#include "convert/tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/doubles/memory_file.h"
#include "tests/model/model.h"
#include "run/run.h"

namespace dirweave {
namespace {

using namespace std::string_literals;

// The first 33 columns of an entry line: name, size ending in column 21,
// date with its dashes in columns 26 and 29; the description starts in 34.
const std::string kEntry = "FILE.ZIP          512  03-14-92  ";

// The layout of the output comes from the rules (tests/model/rules.h), and
// the input's continuation prefix is apart from it: the rows below hold
// when a rule changes there, and are held to the model too.
using model::kRules;

// PCBoard's continuation prefix, as listings give it: the input's.
const std::string kPrefix(kRules.continuation_prefix);

// The start of a further physical line of an entry: the mark in column
// mark_pos and the fill up to column text_pos, where its text starts.
std::string indent(int mark_pos, int text_pos) {
  std::string start(static_cast<std::size_t>(text_pos - 1), kRules.indent_fill);
  start[static_cast<std::size_t>(mark_pos - 1)] = kRules.mark;
  return start;
}

// The start of a further line with the mark in column 32 and the text from
// column 34: the output's.
const std::string kIndent = indent(32, 34);

// The last column a word may end in.
constexpr std::size_t kLast = kRules.last_column;

// A word of `size` copies of `c`.
std::string word(std::size_t size, char c = 'w') { return std::string(size, c); }

// How many bytes a word may have and stay on a physical line that holds
// `line` so far.
std::size_t room_after(const std::string& line) { return kLast - line.size(); }

// How many bytes a word may have on a fresh physical line, from text_pos.
std::size_t fresh_room(int text_pos) {
  return kLast + 1 - static_cast<std::size_t>(text_pos);
}

// How many words of `size` bytes, one space between each two, stay on a
// line from `column`.
std::size_t words_fitting(std::size_t column, std::size_t size) {
  return (kLast + 2 - column) / (size + 1);
}

// An entry line that ends in `column` (its description all 'e').
std::string entry_to(std::size_t column) {
  return kEntry + word(column - kEntry.size(), 'e');
}

// Converts `listing` in memory with the given settings, in one read.
std::string convert(const std::string& listing, int mark_pos, int text_pos) {
  MemorySource source(listing);
  MemorySink sink;
  MemoryBuffers buffers;
  const MemoryOutcome outcome =
      convert_in_memory(source, sink, buffers, mark_pos, text_pos);
  EXPECT_EQ(outcome.result, ConvertResult::kDone);
  EXPECT_TRUE(outcome.closed);
  return outcome.output;
}

// Converts `listing` in every way its bytes may reach the program: reads of
// several sizes into the smallest buffer and a larger one, and a first
// read that ends at each byte in turn.  Every way must give `expected`.
void expect_conversion(const std::string& listing, int mark_pos, int text_pos,
                       const std::string& expected, const char* name) {
  struct Way {
    std::size_t block;
    std::size_t first;
    std::size_t buffer;
  };
  std::vector<Way> ways;
  for (const std::size_t buffer : {smallest_read_buffer(),
                                   std::size_t{4096}}) {
    for (const std::size_t block : {std::size_t{1}, std::size_t{3},
                                    std::size_t{16}, MemorySource::kNever}) {
      ways.push_back({block, MemorySource::kNever, buffer});
    }
  }
  for (std::size_t first = 1; first < listing.size(); ++first) {
    ways.push_back({MemorySource::kNever, first, 4096});
  }
  for (const Way& way : ways) {
    MemorySource source(listing, way.block, MemorySource::kNever, way.first);
    MemorySink sink;
    // The smallest read buffer goes with the smallest buffer for the
    // writer, so that it fills often.
    const bool small = way.buffer != 4096;
    MemoryBuffers buffers(way.buffer, small ? TextWriter::kMinBuffer : 4096);
    const MemoryOutcome outcome =
        convert_in_memory(source, sink, buffers, mark_pos, text_pos);
    EXPECT_EQ(outcome.result, ConvertResult::kDone);
    EXPECT_TRUE(outcome.closed);
    if (outcome.output != expected) {
      ADD_FAILURE() << name << ": blocks of " << way.block << ", first read "
                    << way.first << ", buffer " << way.buffer
                    << "\n--- expected\n" << expected << "\n--- actual\n"
                    << outcome.output;
      return;
    }
  }
}

TEST(EntryLineTest, RecognisesTheColumnsOfAFileEntry) {
  struct Case {
    std::string line;
    bool entry;
  };
  const std::string tail = kEntry.substr(1) + "Text\n";
  std::vector<Case> cases = {
      {kEntry + "Text\n", true},
      {kEntry + "Text", true},
      {kEntry.substr(0, 29), true},
      {kEntry.substr(0, 28), false},
      {kEntry.substr(0, 28) + "\n", false},
      {"FILE.ZIP          51X  03-14-92  Text\n", false},
      {"FILE.ZIP          512  03/14-92  Text\n", false},
      {"FILE.ZIP          512  03-14/92  Text\n", false},
      {"AB\n", false},
      {"", false},
  };
  for (const char c : std::string("AZ09!$#@_-{}~%^()")) {
    cases.push_back({c + tail, true});
  }
  // (0xC1 is 'A' with the high bit set.)
  for (const char c : std::string("az&' \t|\x80\xc1\xff\0"s)) {
    cases.push_back({c + tail, false});
  }
  // Column 21 holds any digit, and nothing else.
  for (const char c : std::string("0123456789")) {
    cases.push_back({kEntry.substr(0, 20) + c + kEntry.substr(21), true});
  }
  for (const char c : std::string("/: ")) {
    cases.push_back({kEntry.substr(0, 20) + c + kEntry.substr(21), false});
  }
  // A line feed among the first 29 bytes makes a short line, whatever
  // stands in the columns after it.
  cases.push_back({"A\n" + kEntry.substr(2) + "Text\n", false});
  cases.push_back({kEntry.substr(0, 27) + "\n-Text\n", false});
  for (const Case& c : cases) {
    // (With the padding that the pieces of the text carry.)
    std::vector<char> padded(c.line.begin(), c.line.end());
    padded.resize(c.line.size() + Tokenizer::kPadding);
    EXPECT_EQ(is_entry_line(padded.data(), c.line.size()), c.entry)
        << '"' << c.line << '"';
    // The model takes the text's lines one by one.
    const std::vector<std::string> lines = model::split_lines(kRules, c.line);
    EXPECT_EQ(model::is_entry_line(kRules, lines.empty() ? "" : lines[0]),
              c.entry)
        << "the model: \"" << c.line << '"';
  }
}

// Every byte in every entry column, each from the rules' one description
// of the columns: a line is an entry line exactly when each column holds
// one of its bytes.  (A line feed in a column makes the line end there.)
TEST(EntryLineTest, EveryByteInEveryColumnAsTheRulesDescribeIt) {
  // A line whose entry columns all hold one of their bytes.
  std::string line(40, 'x');
  for (const model::ColumnTest& column : kRules.entry_columns) {
    line[column.column - 1] = column.bytes[0];
  }
  line += '\n';
  for (const model::ColumnTest& column : kRules.entry_columns) {
    for (int b = 0; b < 256; ++b) {
      std::string changed = line;
      changed[column.column - 1] = static_cast<char>(b);
      const bool entry =
          b != kRules.line_end &&
          model::is_one_of(static_cast<char>(b), column.bytes);
      std::vector<char> padded(changed.begin(), changed.end());
      padded.resize(changed.size() + Tokenizer::kPadding);
      EXPECT_EQ(is_entry_line(padded.data(), changed.size()), entry)
          << "byte " << b << " in column " << column.column;
      EXPECT_EQ(model::is_entry_line(
                    kRules, model::split_lines(kRules, changed)[0]),
                entry)
          << "the model: byte " << b << " in column " << column.column;
      // And the program, on the line followed by a continuation line.
      const std::string listing = changed + kPrefix + "w\n";
      const std::string converted = convert(listing, 32, 34);
      EXPECT_EQ(converted, model::convert(kRules, listing, 32, 34))
          << "byte " << b << " in column " << column.column;
    }
  }
}

struct ConvertCase {
  const char* name;
  std::string input;
  std::string output;  // with LF line ends; CR LF is added for the check
  int mark_pos = 32;
  int text_pos = 34;
};

TEST(ConversionTest, ReWrapsEntriesIntoLongLines) {
  // The widths that decide where lines break, from the last column a word
  // may end in (78 now; the numbers in brackets are the sizes this gives).
  // On a fresh line from column 34 a word may have `fresh` bytes.
  const std::size_t fresh = fresh_room(34);  // (45)
  const std::string too_long = word(fresh + 5, 'L');  // (50)
  // After the entry line "x" (or "T"), one word that ends in the last
  // column, and one a byte longer.
  const std::string ends_last = word(room_after(kEntry + "x "));  // (43)
  const std::string one_more = word(ends_last.size() + 1);         // (44)
  // An entry line that leaves no room for a word: its space is in the last
  // column.
  const std::string full = word(room_after(kEntry + " "));  // (44)
  // After the entry line "x" and the word "a", a word ending in the last
  // column, and one a byte longer.
  const std::string after_a = word(room_after(kEntry + "x a "));  // (41)
  const std::string after_a_more = word(after_a.size() + 1);      // (42)
  // Too long for a fresh line, and 64 bytes of text after "ab ".
  const std::string too_long_v = word(fresh + 16, 'v');  // (61)
  // A ruler one byte too long for the line that holds "Text" and two
  // spaces.
  const std::string dashes = word(room_after(kEntry + "Text  ") + 1, '-');
  const std::string huge(600, 'h');
  // Words of six letters (the last may be shorter or longer), the alphabet
  // running on from 'c', that fill a fresh line from column 34 up to the
  // last column ("cdefgh ijklmn opqrst uvwxyz abcdef ghijkl mno", 45
  // bytes).
  std::string six6;
  for (char next = 'c'; six6.size() < fresh;) {
    if (six6.size() % 7 == 6 && six6.size() + 1 < fresh) {
      six6 += ' ';
    } else {
      six6 += next;
      next = next == 'z' ? 'a' : static_cast<char>(next + 1);
    }
  }
  // Words of ten letters ("aaaaaaaaaa bbbbbbbbbb ...", the last may be
  // shorter or longer): a fresh line from column 34 takes `ten4` but not
  // " ee" after it, one from column 17 takes `ten5` but not " ffffffff"
  // after it (43 and 54 bytes).
  const auto ten_letter_words = [](std::size_t size) {
    std::string words;
    for (std::size_t i = 0; i < size; ++i) {
      words += i % 11 == 10 && i + 1 < size ? ' '
                                            : static_cast<char>('a' + i / 11);
    }
    return words;
  };
  const std::string ten4 = ten_letter_words(fresh - 2);
  const std::string ten5 = ten_letter_words(fresh_room(17) - 8);
  const std::string indent15 = indent(15, 17);
  // One byte more than a fresh line from column 34 takes (46 bytes): there
  // its last word, of four letters, would end one column past the last.
  const std::string over_fresh = word(fresh - 4, 'r') + " " + word(4, 's');
  // 600 words of four letters: as many as fit after "T " stay on the first
  // line (8), then as many to a line as fit from column 34 (9, ending in
  // column 77 with a space in 78).
  const std::size_t first_line = words_fitting(kEntry.size() + 3, 4);
  const std::size_t per_line = words_fitting(34, 4);
  std::string words600;
  std::string wrapped600;
  for (std::size_t i = 0; i < 600; ++i) {
    const std::string word = "w" + std::to_string(100 + i % 900);
    words600 += (i > 0 ? " " : "") + word;
    if (i < first_line) {
      wrapped600 += (i > 0 ? " " : "") + word;
    } else {
      wrapped600 +=
          ((i - first_line) % per_line == 0 ? " \n" + kIndent : " ") + word;
    }
  }
  const std::vector<ConvertCase> cases = {
      // (The break is worked out for the last column 78.)
      {"the example listing",
       "DOSUTIL.ZIP       512  03-14-92  Handy DOS utilities for the busy\r\n" +
           kPrefix + "sysop: file finder, disk cleaner and a\r\n" + kPrefix +
           "tiny editor.\r\nGAME1.ARJ         230  11-02-92  Space game\r\n",
       "DOSUTIL.ZIP       512  03-14-92  Handy DOS utilities for the busy "
       "sysop: file \n" +
           kIndent + "finder, disk cleaner and a tiny editor. \n" +
           "GAME1.ARJ         230  11-02-92  Space game \n"},
      {"the example listing with other columns",
       "DOSUTIL.ZIP       512  03-14-92  Handy DOS utilities for the busy\n" +
           kPrefix + "sysop: file finder, disk cleaner and a\n" + kPrefix +
           "tiny editor.\n",
       "DOSUTIL.ZIP       512  03-14-92  Handy DOS utilities for the busy "
       "sysop: file \n" +
           indent(5, 10) + "finder, disk cleaner and a tiny editor. \n",
       5, 10},
      {"entry alone is trimmed", kEntry + "Text   \n", kEntry + "Text \n"},
      {"entry without a line end", kEntry + "Text  ", kEntry + "Text \n"},
      {"empty description", kEntry + "\n", kEntry.substr(0, 31) + " \n"},
      {"tab at the end of an entry stays", kEntry + "Text\t \n",
       kEntry + "Text\t \n"},
      {"two entries", kEntry + "One\n" + kEntry + "Two\n",
       kEntry + "One \n" + kEntry + "Two \n"},
      {"lines before the first entry are copied unchanged",
       "  Header  \n\nAB\n" + kEntry + "T\nAB\n",
       "  Header  \n\nAB\n" + kEntry + "T AB \n"},
      {"no final line feed on a copied line", "Header", "Header"},
      {"blank lines and rulers become description",
       kEntry + "Text\n\n" + dashes + "\n",
       kEntry + "Text  \n" + kIndent + dashes + " \n"},
      {"a word ending in the last column stays",
       kEntry + "x\n" + kPrefix + ends_last + "\n",
       kEntry + "x " + ends_last + " \n"},
      {"one character more moves it", kEntry + "x\n" + kPrefix + one_more + "\n",
       kEntry + "x \n" + kIndent + one_more + " \n"},
      {"narrowest indentation", kEntry + full + "\n" + kPrefix + "ab\n",
       kEntry + full + " \n" + indent(2, 3) + "ab \n", 2, 3},
      {"no space between mark and text",
       kEntry + full + "\n" + kPrefix + "ab\n",
       kEntry + full + " \n" + indent(33, 34) + "ab \n", 33, 34},
      {"prefixes of other lengths",
       kEntry + "T\n" + std::string(19, ' ') + "| ab\n" +
           std::string(55, ' ') + "| cd\n" + std::string(100, ' ') + "ef\n",
       kEntry + "T ab cd ef \n"},
      {"runs of spaces become one, trailing spaces leave two",
       kEntry + "T\n" + kPrefix + "a   b   \n", kEntry + "T a b  \n"},
      {"a bar between spaces leaves two spaces",
       kEntry + "T\n" + kPrefix + "a | b\n", kEntry + "T a  b \n"},
      // (40 bytes of text before " | b", whose b then ends in the last
      // column.)
      {"the same after 40 bytes of text",
       kEntry + "T\n" + kPrefix + word(room_after(kEntry + "T ") - 3) +
           " | b\n",
       kEntry + "T " + word(room_after(kEntry + "T ") - 3) + "  b \n"},
      {"a bar inside a word stays", kEntry + "T\n" + kPrefix + "x|y ||z\n",
       kEntry + "T x|y z \n"},
      {"a line of spaces and bars adds one space",
       kEntry + "T\n   |  | \n|\n", kEntry + "T   \n"},
      {"an entry line longer than the last column is never wrapped",
       kEntry + too_long + "\n" + kPrefix + "ab\n",
       kEntry + too_long + " \n" + kIndent + "ab \n"},
      {"an empty line past the last column adds a space and no break",
       kEntry + too_long + "\n\n", kEntry + too_long + "  \n"},
      {"a last entry line of its first 29 bytes alone, without a line end",
       kEntry + "T\n" + kEntry.substr(0, 29),
       kEntry + "T \n" + kEntry.substr(0, 29) + " \n"},
      {"a word too long for a fresh line runs past the last column",
       kEntry + "T\n" + kPrefix + too_long + " " + too_long + " | next\n",
       kEntry + "T \n" + kIndent + too_long + " \n" + kIndent + too_long +
           " \n" + kIndent + " next \n"},
      // A word written whole on its line, whatever pieces it comes in,
      // keeps its '|' and ends there; the next line's word breaks again.
      {"a word too long for a fresh line, with a bar in it, ends its line",
       kEntry + "T\n" + kPrefix + word(fresh, 'a') + "|bb\n" + kPrefix +
           "next\n",
       kEntry + "T \n" + kIndent + word(fresh, 'a') + "|bb \n" + kIndent +
           "next \n"},
      {"tab, NUL and high bytes are word characters",
       kEntry + "T\n" + kPrefix + "a\tb c\0d \xb0\xdb\n"s,
       kEntry + "T a\tb c\0d \xb0\xdb \n"s},
      {"a long continuation line is not split",
       kEntry + "T\n" + kPrefix + "ab " + huge + " cd\n",
       kEntry + "T ab \n" + kIndent + huge + " \n" + kIndent + "cd \n"},
      {"a 64-byte text whose last word is too long for a fresh line",
       kEntry + "T\n" + kPrefix + "ab " + too_long_v + "\n",
       kEntry + "T ab \n" + kIndent + too_long_v + " \n"},
      {"the same with no space between mark and text",
       kEntry + "T\n" + kPrefix + "ab " + too_long_v + "\n",
       kEntry + "T ab \n" + indent(33, 34) + too_long_v + " \n", 33, 34},
      {"a 65-byte text wraps the same way",
       kEntry + "T\n" + kPrefix + "abc " + too_long_v + "\n",
       kEntry + "T abc \n" + kIndent + too_long_v + " \n"},
      {"Ctrl-Z ends the listing", kEntry + "T\n\x1a" + kEntry + "U\n",
       kEntry + "T \n"},
      {"an entry line ending in many spaces",
       kEntry + "Text" + std::string(100, ' ') + "\r\n" + kEntry + "U" +
           std::string(17, ' '),
       kEntry + "Text \n" + kEntry + "U \n"},
      {"spaces inside an entry line stay",
       kEntry + "a" + std::string(40, ' ') + "b  \n", kEntry + "a" +
           std::string(40, ' ') + "b \n"},
      // (The entry line ends in column 73: "ab" ends in 76, and the first
      // word after it does not fit.)
      {"a 48-byte text that breaks after a short first word",
       entry_to(kLast - 5) + "\n" + kPrefix + "ab " + six6 + "\n",
       entry_to(kLast - 5) + " ab \n" + kIndent + six6 + " \n"},
      {"a word ending in the last column and a space before the line end",
       kEntry + "x\n" + kPrefix + ends_last + " \n",
       kEntry + "x " + ends_last + "  \n"},
      // (The entry line ends in column 69: "abcd" ends in 74.)
      {"a 57-byte text that breaks after its first word and again",
       entry_to(kLast - 9) + "\n" + kPrefix + "abcd " + too_long + " z\n",
       entry_to(kLast - 9) + " abcd \n" + kIndent + too_long + " \n" +
           kIndent + "z \n"},
      // (Each line's last word ends in the last column, its space in the
      // column after it.)
      {"a word ending in the last column, then a line that fills a fresh one",
       kEntry + "x\n" + kPrefix + ends_last + " " + six6 + " zz\n",
       kEntry + "x " + ends_last + " \n" + kIndent + six6 + " \n" + kIndent +
           "zz \n"},
      {"a first word, then a text one byte longer than a fresh line",
       kEntry + "x\n" + kPrefix + "ab " + over_fresh + "\n",
       kEntry + "x ab \n" + kIndent + word(fresh - 4, 'r') + " \n" + kIndent +
           word(4, 's') + " \n"},
      // (The entry line ends in column 73: the 10-letter word breaks the
      // line, and the 40-letter word after it does not fit on the new one,
      // whatever pieces the two come in.)
      {"a word too long for the rest of its line, then one too long for the "
       "rest of the next",
       entry_to(kLast - 5) + "\n" + kPrefix + word(10, 'a') + " " +
           word(fresh - 5, 'b') + "\n",
       entry_to(kLast - 5) + " \n" + kIndent + word(10, 'a') + " \n" +
           kIndent + word(fresh - 5, 'b') + " \n"},
      {"runs of spaces, then a word ending in the last column",
       kEntry + "x\n" + kPrefix + "a  b\n" + kPrefix +
           word(room_after(kEntry + "x a b ")) + "\n",
       kEntry + "x a b " + word(room_after(kEntry + "x a b ")) + " \n"},
      {"runs of spaces, then a word one byte too long",
       kEntry + "x\n" + kPrefix + "a  b\n" + kPrefix + "cc   " +
           word(room_after(kEntry + "x a b cc ") + 1) + "\n",
       kEntry + "x a b cc \n" + kIndent +
           word(room_after(kEntry + "x a b cc ") + 1) + " \n"},
      // (The entry line ends in column 69: "ef" ends in the last column.)
      {"runs of spaces, and a break inside the run after them",
       entry_to(kLast - 9) + "\n" + kPrefix + "ab  cd ef gh\n",
       entry_to(kLast - 9) + " ab cd ef \n" + kIndent + "gh \n"},
      {"runs of spaces, and then a word too long for a fresh line",
       kEntry + "T\n" + kPrefix + "ab  cd " + too_long + "\n",
       kEntry + "T ab cd \n" + kIndent + too_long + " \n"},
      {"a line of 600 words wraps line after line",
       kEntry + "T\n" + kPrefix + words600 + "\n",
       kEntry + "T " + wrapped600 + " \n"},
      {"an entry of one line without a line end", kEntry + "T",
       kEntry + "T \n"},
      {"a last continuation line without a line end",
       kEntry + "T\n" + kPrefix + "ab  cd", kEntry + "T ab cd \n"},
      {"lone carriage returns inside words and heads",
       "FILE.ZIP   \r       512  03-14-92  T\r\n" + kPrefix + "a\rb c\r\r\n",
       kEntry + "T ab c \n"},
      {"runs of 17 and 40 spaces between words become one",
       kEntry + "T\n" + kPrefix + "ab" + std::string(17, ' ') + "cd" +
           std::string(40, ' ') + "ef\n",
       kEntry + "T ab cd ef \n"},
      {"a run of 20 spaces, then a word ending in the last column",
       kEntry + "x\n" + kPrefix + "a" + std::string(20, ' ') + after_a + "\n",
       kEntry + "x a " + after_a + " \n"},
      {"a run of 20 spaces, then a word one byte too long",
       kEntry + "x\n" + kPrefix + "a" + std::string(20, ' ') + after_a_more +
           "\n",
       kEntry + "x a \n" + kIndent + after_a_more + " \n"},
      {"a bar followed by a run of spaces leaves two spaces",
       kEntry + "T\n" + kPrefix + "a |  b |" + std::string(20, ' ') + "c\n",
       kEntry + "T a  b  c \n"},
      // After "T ", a word and its space ending in the last column, the '|'
      // leaves the column one past it, where an empty word still fits; one
      // byte more and it breaks the line.
      {"the space after a bar one column past the last stays on the line",
       kEntry + "T\n" + kPrefix + word(room_after(kEntry + "T ") - 1) +
           " | b\n",
       kEntry + "T " + word(room_after(kEntry + "T ") - 1) + "  \n" +
           kIndent + "b \n"},
      {"the space after a bar two columns past the last breaks the line",
       kEntry + "T\n" + kPrefix + word(room_after(kEntry + "T ")) + " | b\n",
       kEntry + "T " + word(room_after(kEntry + "T ")) + " \n" + kIndent +
           " b \n"},
      // (With the mark in column 2 and the text from column 3, the empty word
      // breaks the line, and the word after it ends in the last column: the
      // longest a word can be when it waits for more of its line, and the
      // listing goes on after it.)
      {"a word filling the line after a bar, with the narrowest indentation",
       kEntry + "T\n" + kPrefix + word(room_after(kEntry + "T ")) + " | " +
           word(fresh_room(3) - 1) + "\n" + kEntry + "U\n",
       kEntry + "T " + word(room_after(kEntry + "T ")) + " \n" + indent(2, 3) +
           " " + word(fresh_room(3) - 1) + " \n" + kEntry + "U \n",
       2, 3},
      {"Ctrl-Z inside a header line ends the listing there",
       "Top\nHe\x1a" "d more\n" + kEntry + "T\n", "Top\nHe"},
      {"a last line without a line end, ending in a word too long for a "
       "fresh line",
       kEntry + "T\n" + kPrefix + "ab " + too_long,
       kEntry + "T ab \n" + kIndent + too_long + " \n"},
      {"a last line without a line end, ending in a space",
       kEntry + "T\n" + kPrefix + "ab ", kEntry + "T ab  \n"},
      // (A line shorter than an entry line's head that starts like a file
      // name, with no line end, comes whole with the end of the text; its
      // word ends in the last column, and the space after it stays there.)
      {"a short last line starting like a file name, ending in a space",
       entry_to(kLast - 3) + "\nAB ", entry_to(kLast - 3) + " AB  \n"},
      // Lines that start in column 70 or 71 with a first word too long to
      // stay there, and too long as a whole for a fresh line: they break
      // before their first word and again before their last.
      {"a 46-byte line from column 70 that fits no fresh line",
       entry_to(kLast - 10) + "\n" + kPrefix + ten4 + " ee\n",
       entry_to(kLast - 10) + " \n" + kIndent + ten4 + " \n" + kIndent +
           "ee \n"},
      {"a 63-byte line from column 71 that fits no fresh line from column 17",
       entry_to(kLast - 9) + "\n" + kPrefix + ten5 + " ffffffff\n",
       entry_to(kLast - 9) + " \n" + indent15 + ten5 + " \n" + indent15 +
           "ffffffff \n",
       15, 17},
  };
  for (const ConvertCase& c : cases) {
    const std::string expected = to_dos_line_ends(c.output);
    // The model is held to the rows, and the program to both.
    EXPECT_EQ(model::convert(kRules, c.input, c.mark_pos, c.text_pos),
              expected)
        << "the model: " << c.name;
    expect_conversion(c.input, c.mark_pos, c.text_pos, expected, c.name);
  }
}

TEST(ConversionTest, LargeEntryConvertsWhole) {
  std::string input = kEntry + "Start\n";
  std::string expected_text = kEntry + "Start ";
  for (int i = 0; i < 5000; ++i) {
    const std::string word = "word" + std::to_string(i);
    input += kPrefix + word + "\n";
    expected_text += word + " ";
  }
  const std::string output = convert(input, 32, 34);
  // Every physical line is filled no further than the column after the
  // last and carries the indentation after the first; without the
  // indentation, the text is the whole entry.
  std::string text;
  for (std::size_t start = 0; start < output.size();) {
    const std::size_t end = output.find("\r\n", start);
    ASSERT_NE(end, std::string::npos);
    std::string line = output.substr(start, end - start);
    EXPECT_LE(line.size(), kLast + 1);
    if (start > 0) {
      ASSERT_EQ(line.compare(0, kIndent.size(), kIndent), 0) << line;
      line.erase(0, kIndent.size());
    }
    text += line;
    start = end + 2;
  }
  EXPECT_EQ(text, expected_text);
  EXPECT_EQ(output, model::convert(kRules, input, 32, 34));
}

TEST(ConvertListingTest, ReadErrorKeepsWhatWasConverted) {
  // The output ends inside the entry being read: its entry line is written,
  // the word whose end was never read is not.
  const std::string listing = "Head\n" + kEntry + "T\n" + kPrefix + "more\n";
  MemorySource source(listing, 4, listing.size() - 2);
  MemorySink sink;
  MemoryBuffers buffers;
  const MemoryOutcome outcome = convert_in_memory(source, sink, buffers, 32, 34);
  EXPECT_EQ(outcome.result, ConvertResult::kReadError);
  EXPECT_TRUE(outcome.closed);
  EXPECT_EQ(outcome.output, "Head\r\n" + kEntry + "T ");
}

// A listing cut off by a read failure at any byte, read in blocks of any
// size, is reported as such, and what was written is the start of the full
// conversion.  A failure right at the end of the data counts too: the
// program cannot tell that nothing more was to come.
TEST(ConvertListingTest, ReadFailureAtAnyOffsetIsReported) {
  const std::string listing = "Head\r\n" + kEntry + "T\r\n" + kPrefix +
                              "more words\r\n" + kEntry + "U\r\nlast";
  const std::string full = convert(listing, 32, 34);
  for (const std::size_t block : {std::size_t{1}, std::size_t{5},
                                  MemorySource::kNever}) {
    for (std::size_t fail_after = 0; fail_after <= listing.size();
         ++fail_after) {
      MemorySource source(listing, block, fail_after);
      MemorySink sink;
      MemoryBuffers buffers(smallest_read_buffer());
      const MemoryOutcome outcome =
          convert_in_memory(source, sink, buffers, 32, 34);
      EXPECT_EQ(outcome.result, ConvertResult::kReadError)
          << "failure after " << fail_after << ", blocks of " << block;
      EXPECT_TRUE(outcome.closed);
      EXPECT_EQ(full.compare(0, outcome.output.size(), outcome.output), 0)
          << "failure after " << fail_after << ", blocks of " << block;
    }
  }
}

// An output with room for less than the whole conversion, however little
// less, never ends in success.
TEST(ConvertListingTest, ShortWriteAtAnyOffsetIsReported) {
  const std::string listing =
      "Head\r\n" + kEntry + "T\r\n" + kPrefix + "more words\r\n";
  const std::string full = convert(listing, 32, 34);
  for (std::size_t room = 0; room <= full.size(); ++room) {
    MemorySource source(listing);
    MemorySink sink(room);
    MemoryBuffers buffers(smallest_read_buffer(), TextWriter::kMinBuffer);
    const MemoryOutcome outcome =
        convert_in_memory(source, sink, buffers, 32, 34);
    EXPECT_EQ(outcome.result == ConvertResult::kDone && outcome.closed,
              room == full.size())
        << "room " << room;
  }
}

// A reader or settings that the conversion's bounds do not hold for end
// it before anything is read or written, as kBroken, in every build.
TEST(ConvertListingTest, BoundsThatDoNotHoldEndItAsBroken) {
  const std::string listing = kEntry + "T\n" + kPrefix + "a b\n";
  struct Case {
    const char* name;
    Settings settings;
    std::size_t buffer;
    std::size_t padding;
  };
  const std::size_t min = TextReader::kMinBuffer;
  const Case cases[] = {
      {"the mark in column 1", Settings{1, 34}, min, kReadPadding},
      {"the mark on the text's column", Settings{34, 34}, min, kReadPadding},
      {"the text past the last column", Settings{32, 34, 33}, min,
       kReadPadding},
      {"a last column past the most the layout holds",
       Settings{32, 34, Settings::kMostLastColumn + 1}, min, kReadPadding},
      {"a reader's buffer too small", Settings{32, 34}, min - 1, kReadPadding},
      {"a reader's padding too small", Settings{32, 34}, min,
       kReadPadding - 1},
  };
  for (const Case& c : cases) {
    MemorySource source(listing);
    MemorySink sink;
    MemoryBuffers buffers(c.buffer);
    TextReader reader(source, buffers.read_data(), c.buffer, c.padding);
    TextWriter writer(sink, buffers.write.data(), buffers.write.size());
    EXPECT_EQ(convert_listing(reader, writer, c.settings),
              ConvertResult::kBroken)
        << c.name;
    EXPECT_TRUE(writer.close());
    EXPECT_EQ(sink.data(), "") << c.name;
  }
  // The same with bounds that hold, the widest the layout takes among
  // them, converts.
  MemorySource source(listing);
  MemorySink sink;
  MemoryBuffers buffers(TextReader::kMinBuffer);
  TextReader reader(source, buffers.read_data(), buffers.read_size(),
                    kReadPadding);
  TextWriter writer(sink, buffers.write.data(), buffers.write.size());
  EXPECT_EQ(convert_listing(reader, writer,
                            Settings{32, 34, Settings::kMostLastColumn}),
            ConvertResult::kDone);
}

TEST(ConvertListingTest, WriteErrorStopsTheConversion) {
  std::string listing;
  for (int i = 0; i < 20000; ++i) {
    listing += kEntry + "Text\n";
  }
  MemorySource source(listing);
  MemorySink sink(1000);
  MemoryBuffers buffers;
  const MemoryOutcome outcome = convert_in_memory(source, sink, buffers, 32, 34);
  EXPECT_EQ(outcome.result, ConvertResult::kWriteError);
  EXPECT_FALSE(outcome.closed);
}

TEST(TokenizerTest, PiecesInBuffersOfTheirOwnGiveTheSameOutput) {
  // The tokenizer given a listing in two pieces cut at each byte in turn,
  // each in a buffer of its own after a byte that is not a space (the
  // reader's buffer has spaces before it): whatever it looked at before a
  // piece would show.  Entry lines whose trailing spaces end the first
  // piece, or whose last kept byte does, and lines of each kind.
  const std::vector<std::string> listings = {
      kEntry + "Text   \n" + kEntry + "T\n",
      kEntry + "Text \n" + kPrefix + "a  b \n",
      "Header  \n" + kEntry + "   \n\n" + kEntry + "x",
  };
  for (const std::string& listing : listings) {
    const std::string expected = convert(listing, 32, 34);
    for (std::size_t cut = 0; cut <= listing.size(); ++cut) {
      MemorySink sink;
      std::vector<char> out(4096);
      TextWriter writer(sink, out.data(), out.size());
      Layout layout(Settings{32, 34}, writer);
      Tokenizer tokenizer(layout);
      for (const std::string& piece :
           {listing.substr(0, cut), listing.substr(cut)}) {
        std::vector<char> buf(1 + piece.size() + Tokenizer::kPadding, 'x');
        piece.copy(buf.data() + 1, piece.size());
        if (!piece.empty()) tokenizer.convert(buf.data() + 1, piece.size());
      }
      tokenizer.finish();
      ASSERT_TRUE(writer.close());
      EXPECT_EQ(sink.data(), expected) << "cut at " << cut << " of\n"
                                       << listing;
    }
  }
}

}  // namespace
}  // namespace dirweave
