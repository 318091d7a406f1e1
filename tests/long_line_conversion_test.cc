#include "convert/tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/doubles/memory_file.h"
#include "run/run.h"

namespace dirweave {
namespace {

using namespace std::string_literals;

// The first 33 columns of an entry line: name, size ending in column 21,
// date with its dashes in columns 26 and 29; the description starts in 34.
const std::string kEntry = "FILE.ZIP          512  03-14-92  ";
// A PCBoard continuation prefix, which is also the indentation of a broken
// line with the '|' in column 32 and the text from column 34.
const std::string kCont = std::string(31, ' ') + "| ";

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
  for (const std::size_t buffer : {smallest_read_buffer(mark_pos, text_pos),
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
  }
}

struct ConvertCase {
  const char* name;
  std::string input;
  std::string output;  // with LF line ends; CR LF is added for the check
  int mark_pos = 32;
  int text_pos = 34;
};

TEST(LongLineConversionTest, ReWrapsEntriesIntoLongLines) {
  const std::string w41(41, 'w');
  const std::string w42(42, 'w');
  const std::string w43(43, 'w');
  const std::string w44(44, 'w');
  const std::string w50(50, 'L');
  const std::string w61(61, 'v');
  const std::string dashes(40, '-');
  const std::string huge(600, 'h');
  // Six words of six letters and a seventh of three: 45 bytes, which end
  // in column 78 when they start in column 34.
  const std::string six6 = "cdefgh ijklmn opqrst uvwxyz abcdef ghijkl mno";
  // Words of ten letters: four (43 bytes) and five (54 bytes), and the
  // start of a broken line with the '|' in column 15 and text from 17.
  const std::string ten4 = "aaaaaaaaaa bbbbbbbbbb cccccccccc dddddddddd";
  const std::string ten5 = ten4 + " eeeeeeeeee";
  const std::string bar15 = std::string(14, ' ') + "| ";
  // 600 words of four letters: the first fills the line after "T ", then
  // nine to a line, from column 34 to 77 with a space in 78.
  std::string words600;
  std::string wrapped600;
  for (int i = 0; i < 600; ++i) {
    const std::string word = "w" + std::to_string(100 + i % 900);
    words600 += (i > 0 ? " " : "") + word;
    if (i < 8) {
      wrapped600 += (i > 0 ? " " : "") + word;
    } else {
      wrapped600 += ((i - 8) % 9 == 0 ? " \n" + kCont : " ") + word;
    }
  }
  const std::vector<ConvertCase> cases = {
      {"the example listing",
       "DOSUTIL.ZIP       512  03-14-92  Handy DOS utilities for the busy\r\n" +
           kCont + "sysop: file finder, disk cleaner and a\r\n" + kCont +
           "tiny editor.\r\nGAME1.ARJ         230  11-02-92  Space game\r\n",
       "DOSUTIL.ZIP       512  03-14-92  Handy DOS utilities for the busy "
       "sysop: file \n" +
           kCont + "finder, disk cleaner and a tiny editor. \n" +
           "GAME1.ARJ         230  11-02-92  Space game \n"},
      {"the example listing with other columns",
       "DOSUTIL.ZIP       512  03-14-92  Handy DOS utilities for the busy\n" +
           kCont + "sysop: file finder, disk cleaner and a\n" + kCont +
           "tiny editor.\n",
       "DOSUTIL.ZIP       512  03-14-92  Handy DOS utilities for the busy "
       "sysop: file \n    |    finder, disk cleaner and a tiny editor. \n",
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
       kEntry + "Text  \n" + kCont + dashes + " \n"},
      {"a word ending in column 78 stays", kEntry + "x\n" + kCont + w43 + "\n",
       kEntry + "x " + w43 + " \n"},
      {"one character more moves it", kEntry + "x\n" + kCont + w44 + "\n",
       kEntry + "x \n" + kCont + w44 + " \n"},
      {"narrowest indentation", kEntry + w44 + "\n" + kCont + "ab\n",
       kEntry + w44 + " \n |ab \n", 2, 3},
      {"no space between mark and text", kEntry + w44 + "\n" + kCont + "ab\n",
       kEntry + w44 + " \n" + std::string(32, ' ') + "|ab \n", 33, 34},
      {"prefixes of other lengths",
       kEntry + "T\n" + std::string(19, ' ') + "| ab\n" +
           std::string(55, ' ') + "| cd\n" + std::string(100, ' ') + "ef\n",
       kEntry + "T ab cd ef \n"},
      {"runs of spaces become one, trailing spaces leave two",
       kEntry + "T\n" + kCont + "a   b   \n", kEntry + "T a b  \n"},
      {"a bar between spaces leaves two spaces",
       kEntry + "T\n" + kCont + "a | b\n", kEntry + "T a  b \n"},
      {"the same after 40 bytes of text",
       kEntry + "T\n" + kCont + std::string(40, 'w') + " | b\n",
       kEntry + "T " + std::string(40, 'w') + "  b \n"},
      {"a bar inside a word stays", kEntry + "T\n" + kCont + "x|y ||z\n",
       kEntry + "T x|y z \n"},
      {"a line of spaces and bars adds one space",
       kEntry + "T\n   |  | \n|\n", kEntry + "T   \n"},
      {"an entry line longer than 79 columns is never wrapped",
       kEntry + w50 + "\n" + kCont + "ab\n",
       kEntry + w50 + " \n" + kCont + "ab \n"},
      {"an empty line past column 79 adds a space and no break",
       kEntry + w50 + "\n\n", kEntry + w50 + "  \n"},
      {"a word too long for a fresh line runs past column 79",
       kEntry + "T\n" + kCont + w50 + " " + w50 + " | next\n",
       kEntry + "T \n" + kCont + w50 + " \n" + kCont + w50 + " \n" + kCont +
           " next \n"},
      // A word written whole on its line, whatever pieces it comes in,
      // keeps its '|' and ends there; the next line's word breaks again.
      {"a word too long for a fresh line, with a bar in it, ends its line",
       kEntry + "T\n" + kCont + std::string(45, 'a') + "|bb\n" + kCont +
           "next\n",
       kEntry + "T \n" + kCont + std::string(45, 'a') + "|bb \n" + kCont +
           "next \n"},
      {"tab, NUL and high bytes are word characters",
       kEntry + "T\n" + kCont + "a\tb c\0d \xb0\xdb\n"s,
       kEntry + "T a\tb c\0d \xb0\xdb \n"s},
      {"a long continuation line is not split",
       kEntry + "T\n" + kCont + "ab " + huge + " cd\n",
       kEntry + "T ab \n" + kCont + huge + " \n" + kCont + "cd \n"},
      {"a 64-byte text whose last word is too long for a fresh line",
       kEntry + "T\n" + kCont + "ab " + w61 + "\n",
       kEntry + "T ab \n" + kCont + w61 + " \n"},
      {"the same with no space between mark and text",
       kEntry + "T\n" + kCont + "ab " + w61 + "\n",
       kEntry + "T ab \n" + std::string(32, ' ') + "|" + w61 + " \n", 33, 34},
      {"a 65-byte text wraps the same way",
       kEntry + "T\n" + kCont + "abc " + w61 + "\n",
       kEntry + "T abc \n" + kCont + w61 + " \n"},
      {"Ctrl-Z ends the listing", kEntry + "T\n\x1a" + kEntry + "U\n",
       kEntry + "T \n"},
      {"an entry line ending in many spaces",
       kEntry + "Text" + std::string(100, ' ') + "\r\n" + kEntry + "U" +
           std::string(17, ' '),
       kEntry + "Text \n" + kEntry + "U \n"},
      {"spaces inside an entry line stay",
       kEntry + "a" + std::string(40, ' ') + "b  \n", kEntry + "a" +
           std::string(40, ' ') + "b \n"},
      {"a 48-byte text that breaks after a short first word",
       kEntry + std::string(40, 'e') + "\n" + kCont + "ab " + six6 + "\n",
       kEntry + std::string(40, 'e') + " ab \n" + kCont + six6 + " \n"},
      {"a word ending in column 78 and a space before the line end",
       kEntry + "x\n" + kCont + w43 + " \n", kEntry + "x " + w43 + "  \n"},
      {"a 57-byte text that breaks after its first word and again",
       kEntry + std::string(36, 'e') + "\n" + kCont + "abcd " + w50 + " z\n",
       kEntry + std::string(36, 'e') + " abcd \n" + kCont + w50 + " \n" +
           kCont + "z \n"},
      {"runs of spaces, then a word ending in column 78",
       kEntry + "x\n" + kCont + "a  b\n" + kCont + std::string(39, 'w') + "\n",
       kEntry + "x a b " + std::string(39, 'w') + " \n"},
      {"runs of spaces, then a word one byte too long",
       kEntry + "x\n" + kCont + "a  b\n" + kCont + "cc   " +
           std::string(37, 'w') + "\n",
       kEntry + "x a b cc \n" + kCont + std::string(37, 'w') + " \n"},
      {"runs of spaces, and a break inside the run after them",
       kEntry + std::string(36, 'e') + "\n" + kCont + "ab  cd ef gh\n",
       kEntry + std::string(36, 'e') + " ab cd ef \n" + kCont + "gh \n"},
      {"runs of spaces, and then a word too long for a fresh line",
       kEntry + "T\n" + kCont + "ab  cd " + w50 + "\n",
       kEntry + "T ab cd \n" + kCont + w50 + " \n"},
      {"a line of 600 words wraps line after line",
       kEntry + "T\n" + kCont + words600 + "\n",
       kEntry + "T " + wrapped600 + " \n"},
      {"an entry of one line without a line end", kEntry + "T",
       kEntry + "T \n"},
      {"a last continuation line without a line end",
       kEntry + "T\n" + kCont + "ab  cd", kEntry + "T ab cd \n"},
      {"lone carriage returns inside words and heads",
       "FILE.ZIP   \r       512  03-14-92  T\r\n" + kCont + "a\rb c\r\r\n",
       kEntry + "T ab c \n"},
      {"runs of 17 and 40 spaces between words become one",
       kEntry + "T\n" + kCont + "ab" + std::string(17, ' ') + "cd" +
           std::string(40, ' ') + "ef\n",
       kEntry + "T ab cd ef \n"},
      {"a run of 20 spaces, then a word ending in column 78",
       kEntry + "x\n" + kCont + "a" + std::string(20, ' ') + w41 + "\n",
       kEntry + "x a " + w41 + " \n"},
      {"a run of 20 spaces, then a word one byte too long",
       kEntry + "x\n" + kCont + "a" + std::string(20, ' ') + w42 + "\n",
       kEntry + "x a \n" + kCont + w42 + " \n"},
      {"a bar followed by a run of spaces leaves two spaces",
       kEntry + "T\n" + kCont + "a |  b |" + std::string(20, ' ') + "c\n",
       kEntry + "T a  b  c \n"},
      // After "T " + w42 + " " the '|' leaves the column at 79, where an
      // empty word still fits; one byte more and it breaks the line.
      {"the space after a bar in column 79 stays on the line",
       kEntry + "T\n" + kCont + w42 + " | b\n",
       kEntry + "T " + w42 + "  \n" + kCont + "b \n"},
      {"the space after a bar in column 80 breaks the line",
       kEntry + "T\n" + kCont + w43 + " | b\n",
       kEntry + "T " + w43 + " \n" + kCont + " b \n"},
      {"Ctrl-Z inside a header line ends the listing there",
       "Top\nHe\x1a" "d more\n" + kEntry + "T\n", "Top\nHe"},
      {"a last line without a line end, ending in a word too long for a "
       "fresh line",
       kEntry + "T\n" + kCont + "ab " + w50, kEntry + "T ab \n" + kCont +
           w50 + " \n"},
      {"a last line without a line end, ending in a space",
       kEntry + "T\n" + kCont + "ab ", kEntry + "T ab  \n"},
      // Lines that start in column 70 or 71 with a first word too long to
      // stay there, and too long as a whole for a fresh line: they break
      // before their first word and again before their last.
      {"a 46-byte line from column 70 that fits no fresh line",
       kEntry + std::string(35, 'e') + "\n" + kCont + ten4 + " ee\n",
       kEntry + std::string(35, 'e') + " \n" + kCont + ten4 + " \n" + kCont +
           "ee \n"},
      {"a 63-byte line from column 71 that fits no fresh line from column 17",
       kEntry + std::string(36, 'e') + "\n" + kCont + ten5 + " ffffffff\n",
       kEntry + std::string(36, 'e') + " \n" + bar15 + ten5 + " \n" + bar15 +
           "ffffffff \n",
       15, 17},
  };
  for (const ConvertCase& c : cases) {
    expect_conversion(c.input, c.mark_pos, c.text_pos,
                      to_dos_line_ends(c.output), c.name);
  }
}

TEST(LongLineConversionTest, LargeEntryConvertsWhole) {
  std::string input = kEntry + "Start\n";
  std::string expected_text = kEntry + "Start ";
  for (int i = 0; i < 5000; ++i) {
    const std::string word = "word" + std::to_string(i);
    input += kCont + word + "\n";
    expected_text += word + " ";
  }
  const std::string output = convert(input, 32, 34);
  // Every physical line stays within column 79 and carries the '|' prefix
  // after the first; without the prefixes, the text is the whole entry.
  std::string text;
  for (std::size_t start = 0; start < output.size();) {
    const std::size_t end = output.find("\r\n", start);
    ASSERT_NE(end, std::string::npos);
    std::string line = output.substr(start, end - start);
    EXPECT_LE(line.size(), 79u);
    if (start > 0) {
      ASSERT_EQ(line.compare(0, kCont.size(), kCont), 0) << line;
      line.erase(0, kCont.size());
    }
    text += line;
    start = end + 2;
  }
  EXPECT_EQ(text, expected_text);
}

TEST(ConvertListingTest, ReadErrorKeepsWhatWasConverted) {
  // The output ends inside the entry being read: its entry line is written,
  // the word whose end was never read is not.
  const std::string listing = "Head\n" + kEntry + "T\n" + kCont + "more\n";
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
  const std::string listing = "Head\r\n" + kEntry + "T\r\n" + kCont +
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
      "Head\r\n" + kEntry + "T\r\n" + kCont + "more words\r\n";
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

}  // namespace
}  // namespace dirweave
