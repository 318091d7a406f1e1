// The byte classifiers against plain byte loops, on every length up to 140
// (more than two 64-byte blocks), with sets of none to three bytes, the
// bytes of interest everywhere, and garbage after the end of every run.
// This file is built once for the classifier the build picks (SSE2 on
// x86-64, NEON on ARM, the 386 one on the i386), once more with
// DIRWEAVE_NO_SIMD, for the byte loops of classify/i386.h, and on x86-64
// once more for AVX2.  First the byte
// sets the classifiers take.
#include "classify/classify.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace dirweave {
namespace {

using classify::ByteSet;
using classify::kOverread;

#if defined(DIRWEAVE_NO_SIMD)
static_assert(kOverread == 0, "DIRWEAVE_NO_SIMD picks the byte loops");
#elif defined(__SSE2__)
static_assert(kOverread == 64, "an SSE2 build picks the SSE2 classifier");
#endif

// The classifier compiled in, named by the header that classify.h took.
#if defined(DIRWEAVE_CLASSIFY_AVX2_H_)
[[maybe_unused]] constexpr const char* kCompiledIn = "avx2";
#elif defined(DIRWEAVE_CLASSIFY_SSE2_H_)
[[maybe_unused]] constexpr const char* kCompiledIn = "sse2";
#elif defined(DIRWEAVE_CLASSIFY_NEON_H_)
[[maybe_unused]] constexpr const char* kCompiledIn = "neon";
#else
[[maybe_unused]] constexpr const char* kCompiledIn = "i386";
#endif

[[maybe_unused]] constexpr bool same(const char* a, const char* b) {
  return *a == *b && (*a == '\0' || same(a + 1, b + 1));
}

#if defined(DIRWEAVE_NO_SIMD)
static_assert(same(kCompiledIn, "i386"), "DIRWEAVE_NO_SIMD picks i386.h");
#endif
// The build names the classifier its target has (tests/CMakeLists.txt):
// a build that falls back to the byte loops in its place fails here.
#if defined(DIRWEAVE_EXPECTED_CLASSIFIER)
static_assert(same(kCompiledIn, DIRWEAVE_EXPECTED_CLASSIFIER) &&
                  same(classify::kName, DIRWEAVE_EXPECTED_CLASSIFIER),
              "the classifier compiled in is not the one this target has");
#endif

constexpr std::size_t kMaxLength = 140;

// The patterns are spelt in letters, placed as these bytes: three bytes a
// set may hold (a space, '|' and a line feed), and every other byte (a high
// one).
char byte_of(char letter) {
  switch (letter) {
    case 'c':
      return ' ';
    case 'a':
      return '|';
    case 'b':
      return '\n';
    default:
      return '\xb0';
  }
}
const char kGuard = '#';

// The sets tried: none, each byte alone, two, three, and one of a byte no
// pattern holds.
const ByteSet kSets[] = {
    ByteSet{},         ByteSet{' '},      ByteSet{'|'},
    ByteSet{'\n'},     ByteSet{' ', '|'}, ByteSet{'|', '\n', ' '},
    ByteSet{'\x01'},
};

std::string name_of(const ByteSet& set) {
  std::string name = "{";
  for (std::size_t i = 0; i < set.size(); ++i) {
    const char c = set[i];
    name += c == ' ' ? "c" : c == '|' ? "a" : c == '\n' ? "b" : "?";
  }
  return name + "}";
}

// The runs of length n: without any of the bytes, all of one, alternating,
// each byte once at each position (and with the last byte too), each pair
// of two bytes at each position, 16 and 64 apart, and all but one.
std::vector<std::string> patterns(std::size_t n) {
  std::vector<std::string> all = {std::string(n, 'x'), std::string(n, 'c'),
                                  std::string(n, 'a')};
  std::string alternate;
  for (std::size_t i = 0; i < n; ++i) {
    alternate += "cxab"[i % 4];
  }
  all.push_back(alternate);
  for (std::size_t i = 0; i < n; ++i) {
    for (const char first : {'c', 'a', 'b'}) {
      std::string one(n, 'x');
      one[i] = first;
      all.push_back(one);
      if (first == 'c') {
        std::string with_last = one;
        with_last[n - 1] = 'c';
        all.push_back(with_last);
      }
      if (i + 1 < n) {
        for (const char next : {'c', 'a', 'b'}) {
          std::string pair = one;
          pair[i + 1] = next;
          all.push_back(pair);
        }
      }
    }
    for (const std::size_t apart : {16, 64}) {
      if (i + apart < n) {
        std::string two(n, 'x');
        two[i] = 'c';
        two[i + apart] = 'c';
        all.push_back(two);
      }
    }
    std::string all_but(n, 'c');
    all_but[i] = 'a';
    all.push_back(all_but);
  }
  return all;
}

// What follows the run, within the overread: the bytes of interest, or
// neither.
const char* const kTrailers[] = {"cccccccccccccccc", "aaaaaaaaaaaaaaaa",
                                 "cacacacacacacaca", "xcxcxcxcxcxcxcxc",
                                 "bbbbbbbbbbbbbbbb", "xxxxxxxxxxxxxxxx"};

// A run of bytes at a chosen alignment, with its trailer repeated after it
// over the overread, and guard bytes all around.
struct Region {
  Region(const std::string& run, const std::string& trailer, std::size_t offset) {
    std::memset(bytes, kGuard, sizeof bytes);
    from = bytes + 64 + offset;
    for (std::size_t i = 0; i < run.size(); ++i) {
      from[i] = byte_of(run[i]);
    }
    end = from + run.size();
    for (std::size_t i = 0; i < 96; ++i) {
      end[i] = byte_of(trailer[i % trailer.size()]);
    }
  }
  alignas(64) char bytes[64 + 64 + kMaxLength + 96 + 64];
  char* from;
  char* end;
};

std::string describe(const std::string& run, const char* trailer,
                     std::size_t offset) {
  return "run \"" + run + "\" (" + std::to_string(run.size()) +
         " bytes), then \"" + trailer + "\", at offset " +
         std::to_string(offset) + " (c: space, a: '|', b: LF, x: 0xB0)";
}

bool in(const ByteSet& set, char c) {
  for (std::size_t i = 0; i < set.size(); ++i) {
    if (set[i] == c) return true;
  }
  return false;
}

const char* first_loop(const char* p, const char* end, const ByteSet& s,
                       bool want) {
  while (p != end && in(s, *p) != want) ++p;
  return p;
}

const char* last_loop(const char* p, const char* end, const ByteSet& s,
                      bool want) {
  const char* found = nullptr;
  for (; p != end; ++p) {
    if (in(s, *p) == want) found = p;
  }
  return found;
}

const char* followed_loop(const char* p, const char* end, const ByteSet& a,
                          const ByteSet& b, const ByteSet& alone) {
  for (; p != end; ++p) {
    if (in(alone, *p) || (in(a, *p) && end - p >= 2 && in(b, p[1]))) return p;
  }
  return end;
}

// Position of `at` in the run that starts at `from`, for messages.
std::ptrdiff_t at(const char* p, const char* from) {
  return p == nullptr ? -1 : p - from;
}

// The members of a set, as contains() has them, in byte order.
std::string members(const ByteSet& set) {
  std::string bytes;
  for (int c = 0; c < 256; ++c) {
    if (set.contains(static_cast<char>(c))) bytes += static_cast<char>(c);
  }
  return bytes;
}

bool not_bar(char c) { return c != '|'; }

TEST(ByteSetTest, BuildsAndCombinesSets) {
  // Each set and the bytes it holds (spelt in byte order); its size()
  // counts each of them once.
  const struct {
    const char* name;
    ByteSet set;
    std::string bytes;
  } cases[] = {
      {"none", ByteSet{}, ""},
      {"one", ByteSet{'|'}, "|"},
      {"repeats count once", ByteSet{'|', ' ', '|', ' '}, " |"},
      {"as many as a set holds", ByteSet{'\n', '\r', ' ', '|'}, "\n\r |"},
      {"a NUL", ByteSet{'\0', ' '}, std::string("\0 ", 2)},
      {"a high byte", ByteSet{'\xb0'}, "\xb0"},
      {"either", ByteSet{' ', '|'} | ByteSet{'|', '\n'}, "\n |"},
      {"either, with none", ByteSet{} | ByteSet{' ', '\n'}, "\n "},
      {"both", ByteSet{' ', '|', '\n'} & ByteSet{'\r', '\n', '|'}, "\n|"},
      {"both, sharing none", ByteSet{' '} & ByteSet{'|'}, ""},
      {"without", ByteSet{' ', '|', '\n'}.without(ByteSet{'|', '\r'}), "\n "},
      {"only", ByteSet{'|', ' ', '\n'}.only(not_bar), "\n "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(members(c.set), c.bytes) << c.name;
    EXPECT_EQ(c.set.size(), c.bytes.size()) << c.name;
  }
}

TEST(ClassifyTest, FirstAndLastAgreeWithByteLoops) {
  for (std::size_t n = 0; n <= kMaxLength; ++n) {
    for (const std::string& run : patterns(n)) {
      for (const char* trailer : kTrailers) {
        for (const std::size_t offset : {0, 1, 15}) {
          const Region r(run, trailer, offset);
          for (const ByteSet& set : kSets) {
            const char* const got[] = {
                classify::first_in(r.from, r.end, set),
                classify::first_not_in(r.from, r.end, set),
                classify::last_in(r.from, r.end, set),
                classify::last_not_in(r.from, r.end, set)};
            const char* const want[] = {
                first_loop(r.from, r.end, set, true),
                first_loop(r.from, r.end, set, false),
                last_loop(r.from, r.end, set, true),
                last_loop(r.from, r.end, set, false)};
            const char* const names[] = {"first_in", "first_not_in",
                                         "last_in", "last_not_in"};
            for (int i = 0; i < 4; ++i) {
              if (got[i] != want[i]) {
                ADD_FAILURE() << names[i] << " " << name_of(set) << " in "
                              << describe(run, trailer, offset) << ": "
                              << at(got[i], r.from) << ", expected "
                              << at(want[i], r.from);
                return;
              }
            }
          }
        }
      }
    }
  }
}

TEST(ClassifyTest, FirstFollowedByAgreesWithByteLoop) {
  // (a, b, alone): a space before a space or '|', or a line feed alone, as
  // the conversion looks for; the same byte in all; sets that share no
  // byte; a byte alone that is also in a; empty sets.
  const ByteSet kSets3[][3] = {
      {ByteSet{' '}, ByteSet{' ', '|'}, ByteSet{'\n'}},
      {ByteSet{' '}, ByteSet{' ', '|'}, ByteSet{}},
      {ByteSet{'|'}, ByteSet{'|'}, ByteSet{'|'}},
      {ByteSet{' '}, ByteSet{'\n'}, ByteSet{'|'}},
      {ByteSet{' ', '\n'}, ByteSet{'|'}, ByteSet{' '}},
      {ByteSet{}, ByteSet{' '}, ByteSet{'\n'}},
      {ByteSet{}, ByteSet{}, ByteSet{}},
  };
  for (std::size_t n = 0; n <= kMaxLength; ++n) {
    for (const std::string& run : patterns(n)) {
      for (const char* trailer : kTrailers) {
        for (const std::size_t offset : {0, 1, 15}) {
          const Region r(run, trailer, offset);
          for (const auto& sets : kSets3) {
            const char* const got = classify::first_followed_by(
                r.from, r.end, sets[0], sets[1], sets[2]);
            const char* const want =
                followed_loop(r.from, r.end, sets[0], sets[1], sets[2]);
            if (got != want) {
              ADD_FAILURE() << name_of(sets[0]) << " followed by "
                            << name_of(sets[1]) << ", or "
                            << name_of(sets[2]) << " alone, in "
                            << describe(run, trailer, offset) << ": "
                            << at(got, r.from) << ", expected "
                            << at(want, r.from);
              return;
            }
          }
        }
      }
    }
  }
}

// A ramp of bytes that are neither the guard nor any letter's byte.
std::string ramp(std::size_t n) {
  std::string bytes;
  for (std::size_t i = 0; i < n; ++i) {
    bytes += static_cast<char>('A' + i % 26);
  }
  return bytes;
}

// Fails unless `to` holds `want` at `at`, guard bytes before it and after
// its overread, and within the overread either the guard or `spill`'s
// bytes.
void expect_written(const char* to, std::size_t size, std::size_t at,
                    const std::string& want, const std::string& spill,
                    const std::string& what) {
  for (std::size_t i = 0; i < size; ++i) {
    const bool in_run = i >= at && i - at < want.size();
    const bool in_overread =
        i >= at + want.size() && i - at - want.size() < kOverread;
    const bool right =
        in_run ? to[i] == want[i - at]
               : to[i] == kGuard ||
                     (in_overread && i - at < spill.size() &&
                      to[i] == spill[i - at]);
    if (!right) {
      ADD_FAILURE() << what << ": byte " << i << " is '" << to[i] << "'";
      return;
    }
  }
}

TEST(ClassifyTest, SearchesReadNoFurtherThanTheOverreadAfterTheEnd) {
  // Runs of none to a few bytes that end where a buffer of their own ends
  // but for the overread, at every offset: a search that reads a byte
  // more reads past the buffer (which AddressSanitizer reports, as
  // .ci/sanitize.sh runs these tests).
  for (std::size_t n = 0; n <= 3; ++n) {
    std::vector<char> buffer(n + kOverread, ' ');
    const char* const p = buffer.data();
    const char* const end = p + n;
    const ByteSet space{' '};
    const ByteSet bar{'|'};
    EXPECT_EQ(classify::first_in(p, end, bar), end) << n;
    EXPECT_EQ(classify::first_not_in(p, end, space), end) << n;
    EXPECT_EQ(classify::last_in(p, end, bar), nullptr) << n;
    EXPECT_EQ(classify::first_followed_by(p, end, space, space, bar),
              n >= 2 ? p : end)
        << n;
    EXPECT_EQ(classify::first_followed_by(end, end, space, space, bar), end)
        << n;
  }
}

TEST(ClassifyTest, CopyAndFillWriteTheRunAndAtMostTheOverreadAfterIt) {
  for (std::size_t n = 0; n <= kMaxLength; ++n) {
    const std::string source = ramp(n + kOverread);
    for (std::size_t from_offset = 0; from_offset < 16; ++from_offset) {
      for (std::size_t to_offset = 0; to_offset < 16; ++to_offset) {
        alignas(64) char from[16 + kMaxLength + kOverread];
        alignas(64) char to[16 + 16 + kMaxLength + kOverread + 16];
        std::memcpy(from + from_offset, source.data(), source.size());
        std::memset(to, kGuard, sizeof to);
        classify::copy(to + 16 + to_offset, from + from_offset, n);
        const std::string what = std::to_string(n) + " bytes from offset " +
                                 std::to_string(from_offset) + " to offset " +
                                 std::to_string(to_offset);
        expect_written(to, sizeof to, 16 + to_offset, source.substr(0, n),
                       source, "copy of " + what);
        std::memset(to, kGuard, sizeof to);
        classify::fill(to + 16 + to_offset, 'z', n);
        expect_written(to, sizeof to, 16 + to_offset, std::string(n, 'z'),
                       std::string(n + kOverread, 'z'), "fill of " + what);
      }
    }
  }
}

TEST(ClassifyTest, MoveDownCopiesOverlappingRunsDownwards) {
  for (std::size_t n = 0; n <= kMaxLength; ++n) {
    const std::string source = ramp(n);
    for (const std::size_t gap : {1, 15, 16, 17, 40, 64, 65}) {
      for (const std::size_t offset : {0, 1, 15}) {
        alignas(64) char bytes[64 + 16 + kMaxLength + 65 + 64];
        std::memset(bytes, kGuard, sizeof bytes);
        char* const to = bytes + 64 + offset;
        std::memcpy(to + gap, source.data(), n);
        std::string want(bytes, sizeof bytes);
        classify::move_down(to, to + gap, n);
        // The run lands at `to`; nothing before it or after it changes.
        want.replace(64 + offset, n, source);
        if (std::string(bytes, sizeof bytes) != want) {
          ADD_FAILURE() << n << " bytes moved down by " << gap << " at offset "
                        << offset << ": \"" << std::string(to, n + gap)
                        << "\", expected \""
                        << want.substr(64 + offset, n + gap) << "\"";
          return;
        }
      }
    }
  }
}

// remove() on `run` (bytes spelt as byte_of() has them) with the stop put
// at its end, in a buffer with the overread after it; checks what it keeps
// and where it stops, and that it writes nothing before the run or at or
// after the stop.
void expect_remove(const std::string& run, const ByteSet& drop,
                   const ByteSet& stop, std::size_t offset,
                   const std::string& what) {
  std::vector<char> bytes(64 + 16 + run.size() + 1 + 128, kGuard);
  char* const from = bytes.data() + 64 + offset;
  for (std::size_t i = 0; i < run.size(); ++i) {
    from[i] = byte_of(run[i]);
  }
  char* const end = from + run.size();
  *end = stop[0];  // the stop that the routine may rely on
  const std::vector<char> before = bytes;
  const char* const want = first_loop(from, end + 1, stop, true);
  std::string kept_want;
  for (const char* q = from; q != want; ++q) {
    if (!in(drop, *q)) kept_want += *q;
  }
  char* kept = nullptr;
  const char* const found = classify::remove(from, end, drop, stop, kept);
  const auto from_at = static_cast<std::size_t>(from - bytes.data());
  const auto stop_at = static_cast<std::size_t>(want - bytes.data());
  const bool same_before =
      std::memcmp(bytes.data(), before.data(), from_at) == 0;
  const bool kept_right =
      kept == from + kept_want.size() &&
      std::memcmp(from, kept_want.data(), kept_want.size()) == 0;
  const bool same_after =
      std::memcmp(bytes.data() + stop_at, before.data() + stop_at,
                  bytes.size() - stop_at) == 0;
  EXPECT_TRUE(found == want && same_before && kept_right && same_after)
      << what << ": stop at " << at(found, from) << " (expected "
      << at(want, from) << ")" << (same_before ? "" : ", wrote before the run")
      << (kept_right ? "" : ", kept the wrong bytes")
      << (same_after ? "" : ", wrote at or after the stop");
}

TEST(ClassifyTest, RemoveDropsBytesUpToTheStopAndWritesNothingAfter) {
  // (drop, stop): a byte to drop and one to stop at, the stop among the
  // run's bytes or only at its end; sets of two to drop.
  const ByteSet kRoles[][2] = {
      {ByteSet{' '}, ByteSet{'|'}},
      {ByteSet{'|'}, ByteSet{' '}},
      {ByteSet{' '}, ByteSet{'\n'}},
      {ByteSet{' ', '\n'}, ByteSet{'|'}},
  };
  for (std::size_t n = 0; n <= kMaxLength; ++n) {
    for (const std::string& run : patterns(n)) {
      for (const std::size_t offset : {0, 3}) {
        for (const auto& roles : kRoles) {
          expect_remove(run, roles[0], roles[1], offset,
                        "drop " + name_of(roles[0]) + ", stop " +
                            name_of(roles[1]) + " in " +
                            describe(run, "", offset));
          if (HasFailure()) return;
        }
      }
    }
  }
}

TEST(ClassifyTest, RemoveKeepsLongTextsWithBytesToDropEverywhere) {
  // Long runs, so that what is kept falls further and further behind: a
  // byte to drop every k bytes for every k from 1 to 70 (one a line, as
  // carriage returns come, many in a block, and none in many blocks), and
  // runs of them; the stop near the start, in the middle, or at the end.
  for (std::size_t k = 1; k <= 70; ++k) {
    std::string run;
    for (std::size_t i = 0; i < 1500; ++i) {
      run += i % k == k - 1 ? 'c' : "xxbx"[i % 4];
      if (i % 97 == 0) run += std::string(i % 13, 'c');
    }
    for (const std::size_t stop_at : {run.size(), std::size_t{700},
                                      std::size_t{49}, std::size_t{0}}) {
      std::string with_stop = run;
      if (stop_at < run.size()) with_stop[stop_at] = 'a';
      expect_remove(with_stop, ByteSet{' '}, ByteSet{'|'}, k % 16,
                    "a byte to drop every " + std::to_string(k) +
                        ", stop at " + std::to_string(stop_at));
      if (HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace dirweave
