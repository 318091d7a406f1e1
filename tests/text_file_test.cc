#include "run/text_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/memory_file.h"

namespace dirweave {
namespace {

using namespace std::string_literals;

// Reads every line of `data`, handed out `block` bytes at a time.
std::vector<std::string> read_all(const std::string& data, std::size_t block) {
  MemorySource source(data, block);
  TextReader reader(source);
  std::vector<std::string> lines;
  std::string_view line;
  while (reader.read_line(line)) {
    lines.emplace_back(line);
  }
  EXPECT_FALSE(reader.failed());
  EXPECT_FALSE(reader.read_line(line)) << "end of data must stay the end";
  return lines;
}

struct ReadCase {
  const char* name;
  std::string data;
  std::vector<std::string> lines;
};

TEST(TextReaderTest, DeliversLinesWithDosConventionsRemoved) {
  const std::string long_line(200000, 'x');
  const std::vector<ReadCase> cases = {
      {"empty input", "", {}},
      {"CR LF and LF alike", "AB\r\nCD\nEF\r\n", {"AB\n", "CD\n", "EF\n"}},
      {"CR anywhere disappears", "A\rB\r\r\nC\r", {"AB\n", "C"}},
      {"lone CRs only", "\r\r\r", {}},
      {"no final line feed", "AB\nCD", {"AB\n", "CD"}},
      {"blank lines", "\n\r\n\n", {"\n", "\n", "\n"}},
      {"Ctrl-Z ends the data", "AB\r\nC\x1a" "D\r\nEF\r\n", {"AB\n", "C"}},
      {"Ctrl-Z after a line end", "AB\r\n\x1a\r\nCD\r\n", {"AB\n"}},
      {"Ctrl-Z first", "\x1a" "AB\n", {}},
      {"NUL is an ordinary byte", "A\0B\r\nC\n"s, {"A\0B\n"s, "C\n"}},
      {"high and control bytes kept", "\xb0\xdb\x1c\x0e\t\f\n",
       {"\xb0\xdb\x1c\x0e\t\f\n"}},
      {"a line of 511 characters is one line",
       std::string(511, 'a') + "\r\n", {std::string(511, 'a') + "\n"}},
      {"a very long line arrives whole", "A\n" + long_line + "\r\nB",
       {"A\n", long_line + "\n", "B"}},
  };
  for (const ReadCase& c : cases) {
    for (const std::size_t block : {std::size_t{1}, std::size_t{7},
                                    MemorySource::kNever}) {
      EXPECT_EQ(read_all(c.data, block), c.lines)
          << c.name << ", blocks of " << block;
    }
  }
}

TEST(TextReaderTest, ReadErrorIsNotEndOfData) {
  // Two whole lines arrive, then the read fails in the middle of the third.
  MemorySource source("AB\nCD\nEF\n", 2, 7);
  TextReader reader(source);
  std::string_view line;
  ASSERT_TRUE(reader.read_line(line));
  EXPECT_EQ(line, "AB\n");
  ASSERT_TRUE(reader.read_line(line));
  EXPECT_EQ(line, "CD\n");
  EXPECT_FALSE(reader.read_line(line)) << "the partly read line is dropped";
  EXPECT_TRUE(reader.failed());
  EXPECT_FALSE(reader.read_line(line));
}

TEST(TextWriterTest, WritesDosLineEndsAndKeepsEveryOtherByte) {
  MemorySink sink;
  TextWriter writer(sink);
  writer.write_text("AB\n");
  writer.write_text("\n");
  writer.write_text("C\0\xff\x1a"s);
  writer.write_text("D\nE");
  const std::string big(300000, 'z');
  writer.write_text(big + "\n");
  ASSERT_TRUE(writer.close());
  EXPECT_EQ(sink.data(), "AB\r\n\r\nC\0\xff\x1a" "D\r\nE"s + big + "\r\n");
}

TEST(TextWriterTest, FailedWriteIsRememberedAndReported) {
  MemorySink sink(1000);
  TextWriter writer(sink);
  const std::string line(99, 'x');
  for (int i = 0; i < 5000; ++i) {
    writer.write_text(line + "\n");
  }
  EXPECT_TRUE(writer.failed());
  EXPECT_FALSE(writer.close());
  EXPECT_LE(sink.data().size(), 1000u);
}

TEST(TextWriterTest, FailedCloseIsReported) {
  MemorySink sink(static_cast<std::size_t>(-1), true);
  TextWriter writer(sink);
  writer.write_text("AB\n");
  EXPECT_FALSE(writer.failed()) << "the bytes are still buffered";
  EXPECT_FALSE(writer.close());
}

}  // namespace
}  // namespace dirweave
