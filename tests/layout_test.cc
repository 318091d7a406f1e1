#include "convert/layout.h"

#include <gtest/gtest.h>

#include <string>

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
  bool last = false;
  while (reader.read(piece, size, last)) {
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

}  // namespace
}  // namespace dirweave
