#include "convert/layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/tokenizer.h"
#include "tests/doubles/memory_file.h"

namespace dirweave {
namespace {

// Converts `listing` with a layout whose far column is `far_column`, in
// pieces of `block` bytes.
std::string convert_far(const std::string& listing, std::size_t far_column,
                        std::size_t block) {
  MemorySource source(listing, block);
  MemorySink sink;
  MemoryBuffers buffers(smallest_read_buffer());
  TextReader reader(source, buffers.read_data(), buffers.read_size(),
                    kReadPadding);
  TextWriter writer(sink, buffers.write.data(), buffers.write.size());
  Layout layout(Settings{32, 34}, writer, far_column);
  Tokenizer tokenizer(layout);
  const char* piece = nullptr;
  std::size_t size = 0;
  while (reader.read(piece, size)) {
    tokenizer.convert(piece, size);
  }
  tokenizer.finish();
  EXPECT_TRUE(writer.close());
  return sink.data();
}

// The column is kept from growing without end, but never below the far
// column: past it, a word, and the empty word of a '|' between spaces,
// still start a new line.  (The far column is small here, so that a word
// longer than it is short enough for a test.)
TEST(LayoutTest, ColumnsPastTheFarColumnStillBreakTheLine) {
  const std::string entry = "FILE.ZIP          512  03-14-92  ";
  const std::string prefix = std::string(31, ' ') + "| ";
  const std::string indent = std::string(31, ' ') + "| ";
  const std::string word(300, 'w');
  for (const std::size_t block : {std::size_t{1}, std::size_t{7},
                                  MemorySource::kNever}) {
    // A long entry line followed by a word; a long continuation word
    // followed by the empty word and a word.
    EXPECT_EQ(convert_far(entry + word + "\n" + prefix + "b\n", 100, block),
              to_dos_line_ends(entry + word + " \n" + indent + "b \n"))
        << "blocks of " << block;
    EXPECT_EQ(convert_far(entry + "T\n" + prefix + word + " | b\n", 100, block),
              to_dos_line_ends(entry + "T \n" + indent + word + " \n" +
                               indent + " b \n"))
        << "blocks of " << block;
  }
}

// A layout with settings it does not accept is broken from the start, and
// one with settings it does accept is not.
TEST(LayoutTest, SettingsItDoesNotAcceptBreakIt) {
  struct Case {
    Settings settings;
    std::size_t far_column;
    bool accepted;
  };
  const int most = Settings::kMostLastColumn;
  const Case cases[] = {
      {Settings{32, 34}, Layout::kFarColumn, true},
      {Settings{2, 3}, Layout::kFarColumn, true},
      {Settings{32, 34, 34}, Layout::kFarColumn, true},
      {Settings{32, 34, most}, Layout::kFarColumn, true},
      {Settings{32, 34}, 79, true},
      {Settings{1, 34}, Layout::kFarColumn, false},
      {Settings{34, 34}, Layout::kFarColumn, false},
      {Settings{32, 34, 33}, Layout::kFarColumn, false},
      {Settings{32, 34, most + 1}, Layout::kFarColumn, false},
      {Settings{32, 34}, 78, false},
  };
  for (const Case& c : cases) {
    MemorySink sink;
    std::vector<char> buffer(4096);
    TextWriter writer(sink, buffer.data(), buffer.size());
    EXPECT_EQ(Layout::accepts(c.settings, c.far_column), c.accepted)
        << c.settings.mark_pos << " " << c.settings.text_pos << " "
        << c.settings.last_column << " " << c.far_column;
    const Layout layout(c.settings, writer, c.far_column);
    EXPECT_EQ(layout.broken(), !c.accepted)
        << c.settings.mark_pos << " " << c.settings.text_pos << " "
        << c.settings.last_column << " " << c.far_column;
  }
}

}  // namespace
}  // namespace dirweave
