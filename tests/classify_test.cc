// The byte classifiers against plain byte loops, on every length up to 70
// (more than four steps of sixteen), the bytes of interest everywhere, and
// garbage after the end of every run.  This file is built once for the
// classifier the build picks (SSE2 on x86-64, the 386 one on the i386) and
// once more with DIRWEAVE_NO_SIMD, for the byte loops of classify/i386.h.
#include "classify/classify.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace dirweave {
namespace {

using classify::kOverread;

#if defined(DIRWEAVE_NO_SIMD)
static_assert(kOverread == 0, "DIRWEAVE_NO_SIMD picks the byte loops");
#elif defined(__SSE2__)
static_assert(kOverread == 48, "an SSE2 build picks the SSE2 classifier");
#endif

// The bytes after the end of a run: at least the kOverread that may be
// read, so that a routine that looks past the end finds them.
constexpr std::size_t kTrailer = 48;
static_assert(kOverread <= kTrailer, "the trailer covers the overread");

constexpr std::size_t kMaxLength = 70;

// The patterns are spelt in letters, placed as these bytes: the byte
// looked for (a space), two that may follow it ('|' and a line feed), and
// every other byte (a high one).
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

// The runs of length n: without the byte, with it everywhere, once at each
// position, twice (adjacent, with the last byte, 16 apart), followed at each
// position by 'a' or 'b', and everywhere but at one position.
std::vector<std::string> patterns(std::size_t n) {
  std::vector<std::string> all = {std::string(n, 'x'), std::string(n, 'c')};
  std::string alternate;
  for (std::size_t i = 0; i < n; ++i) {
    alternate += i % 2 == 0 ? 'c' : 'x';
  }
  all.push_back(alternate);
  for (std::size_t i = 0; i < n; ++i) {
    std::string one(n, 'x');
    one[i] = 'c';
    all.push_back(one);
    std::string with_last = one;
    with_last[n - 1] = 'c';
    all.push_back(with_last);
    if (i + 1 < n) {
      for (const char next : {'c', 'a', 'b'}) {
        std::string pair = one;
        pair[i + 1] = next;
        all.push_back(pair);
      }
    }
    if (i + 16 < n) {
      std::string apart = one;
      apart[i + 16] = 'c';
      all.push_back(apart);
    }
    std::string all_but(n, 'c');
    all_but[i] = 'a';
    all.push_back(all_but);
  }
  return all;
}

// What follows the run: the byte looked for, a follower, both, either one
// from the second byte on, or neither.
const char* const kTrailers[] = {"cccccccccccccccc", "aaaaaaaaaaaaaaaa",
                                 "cacacacacacacaca", "xcxcxcxcxcxcxcxc",
                                 "xaxaxaxaxaxaxaxa", "xxxxxxxxxxxxxxxx"};

// A run of bytes at a chosen alignment, `gap` bytes after a destination
// `to`, with its trailer after it and guard bytes all around.
struct Region {
  Region(const std::string& run, const std::string& trailer, std::size_t offset,
         std::size_t gap = 0) {
    std::memset(bytes, kGuard, sizeof bytes);
    to = bytes + 64 + offset;
    from = to + gap;
    for (std::size_t i = 0; i < run.size(); ++i) {
      from[i] = byte_of(run[i]);
    }
    end = from + run.size();
    for (std::size_t i = 0; i < trailer.size(); ++i) {
      end[i] = byte_of(trailer[i]);
    }
  }
  alignas(64) char bytes[256];
  char* to;
  char* from;
  char* end;
};

std::string describe(const std::string& run, const char* trailer,
                     std::size_t offset) {
  return "run \"" + run + "\" (" + std::to_string(run.size()) +
         " bytes), then \"" + trailer + "\", at offset " +
         std::to_string(offset) + " (c: space, a: '|', b: LF, x: 0xB0)";
}

const char* find_loop(const char* p, const char* end, char c) {
  while (p != end && *p != c) ++p;
  return p;
}

const char* skip_loop(const char* p, const char* end, char c) {
  while (p != end && *p == c) ++p;
  return p;
}

const char* find_pair_or_loop(const char* p, const char* end, char c, char a,
                              char b, char lone) {
  for (; p != end; ++p) {
    if (*p == lone || (p[0] == c && end - p >= 2 && (p[1] == a || p[1] == b)))
      return p;
  }
  return end;
}

const char* skip_either_loop(const char* p, const char* end, char a, char b) {
  while (p != end && (*p == a || *p == b)) ++p;
  return p;
}

const char* find_last_loop(const char* p, const char* end, char c) {
  const char* found = nullptr;
  for (; p != end; ++p) {
    if (*p == c) found = p;
  }
  return found;
}

// Position of `at` in the run that starts at `from`, for messages.
std::ptrdiff_t at(const char* p, const char* from) {
  return p == nullptr ? -1 : p - from;
}

TEST(ClassifyTest, FindSkipAndFindLastAgreeWithByteLoops) {
  for (std::size_t n = 0; n <= kMaxLength; ++n) {
    for (const std::string& run : patterns(n)) {
      for (const char* trailer : kTrailers) {
        for (const std::size_t offset : {0, 1, 8, 15}) {
          const Region r(run, trailer, offset);
          for (const char letter : {'c', 'a', 'x'}) {
            const char c = byte_of(letter);
            const char* const found = classify::find(r.from, r.end, c);
            const char* const skipped = classify::skip(r.from, r.end, c);
            const char* const last = classify::find_last(r.from, r.end, c);
            const char* const either =
                classify::skip_either(r.from, r.end, c, '|');
            const char* const want_either =
                skip_either_loop(r.from, r.end, c, '|');
            const char* const want_found = find_loop(r.from, r.end, c);
            const char* const want_skipped = skip_loop(r.from, r.end, c);
            const char* const want_last = find_last_loop(r.from, r.end, c);
            if (found != want_found || skipped != want_skipped ||
                last != want_last || either != want_either) {
              ADD_FAILURE()
                  << "byte '" << letter << "' in "
                  << describe(run, trailer, offset) << ": find "
                  << at(found, r.from) << " (expected "
                  << at(want_found, r.from) << "), skip " << at(skipped, r.from)
                  << " (expected " << at(want_skipped, r.from)
                  << "), find_last " << at(last, r.from) << " (expected "
                  << at(want_last, r.from) << "), skip_either "
                  << at(either, r.from) << " (expected "
                  << at(want_either, r.from) << ")";
              return;
            }
          }
        }
      }
    }
  }
}

TEST(ClassifyTest, FindPairOrAgreesWithByteLoop) {
  // (c, next_a, next_b, lone): two followers and the line feed alone; the
  // byte itself as a follower; a follower that is the byte looked for in
  // the others; a lone byte that is every other byte.
  const char* const kPairs[] = {"cabb", "ccab", "axcb", "cabx"};
  for (std::size_t n = 0; n <= kMaxLength; ++n) {
    for (const std::string& run : patterns(n)) {
      for (const char* trailer : kTrailers) {
        for (const std::size_t offset : {0, 1, 8, 15}) {
          const Region r(run, trailer, offset);
          for (const char* pair : kPairs) {
            const char c = byte_of(pair[0]);
            const char a = byte_of(pair[1]);
            const char b = byte_of(pair[2]);
            const char lone = byte_of(pair[3]);
            const char* const found =
                classify::find_pair_or(r.from, r.end, c, a, b, lone);
            const char* const want =
                find_pair_or_loop(r.from, r.end, c, a, b, lone);
            if (found != want) {
              ADD_FAILURE()
                  << "pair \"" << pair << "\" in "
                  << describe(run, trailer, offset) << ": " << at(found, r.from)
                  << ", expected " << at(want, r.from);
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

TEST(ClassifyTest, CopyCopiesTheRunAndAtMostTheOverreadAfterIt) {
  for (std::size_t n = 0; n <= kMaxLength; ++n) {
    const std::string source = ramp(n + kTrailer);
    for (std::size_t from_offset = 0; from_offset < 16; ++from_offset) {
      for (std::size_t to_offset = 0; to_offset < 16; ++to_offset) {
        alignas(64) char from[160];
        alignas(64) char to[192];
        std::memcpy(from + from_offset, source.data(), source.size());
        std::memset(to, kGuard, sizeof to);
        classify::copy(to + 16 + to_offset, from + from_offset, n);
        // Before the copy and after its overread: untouched; the run:
        // copied; the overread: untouched or copied.
        std::string want(sizeof to, kGuard);
        want.replace(16 + to_offset, n, source, 0, n);
        for (std::size_t i = 0; i < sizeof to; ++i) {
          const std::size_t k = i - (16 + to_offset);
          const bool overread =
              i >= 16 + to_offset && k >= n && k < n + kOverread;
          if (to[i] != want[i] && !(overread && to[i] == source[k])) {
            ADD_FAILURE() << n << " bytes from offset " << from_offset
                          << " to offset " << to_offset << ": byte " << i
                          << " of the destination is '" << to[i] << "'";
            return;
          }
        }
      }
    }
  }
}

TEST(ClassifyTest, MoveDownCopiesOverlappingRunsDownwards) {
  for (std::size_t n = 0; n <= kMaxLength; ++n) {
    const std::string source = ramp(n);
    for (const std::size_t gap : {1, 15, 16, 17, 40}) {
      for (const std::size_t offset : {0, 1, 15}) {
        alignas(64) char bytes[256];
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

TEST(ClassifyTest, RemoveDropsBytesUpToTheStopAndWritesNothingAfter) {
  // (drop, stop): many bytes to drop, so that what is kept moves down by
  // every distance from 1 to 70; the stop among them, or only at the end.
  const char* const kRoles[] = {"ca", "ac", "cb", "xc"};
  for (std::size_t n = 0; n <= kMaxLength; ++n) {
    for (const std::string& run : patterns(n)) {
      for (const char* trailer : kTrailers) {
        for (const std::size_t offset : {0, 3}) {
          for (const char* roles : kRoles) {
            Region r(run, trailer, offset);
            const char drop = byte_of(roles[0]);
            const char stop = byte_of(roles[1]);
            *r.end = stop;  // the stop that the routine may rely on
            const std::string before(r.bytes, sizeof r.bytes);
            const char* const want = find_loop(r.from, r.end + 1, stop);
            std::string kept_want;
            for (const char* q = r.from; q != want; ++q) {
              if (*q != drop) kept_want += *q;
            }
            char* kept = nullptr;
            const char* const found =
                classify::remove(r.from, r.end, drop, stop, kept);
            const auto from_at = static_cast<std::size_t>(r.from - r.bytes);
            const auto stop_at = static_cast<std::size_t>(want - r.bytes);
            // What is kept lands at `from`; nothing before it, and nothing
            // at or after the stop, changes.
            const bool same_before =
                std::memcmp(r.bytes, before.data(), from_at) == 0;
            const bool kept_right =
                kept == r.from + kept_want.size() &&
                std::memcmp(r.from, kept_want.data(), kept_want.size()) == 0;
            const bool same_after =
                std::memcmp(r.bytes + stop_at, before.data() + stop_at,
                            sizeof r.bytes - stop_at) == 0;
            if (found != want || !same_before || !kept_right || !same_after) {
              ADD_FAILURE()
                  << "drop '" << roles[0] << "', stop '" << roles[1] << "', in "
                  << describe(run, trailer, offset) << ": stop "
                  << at(found, r.from) << " (expected " << at(want, r.from)
                  << ")" << (same_before ? "" : ", wrote before the run")
                  << (kept_right ? "" : ", kept the wrong bytes")
                  << (same_after ? "" : ", wrote at or after the stop");
              return;
            }
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace dirweave
