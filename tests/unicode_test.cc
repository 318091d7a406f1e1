#include "platform/unicode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace dirweave {
namespace platform {
namespace unicode {
namespace {

std::string to_utf8(const std::u16string& units) {
  std::string bytes(utf16_to_utf8(units.data(), units.size(), nullptr), '\0');
  EXPECT_EQ(utf16_to_utf8(units.data(), units.size(), &bytes[0]),
            bytes.size());
  return bytes;
}

std::u16string to_utf16(const std::string& bytes) {
  std::u16string units(
      utf8_to_utf16<char16_t>(bytes.data(), bytes.size(), nullptr), u'\0');
  EXPECT_EQ(utf8_to_utf16(bytes.data(), bytes.size(), &units[0]),
            units.size());
  return units;
}

std::string hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string shown;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    shown += kDigits[b >> 4];
    shown += kDigits[b & 15];
    shown += ' ';
  }
  return shown;
}

// Names as Windows gives them, in UTF-8 and back to the very same units:
// lone surrogates too, which no name may lose or change.
TEST(UnicodeTest, NamesComeBackToTheirUnits) {
  const struct {
    std::u16string units;
    std::string bytes;
  } cases[] = {
      {u"in.dir", "in.dir"},
      {u"\u00C4rger \u0436\u0436.DIR", "\xC3\x84rger \xD0\xB6\xD0\xB6.DIR"},
      {u"\u76EE\u5F55", "\xE7\x9B\xAE\xE5\xBD\x95"},
      {u"\uFFFD\uFFFF", "\xEF\xBF\xBD\xEF\xBF\xBF"},
      // A surrogate pair is one character of four bytes.
      {u"\U0001F4C1", "\xF0\x9F\x93\x81"},
      {u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
      // Lone surrogates keep the three bytes of their code.
      {u"a\xD800" "b", "a\xED\xA0\x80" "b"},
      {u"\xDFFF", "\xED\xBF\xBF"},
      {u"x\xDBFF", "x\xED\xAF\xBF"},
      // A low surrogate before a high one is two lone ones.
      {u"\xDC00\xD800", "\xED\xB0\x80\xED\xA0\x80"},
      // A high surrogate and a pair after it.
      {u"\xD800\U0001F4C1", "\xED\xA0\x80\xF0\x9F\x93\x81"},
  };
  for (const auto& c : cases) {
    const std::string bytes = to_utf8(c.units);
    EXPECT_EQ(hex(bytes), hex(c.bytes));
    EXPECT_TRUE(to_utf16(bytes) == c.units) << hex(c.bytes);
  }
}

// Every unit on its own and every pair of units comes back as it was.
TEST(UnicodeTest, EveryUnitAndPairComesBack) {
  for (std::uint32_t unit = 1; unit <= 0xFFFF; ++unit) {
    const std::u16string one(1, static_cast<char16_t>(unit));
    ASSERT_TRUE(to_utf16(to_utf8(one)) == one) << unit;
  }
  const char16_t samples[] = {u'A', 0x7FF, 0x800, 0xD7FF, 0xD800, 0xDBFF,
                              0xDC00, 0xDFFF, 0xE000, 0xFFFF};
  for (const char16_t first : samples) {
    for (const char16_t second : samples) {
      const std::u16string two{first, second};
      ASSERT_TRUE(to_utf16(to_utf8(two)) == two)
          << std::hex << first << ' ' << second;
    }
  }
}

// Bytes that are no UTF-8: each bad byte is one U+FFFD, and the
// characters after it are kept.
TEST(UnicodeTest, IllFormedBytesBecomeReplacements) {
  const struct {
    std::string bytes;
    std::u16string units;
  } cases[] = {
      {"\x80" "a", u"\uFFFD" "a"},           // a stray continuation byte
      {"\xC3", u"\uFFFD"},                   // cut short at the end
      {"\xC3" "a", u"\uFFFD" "a"},           // cut short by a letter
      {"\xE6\x97" "a", u"\uFFFD\uFFFD" "a"},  // three bytes, two given
      {"\xC0\x80", u"\uFFFD\uFFFD"},         // an overlong NUL
      {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},  // an overlong '/'
      {"\xF0\x8F\xBF\xBF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // overlong
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
      {"\xF5\x80", u"\uFFFD\uFFFD"},
      {"\xFF" "\xC3\x84", u"\uFFFD\u00C4"},
      // CP437 box drawing, as a DOS name might hold it: the bad lead byte
      // alone is replaced, and the two after it happen to make U+037B.
      {"\xC9\xCD\xBB", u"\uFFFD\u037B"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(to_utf16(c.bytes) == c.units) << hex(c.bytes);
  }
}

// Where a long message may be split: never inside a character, however
// many of its bytes have come.
TEST(UnicodeTest, WholeCharactersEndBeforeACharacterCutShort) {
  // 'a', then characters of 2, 3 and 4 bytes.
  const std::string text = "a\xC3\x84\xE5\xBD\x95\xF0\x9F\x93\x81";
  const std::size_t boundaries[] = {0, 1, 3, 6, 10};
  for (std::size_t size = 0; size <= text.size(); ++size) {
    std::size_t expected = 0;
    for (const std::size_t boundary : boundaries) {
      if (boundary <= size) {
        expected = boundary;
      }
    }
    EXPECT_EQ(whole_characters(text.data(), size), expected) << size;
  }
  // Bytes that no further byte would make a character are not held back.
  const struct {
    std::string bytes;
    std::size_t whole;
  } cases[] = {
      {"ab\x80\x80\x80\x80", 6},  // continuation bytes with no lead
      {"a\xC3\x84\x80", 4},       // one too many
      {"a\xFF", 2},
      {"a\xC3\x84", 3},
      {"\xE5\xBD", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(whole_characters(c.bytes.data(), c.bytes.size()), c.whole)
        << hex(c.bytes);
  }
}

}  // namespace
}  // namespace unicode
}  // namespace platform
}  // namespace dirweave
