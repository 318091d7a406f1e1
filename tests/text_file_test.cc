#include "io/text_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/doubles/memory_file.h"
#include "tests/model/model.h"

namespace dirweave {
namespace {

using namespace std::string_literals;

// The ways the bytes of a file may reach the reader: how many a read hands
// out, how many the first read hands out, and the reader's buffer.
struct Way {
  std::size_t block;
  std::size_t first;
  std::size_t buffer;
};

std::string describe(const Way& way) {
  return "blocks of " + std::to_string(way.block) + ", first read " +
         std::to_string(way.first) + ", buffer " + std::to_string(way.buffer);
}

// Every way worth trying for `data`: reads of a few sizes into buffers of
// a few sizes, and a first read that ends at each byte (so that every byte
// is once the last of a read: inside a word, between CR and LF, right
// after a Ctrl-Z).
std::vector<Way> ways_for(const std::string& data) {
  std::vector<Way> ways;
  for (const std::size_t buffer : {TextReader::kMinBuffer, std::size_t{100},
                                   std::size_t{4096}}) {
    for (const std::size_t block :
         {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7},
          std::size_t{29}, MemorySource::kNever}) {
      ways.push_back({block, MemorySource::kNever, buffer});
    }
  }
  for (std::size_t first = 1; first < data.size(); ++first) {
    ways.push_back({MemorySource::kNever, first, 4096});
    ways.push_back({MemorySource::kNever, first, TextReader::kMinBuffer});
  }
  return ways;
}

// Reads all of `data` the given way and returns the text, the pieces
// joined; checks that no piece is empty, and that each read asks the
// source for the whole buffer (so that a read of nothing is the end of the
// data, never a full buffer).
std::string read_all(const std::string& data, const Way& way) {
  MemorySource source(data, way.block, MemorySource::kNever, way.first);
  MemoryBuffers buffers(way.buffer);
  TextReader reader(source, buffers.read_data(), buffers.read_size(),
                    kReadPadding);
  std::string text;
  const char* piece = nullptr;
  std::size_t size = 0;
  while (reader.read(piece, size)) {
    EXPECT_GT(size, 0u);
    text.append(piece, size);
  }
  for (const std::size_t asked : source.asked()) {
    EXPECT_EQ(asked, buffers.read_size()) << describe(way);
  }
  EXPECT_FALSE(reader.failed());
  EXPECT_FALSE(reader.read(piece, size)) << "the end must stay the end";
  return text;
}

TEST(TextReaderTest, DeliversTheTextWithDosConventionsRemoved) {
  const std::string long_line(3000, 'x');
  const std::string head = "FILE.ZIP          512  03-14-92";
  const struct {
    const char* name;
    std::string data;
    std::string text;
  } cases[] = {
      {"empty input", "", ""},
      {"CR LF and LF alike", "AB\r\nCD\nEF\r\n", "AB\nCD\nEF\n"},
      {"CR anywhere disappears", "A\rB\r\r\nC\r", "AB\nC"},
      {"lone CRs only", "\r\r\r", ""},
      {"no final line feed", "AB\nCD", "AB\nCD"},
      {"blank lines", "\n\r\n\n", "\n\n\n"},
      {"Ctrl-Z ends the data", "AB\r\nC\x1a" "D\r\nEF\r\n", "AB\nC"},
      {"Ctrl-Z after a line end", "AB\r\n\x1a\r\nCD\r\n", "AB\n"},
      {"Ctrl-Z first", "\x1a" "AB\n", ""},
      {"Ctrl-Z last", "AB\r\n\x1a", "AB\n"},
      {"CR right before Ctrl-Z", "AB\r\x1a" "CD\r\n", "AB"},
      {"CR runs around Ctrl-Z", "A\r\r\r\x1a\r\r" "B", "A"},
      // With a buffer of kMinBuffer (64) bytes: CRs at the last byte of a
      // full buffer and at the first of the next, and a Ctrl-Z at the last
      // byte of a full buffer.
      {"CRs at the edges of full buffers",
       std::string(63, 'a') + "\r\r" + std::string(62, 'b') + "\r\n" +
           std::string(62, 'c') + "\r\r",
       std::string(63, 'a') + std::string(62, 'b') + "\n" +
           std::string(62, 'c')},
      {"Ctrl-Z at the last byte of a full buffer",
       std::string(62, 'a') + "\r\x1a" "\r\n" + std::string(70, 'b'),
       std::string(62, 'a')},
      {"NUL is an ordinary byte", "A\0B\r\nC\n"s, "A\0B\nC\n"s},
      {"high and control bytes kept", "\xb0\xdb\x1c\x0e\t\f\n",
       "\xb0\xdb\x1c\x0e\t\f\n"},
      {"a line of 511 characters is one line",
       std::string(511, 'a') + "\r\n", std::string(511, 'a') + "\n"},
      {"a long line", "A\n" + long_line + "\r\nB", "A\n" + long_line + "\nB"},
      {"carriage returns inside line heads",
       "\r" + head + "\r\n\rF\rILE\r.ZIP  \r\r  512\n" + head + "\r",
       head + "\nFILE.ZIP    512\n" + head},
      {"short lines", "A\nB\r\nC\rD\r\n\r\nE", "A\nB\nCD\n\nE"},
  };
  for (const auto& c : cases) {
    // The reference model reads the same text.
    EXPECT_EQ(model::readable_text(model::kRules, c.data), c.text)
        << "the model: " << c.name;
    for (const Way& way : ways_for(c.data)) {
      EXPECT_EQ(read_all(c.data, way), c.text)
          << c.name << ", " << describe(way);
    }
  }
}

TEST(TextReaderTest, LongTextsWithCarriageReturnsEverywhere) {
  // Texts long enough for the carriage returns removed to leave a wide gap:
  // lines of every length from 0 to 99, so that a block of bytes holds
  // none, one or many carriage returns at every place, lone ones and runs
  // of them too.  The letters change from byte to byte, so that a byte out
  // of place shows.
  std::string lines;
  for (int i = 0; i < 400; ++i) {
    for (int j = 0; j < i * 37 % 100; ++j) {
      lines += static_cast<char>('a' + (i + j) % 26);
    }
    lines += i % 7 == 0 ? "\r\r\n" : i % 11 == 0 ? "\rx\r" : "\r\n";
  }
  // The same with control bytes (those next to and between CR and Ctrl-Z
  // among them) in place of some letters.
  std::string controls = lines;
  const char kControls[] =
      "\x0c\x0e\x0f\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1b";
  for (std::size_t i = 0; i < controls.size(); i += 23) {
    if (controls[i] != '\r' && controls[i] != '\n') {
      controls[i] = kControls[i % (sizeof kControls - 1)];
    }
  }
  const std::string texts[] = {
      lines,
      controls,
      lines + "\x1a" + lines,
      lines.substr(0, 3900) + "\x1a" + lines,
      lines.substr(0, 4001) + "\x1a\r\n" + std::string(200, 'z'),
      lines.substr(0, 8000) + "\x1a",
      std::string(5000, '\r') + lines,
  };
  for (const std::string& data : texts) {
    for (const Way way : {Way{MemorySource::kNever, MemorySource::kNever, 4096},
                          Way{MemorySource::kNever, MemorySource::kNever, 100},
                          Way{1000, 777, 4096}, Way{64, 3, 4096}}) {
      EXPECT_EQ(read_all(data, way),
                model::readable_text(model::kRules, data))
          << describe(way);
    }
  }
}

TEST(TextReaderTest, ReadErrorIsNotEndOfData) {
  const std::string data = "AB\r\nCD\r\nFILE.ZIP          512  03-14-92\r\n";
  for (std::size_t fail_after = 0; fail_after <= data.size(); ++fail_after) {
    MemorySource source(data, 3, fail_after);
    MemoryBuffers buffers(TextReader::kMinBuffer);
    TextReader reader(source, buffers.read_data(), buffers.read_size(),
                      kReadPadding);
    std::string text;
    const char* piece = nullptr;
    std::size_t size = 0;
    while (reader.read(piece, size)) {
      text.append(piece, size);
    }
    EXPECT_TRUE(reader.failed()) << "failure after " << fail_after;
    EXPECT_FALSE(reader.read(piece, size));
    const std::string full = "AB\nCD\nFILE.ZIP          512  03-14-92\n";
    EXPECT_EQ(full.compare(0, text.size(), text), 0)
        << "what came before a failure is the start of the text";
  }
}

// A reader given a buffer or a padding smaller than it works with reads
// nothing, and says so.
TEST(TextReaderTest, TooSmallABufferOrPaddingReadsNothing) {
  struct Case {
    std::size_t size;
    std::size_t padding;
    bool usable;
  };
  const std::size_t min = TextReader::kMinBuffer;
  const std::size_t pad = TextReader::kMinPadding;
  for (const Case& c : {Case{min, pad, true}, Case{min - 1, pad, false},
                        Case{min, pad - 1, false}}) {
    MemorySource source("AB\r\nCD\r\n");
    MemoryBuffers buffers;
    TextReader reader(source, buffers.read_data(), c.size, c.padding);
    const char* piece = nullptr;
    std::size_t size = 0;
    EXPECT_EQ(reader.usable(), c.usable) << c.size << " " << c.padding;
    EXPECT_EQ(reader.read(piece, size), c.usable) << c.size << " " << c.padding;
    EXPECT_EQ(source.asked().empty(), !c.usable);
  }
}

// The reader stays inside its buffer and the padding the conversion asks
// for, even with a block that fills the buffer, and with carriage returns
// to remove in every place of it.
TEST(TextReaderTest, WritesNothingPastItsPadding) {
  const std::size_t size = TextReader::kMinBuffer;
  const std::size_t padding = kReadPadding;
  for (const std::string& data :
       {std::string(3 * size, 'x'), std::string(3 * size, '\r'),
        std::string(size - 1, 'x') + "\r" + std::string(2 * size, 'x')}) {
    std::vector<char> buf(size + padding + 1, '#');
    MemorySource source(data);
    TextReader reader(source, buf.data(), size, padding);
    const char* piece = nullptr;
    std::size_t got = 0;
    while (reader.read(piece, got)) {
      EXPECT_EQ(buf.back(), '#');
    }
    EXPECT_EQ(buf.back(), '#');
  }
}

TEST(TextWriterTest, WritesDosLineEndsAndKeepsEveryOtherByte) {
  for (const std::size_t buffer :
       {TextWriter::kMinBuffer, TextWriter::kMinBuffer + 1, std::size_t{4096}}) {
    MemorySink sink;
    MemoryBuffers buffers(TextReader::kMinBuffer, buffer);
    TextWriter writer(sink, buffers.write.data(), buffers.write.size());
    const std::vector<std::string> texts = {"AB\n", "\n", "C\0\xff\x1a"s,
                                            "D\nE", std::string(300, 'z'),
                                            "\n\n"};
    for (const std::string& text : texts) {
      write_lines(writer, text);
    }
    ASSERT_TRUE(writer.close());
    EXPECT_EQ(sink.data(), "AB\r\n\r\nC\0\xff\x1a" "D\r\nE"s +
                               std::string(300, 'z') + "\r\n\r\n")
        << "buffer " << buffer;
  }
}

TEST(TextWriterTest, LongTextsWithLineFeedsEverywhere) {
  // Lines of every length from 0 to 99, some with blank lines after them,
  // so that a line feed falls at every place of a step; the letters change
  // from byte to byte, so that a byte out of place shows.  The buffers cut
  // the text at many places too.
  std::string text;
  std::string dos;
  for (int i = 0; i < 400; ++i) {
    for (int j = 0; j < i * 37 % 100; ++j) {
      text += static_cast<char>('a' + (i + j) % 26);
      dos += text.back();
    }
    text += i % 7 == 0 ? "\n\n" : "\n";
    dos += i % 7 == 0 ? "\r\n\r\n" : "\r\n";
  }
  for (const std::size_t buffer :
       {TextWriter::kMinBuffer, std::size_t{161}, std::size_t{4096},
        std::size_t{65536}}) {
    MemorySink sink;
    MemoryBuffers buffers(TextReader::kMinBuffer, buffer);
    TextWriter writer(sink, buffers.write.data(), buffers.write.size());
    write_lines(writer, text);
    ASSERT_TRUE(writer.close());
    EXPECT_EQ(sink.data(), dos) << "buffer " << buffer;
  }
}

TEST(TextWriterTest, WritesNothingPastItsBuffer) {
  // Lines begun by end_line_then_fill() and gone on with write(), fill()
  // and put(), of lengths that bring the buffer's end to every place of
  // every kind of call; after each call the bytes after the buffer are
  // checked.
  for (std::size_t size = TextWriter::kMinBuffer;
       size <= TextWriter::kMinBuffer + 70; ++size) {
    MemorySink sink;
    std::vector<char> buf(size + 64, '#');
    TextWriter writer(sink, buf.data(), size);
    const std::string text = std::string(100, 'a') + std::string(64, '\0');
    std::string want;
    bool intact = true;
    const auto check = [&]() {
      intact = intact &&
               std::string(buf.end() - 64, buf.end()) == std::string(64, '#');
    };
    for (std::size_t i = 0; i < 300 && intact; ++i) {
      const std::size_t before = i % 37;
      const std::size_t after = i * 3 % 11;
      const std::size_t rest = i * 7 % 91;
      const std::size_t spaces = i * 5 % 43;
      writer.end_line_then_fill(' ', before, '|', after);
      check();
      writer.write(text.data(), rest);
      check();
      writer.fill('-', spaces);
      check();
      writer.put('b');
      check();
      want += "\r\n" + std::string(before, ' ') + "|" +
              std::string(after, ' ') + std::string(rest, 'a') +
              std::string(spaces, '-') + "b";
    }
    EXPECT_TRUE(intact) << "buffer " << size;
    ASSERT_TRUE(writer.close());
    EXPECT_EQ(sink.data(), want) << "buffer " << size;
  }
}

TEST(TextWriterTest, NothingIsWrittenAfterTheFirstFailedWrite) {
  // The sink takes 1000 bytes; the write that would pass them fails, and
  // the writer hands the sink nothing more, though more text follows.
  MemorySink sink(1000);
  // (A buffer that holds 16 bytes, and the slack after them.)
  MemoryBuffers buffers(TextReader::kMinBuffer, TextWriter::kSlack + 16);
  TextWriter writer(sink, buffers.write.data(), buffers.write.size());
  const std::string line(99, 'x');
  std::size_t writes_at_failure = 0;
  for (int i = 0; i < 50; ++i) {
    write_lines(writer, line);
    if (writer.failed() && writes_at_failure == 0) {
      writes_at_failure = sink.writes();
    }
  }
  ASSERT_TRUE(writer.failed());
  EXPECT_FALSE(writer.close());
  EXPECT_EQ(sink.writes(), writes_at_failure);
  EXPECT_EQ(sink.closes(), 1u) << "the sink is closed all the same";
  EXPECT_GT(sink.data().size(), 1000u - 16);
  EXPECT_EQ(sink.data(), std::string(sink.data().size(), 'x'));
}

TEST(TextWriterTest, FailedCloseIsReported) {
  MemorySink sink(static_cast<std::size_t>(-1), true);
  MemoryBuffers buffers;
  TextWriter writer(sink, buffers.write.data(), buffers.write.size());
  write_lines(writer, "AB\n");
  EXPECT_FALSE(writer.failed()) << "the bytes are still buffered";
  EXPECT_FALSE(writer.close());
  EXPECT_EQ(sink.data(), "AB\r\n");
}

}  // namespace
}  // namespace dirweave
