#include "platform/file_identity.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace dirweave {
namespace platform {
namespace {

// Two open files are one file only when both the file system and the
// file's number on it agree.  The file numbers are full 64-bit values
// (Windows gives the file index in two halves).
TEST(FileIdentityTest, OneFileOnlyWhenVolumeAndNumberAgree) {
  constexpr std::uint64_t kHigh = std::uint64_t{1} << 32;
  const struct {
    FileIdentity a;
    FileIdentity b;
    bool same;
  } cases[] = {
      {{2049, 1234}, {2049, 1234}, true},
      // The same inode number on another file system: another file.
      {{2049, 1234}, {64768, 1234}, false},
      {{2049, 1234}, {2049, 1235}, false},
      {{2049, 1234}, {64768, 1235}, false},
      // Numbers and volumes that differ only above 32 bits.
      {{7, kHigh + 5}, {7, 5}, false},
      {{kHigh + 7, 5}, {7, 5}, false},
      {{kHigh + 7, kHigh + 5}, {kHigh + 7, kHigh + 5}, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(same_file(c.a, c.b), c.same)
        << c.a.volume << ":" << c.a.file << " and " << c.b.volume << ":"
        << c.b.file;
    EXPECT_EQ(same_file(c.b, c.a), c.same);
  }
}

}  // namespace
}  // namespace platform
}  // namespace dirweave
