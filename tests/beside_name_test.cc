#include "platform/beside_name.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace dirweave {
namespace platform {
namespace {

template <typename Unit>
std::basic_string<Unit> name_for(const std::basic_string<Unit>& output,
                                 std::uint64_t seed) {
  Unit out[kBesideNameMax + 1];
  const std::size_t length =
      beside_name(output.data(), output.size(), seed, out);
  EXPECT_EQ(out[length], Unit{0});
  return std::basic_string<Unit>(out, length);
}

bool letters_only(const std::string& text) {
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))) {
      return false;
    }
  }
  return true;
}

// The output's name, the mark and six letters or digits, which the seed
// chooses.
TEST(BesideNameTest, OutputNameThenMarkThenLetters) {
  const std::string name = name_for<char>("DIR1", 42);
  ASSERT_EQ(name.size(), 4 + 10 + 6);
  EXPECT_EQ(name.substr(0, 14), "DIR1.dirweave-");
  EXPECT_TRUE(letters_only(name.substr(14))) << name;
  EXPECT_EQ(name_for<char>("DIR1", 42), name);
  // Seeds one apart (a counter, a clock) give other letters.
  EXPECT_NE(name_for<char>("DIR1", 43), name);
  EXPECT_NE(name_for<char>("DIR1", 42 + (std::uint64_t{1} << 40)), name);
}

// A long name is cut so that the whole fits in 255 units, never inside a
// character: a UTF-8 sequence or a UTF-16 surrogate pair.
TEST(BesideNameTest, LongNameCutAtWholeCharacters) {
  constexpr std::size_t kRoom = kBesideNameMax - 16;
  const std::string ascii(300, 'x');
  EXPECT_EQ(name_for(ascii, 1).size(), kBesideNameMax);
  EXPECT_EQ(name_for(ascii, 1).substr(0, kRoom + 1),
            ascii.substr(0, kRoom) + ".");
  // "ж" is two bytes: the one that would straddle the cut is left out.
  const std::string lead(kRoom - 1, 'x');
  const std::string cyrillic = name_for(lead + "жж", 1);
  EXPECT_EQ(cyrillic.substr(0, kRoom), lead + ".");
  EXPECT_EQ(cyrillic.size(), kBesideNameMax - 1);
  // A name that fits keeps all its bytes.
  const std::string fits(kRoom, 'y');
  EXPECT_EQ(name_for(fits, 1).substr(0, kRoom + 1), fits + ".");

  const std::wstring wide_lead(kRoom - 1, L'x');
  std::wstring pair = wide_lead;
  pair += static_cast<wchar_t>(0xD834);
  pair += static_cast<wchar_t>(0xDD1E);
  const std::wstring wide = name_for(pair, 1);
  EXPECT_EQ(wide.substr(0, kRoom), wide_lead + L".");
  // A pair that ends at the cut is whole there, and kept.
  std::wstring pair_at_cut(kRoom - 2, L'x');
  pair_at_cut += static_cast<wchar_t>(0xD834);
  pair_at_cut += static_cast<wchar_t>(0xDD1E);
  EXPECT_EQ(name_for(pair_at_cut + L"zz", 1).substr(0, kRoom + 1),
            pair_at_cut + L".");
  std::wstring single = wide_lead + L"zz";
  EXPECT_EQ(name_for(single, 1).substr(0, kRoom + 1), wide_lead + L"z.");
}

}  // namespace
}  // namespace platform
}  // namespace dirweave
