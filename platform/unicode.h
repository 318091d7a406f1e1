// UTF-8 and UTF-16, for the platform layers whose system names files in
// UTF-16 (Windows): the program works with UTF-8 strings, and they are
// turned into the system's form at the system's door.  No operating-system
// header: the conversions are tested on every platform.
//
// A file name on Windows is any sequence of 16-bit units, lone surrogates
// included, which no UTF-8 can hold.  A lone surrogate is written here as
// the three bytes its code would have (the "WTF-8" form), so that every
// name comes back to the very units it was made from and its file opens;
// only where text is shown in UTF-8 is such a surrogate replaced (by
// U+FFFD).
#ifndef DIRWEAVE_PLATFORM_UNICODE_H_
#define DIRWEAVE_PLATFORM_UNICODE_H_

#include <cstddef>
#include <cstdint>

namespace dirweave {
namespace platform {
namespace unicode {

constexpr std::uint32_t kReplacement = 0xFFFD;

constexpr bool is_surrogate(std::uint32_t code) {
  return code >= 0xD800 && code <= 0xDFFF;
}

// Decodes the code point that starts at `p` (REQUIRES: p < end) and moves
// `p` past it.  A surrogate in its three-byte form decodes to itself; a
// byte that does not start a well-formed sequence (a stray continuation
// byte, a sequence cut short, an overlong form, a code past U+10FFFF)
// decodes to kReplacement and is passed over alone.
inline std::uint32_t decode_utf8(const char*& p, const char* end) {
  const auto byte = [](const char* at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(*at));
  };
  const std::uint32_t lead = byte(p);
  ++p;
  if (lead < 0x80) {
    return lead;
  }
  std::size_t more = 0;
  std::uint32_t code = 0;
  std::uint32_t least = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    more = 1;
    code = lead & 0x1F;
    least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    more = 2;
    code = lead & 0x0F;
    least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    more = 3;
    code = lead & 0x07;
    least = 0x10000;
  } else {
    return kReplacement;
  }
  if (static_cast<std::size_t>(end - p) < more) {
    return kReplacement;
  }
  for (std::size_t i = 0; i < more; ++i) {
    const std::uint32_t next = byte(p + i);
    if ((next & 0xC0) != 0x80) {
      return kReplacement;
    }
    code = (code << 6) | (next & 0x3F);
  }
  if (code < least || code > 0x10FFFF) {
    return kReplacement;
  }
  p += more;
  return code;
}

// Writes `code` (REQUIRES: <= 0x10FFFF; a surrogate gets its three-byte
// form) as UTF-8 at `out`, which has room for 4 bytes; returns the count.
inline std::size_t encode_utf8(std::uint32_t code, char* out) {
  const auto put = [](std::uint32_t value) {
    return static_cast<char>(static_cast<unsigned char>(value));
  };
  if (code < 0x80) {
    out[0] = put(code);
    return 1;
  }
  if (code < 0x800) {
    out[0] = put(0xC0 | (code >> 6));
    out[1] = put(0x80 | (code & 0x3F));
    return 2;
  }
  if (code < 0x10000) {
    out[0] = put(0xE0 | (code >> 12));
    out[1] = put(0x80 | ((code >> 6) & 0x3F));
    out[2] = put(0x80 | (code & 0x3F));
    return 3;
  }
  out[0] = put(0xF0 | (code >> 18));
  out[1] = put(0x80 | ((code >> 12) & 0x3F));
  out[2] = put(0x80 | ((code >> 6) & 0x3F));
  out[3] = put(0x80 | (code & 0x3F));
  return 4;
}

// Decodes the code point of the 16-bit units (wchar_t on Windows,
// char16_t in the tests) that starts at `p` (REQUIRES: p < end) and moves
// `p` past it: a surrogate pair gives its code, a lone surrogate itself.
template <typename Unit>
std::uint32_t decode_utf16(const Unit*& p, const Unit* end) {
  const auto first = static_cast<std::uint32_t>(*p++) & 0xFFFF;
  if (first >= 0xD800 && first <= 0xDBFF && p != end) {
    const auto second = static_cast<std::uint32_t>(*p) & 0xFFFF;
    if (second >= 0xDC00 && second <= 0xDFFF) {
      ++p;
      return 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00);
    }
  }
  return first;
}

// Writes `code` (REQUIRES: <= 0x10FFFF) as UTF-16 at `out`, which has room
// for 2 units; returns the count.
template <typename Unit>
std::size_t encode_utf16(std::uint32_t code, Unit* out) {
  if (code < 0x10000) {
    out[0] = static_cast<Unit>(code);
    return 1;
  }
  code -= 0x10000;
  out[0] = static_cast<Unit>(0xD800 + (code >> 10));
  out[1] = static_cast<Unit>(0xDC00 + (code & 0x3FF));
  return 2;
}

// The `size` units of `text` in UTF-8 (lone surrogates in their three-byte
// form), written at `out` unless it is null; returns the byte count, at
// most 3 * size.
template <typename Unit>
std::size_t utf16_to_utf8(const Unit* text, std::size_t size, char* out) {
  char bytes[4];
  std::size_t count = 0;
  for (const Unit* const end = text + size; text != end;) {
    const std::size_t n = encode_utf8(decode_utf16(text, end), bytes);
    for (std::size_t i = 0; i < n; ++i) {
      if (out != nullptr) {
        out[count] = bytes[i];
      }
      ++count;
    }
  }
  return count;
}

// The `size` bytes of `text` in UTF-16 (each ill-formed byte U+FFFD),
// written at `out` unless it is null; returns the unit count, at most
// size.
template <typename Unit>
std::size_t utf8_to_utf16(const char* text, std::size_t size, Unit* out) {
  Unit units[2];
  std::size_t count = 0;
  for (const char* const end = text + size; text != end;) {
    const std::size_t n = encode_utf16(decode_utf8(text, end), units);
    for (std::size_t i = 0; i < n; ++i) {
      if (out != nullptr) {
        out[count] = units[i];
      }
      ++count;
    }
  }
  return count;
}

// How many of the `size` bytes at `text` make whole characters: all of
// them, unless the last one to four bytes start a sequence that the bytes
// after them would complete.  Splitting text there never cuts a character.
inline std::size_t whole_characters(const char* text, std::size_t size) {
  // Back over at most three continuation bytes to the lead byte.
  std::size_t start = size;
  for (std::size_t back = 0; back < 3 && start > 0; ++back) {
    const auto c = static_cast<unsigned char>(text[start - 1]);
    if ((c & 0xC0) != 0x80) {
      break;
    }
    --start;
  }
  if (start == 0) {
    return size;
  }
  const auto lead = static_cast<unsigned char>(text[start - 1]);
  const std::size_t have = size - (start - 1);
  std::size_t needs = 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    needs = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    needs = 3;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    needs = 4;
  }
  return have < needs ? start - 1 : size;
}

}  // namespace unicode
}  // namespace platform
}  // namespace dirweave

#endif  // DIRWEAVE_PLATFORM_UNICODE_H_
