// The name of the file that a listing is written into, beside its output in
// the output's folder, before it takes the output's place: the output's own
// name, ".dirweave-" and six random letters and digits, as
// "DIR1.dirweave-k3x9q0".  A sysop who finds one left behind (after a kill
// that nothing can catch) sees which output it was for, and the extension
// keeps it out of the listings a board's loop converts.  No
// operating-system header: the names are tested on every platform.
#ifndef DIRWEAVE_PLATFORM_BESIDE_NAME_H_
#define DIRWEAVE_PLATFORM_BESIDE_NAME_H_

#include <cstddef>
#include <cstdint>

#include "platform/unicode.h"

namespace dirweave {
namespace platform {

// The longest name of one file that the usual file systems take: 255
// bytes on POSIX systems, 255 UTF-16 units on Windows.
constexpr std::size_t kBesideNameMax = 255;
constexpr char kBesideMark[] = ".dirweave-";
constexpr std::size_t kBesideLetters = 6;

// How many of the first `size` units of a name to keep so that no
// character is cut: UTF-8 bytes on POSIX systems...
inline std::size_t whole_name_prefix(const char* name, std::size_t size) {
  return unicode::whole_characters(name, size);
}

// ...and UTF-16 units on Windows, where a surrogate pair is one character.
inline std::size_t whole_name_prefix(const wchar_t* name, std::size_t size) {
  const auto last = static_cast<std::uint32_t>(size > 0 ? name[size - 1] : 0);
  return last >= 0xD800 && last <= 0xDBFF ? size - 1 : size;
}

// Writes into `out` (room for kBesideNameMax + 1 units) the name of the
// file beside the output named `name` (`size` units, no folder), its
// letters drawn from `seed`, and a terminator.  The output's name is cut,
// at a whole character, where the whole would be too long.  Returns the
// name's length.
template <typename Unit>
std::size_t beside_name(const Unit* name, std::size_t size, std::uint64_t seed,
                        Unit* out) {
  constexpr std::size_t kMark = sizeof kBesideMark - 1;
  constexpr std::size_t kRoom = kBesideNameMax - kMark - kBesideLetters;
  const std::size_t kept =
      size <= kRoom ? size : whole_name_prefix(name, kRoom);
  std::size_t length = 0;
  for (std::size_t i = 0; i < kept; ++i) {
    out[length++] = name[i];
  }
  for (std::size_t i = 0; i < kMark; ++i) {
    out[length++] = static_cast<Unit>(kBesideMark[i]);
  }
  // splitmix64, so that near seeds give unlike letters.
  std::uint64_t mixed = seed + 0x9E3779B97F4A7C15ULL;
  mixed = (mixed ^ (mixed >> 30)) * 0xBF58476D1CE4E5B9ULL;
  mixed = (mixed ^ (mixed >> 27)) * 0x94D049BB133111EBULL;
  mixed ^= mixed >> 31;
  constexpr char kLetters[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  for (std::size_t i = 0; i < kBesideLetters; ++i) {
    out[length++] = static_cast<Unit>(kLetters[mixed % 36]);
    mixed /= 36;
  }
  out[length] = Unit{0};
  return length;
}

}  // namespace platform
}  // namespace dirweave

#endif  // DIRWEAVE_PLATFORM_BESIDE_NAME_H_
