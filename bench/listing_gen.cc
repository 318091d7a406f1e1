// Writes a made-up PCBoard DIR listing of a given size, the same bytes for
// the same seed on every platform: header lines, then file entries with zero
// to five '|' continuation lines, CR LF line ends.  Used by the benchmark.
//
// Usage: dirweave_listing_gen OUTPUT BYTES [SEED]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A small generator with a fixed algorithm (splitmix64), so that a seed
// gives the same listing everywhere.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  // The next 64 random bits.
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // A number from 0 to n - 1 (n > 0).
  unsigned below(unsigned n) { return static_cast<unsigned>(next() % n); }

 private:
  std::uint64_t state_;
};

constexpr const char* kExtensions[] = {"ZIP", "ARJ", "LZH", "EXE", "TXT",
                                       "COM", "ARC", "DOC"};
constexpr const char* kFirstChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-$";

// A lower-case word of one to seven letters, sometimes with punctuation.
void add_word(Random& rnd, std::string& out) {
  static const unsigned kLengths[] = {1, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 7, 8};
  const unsigned length = kLengths[rnd.below(sizeof kLengths / sizeof *kLengths)];
  for (unsigned i = 0; i < length; ++i) {
    out += static_cast<char>('a' + rnd.below(26));
  }
  const unsigned p = rnd.below(16);
  if (p == 0) {
    out += ',';
  } else if (p == 1) {
    out += '.';
  }
}

// Words separated by single spaces (now and then two) until `width`
// characters are about used.
void add_words(Random& rnd, std::string& out, std::size_t width) {
  const std::size_t stop = out.size() + width;
  bool first = true;
  while (out.size() + 8 < stop) {
    if (!first) {
      out += rnd.below(20) == 0 ? "  " : " ";
    }
    first = false;
    add_word(rnd, out);
  }
}

void add_header(Random& rnd, std::string& out) {
  out += "\r\n";
  out += "                       Files in Library " +
         std::to_string(1 + rnd.below(60)) + "\r\n";
  out += "Filename       Size      Date      Description of File Contents\r\n";
  out += "============ ========  ========  ============================"
         "===============\r\n";
}

void add_entry(Random& rnd, std::string& out) {
  // File name and extension, padded to 13 columns.
  std::string name;
  name += kFirstChars[rnd.below(static_cast<unsigned>(std::strlen(kFirstChars)))];
  const unsigned name_length = rnd.below(8);
  for (unsigned i = 0; i < name_length; ++i) {
    name += static_cast<char>('A' + rnd.below(26));
  }
  name += '.';
  name += kExtensions[rnd.below(sizeof kExtensions / sizeof *kExtensions)];
  name.resize(13, ' ');
  out += name;
  // Size, its last digit in column 21.
  char field[32];
  std::snprintf(field, sizeof field, "%8u", 100 + rnd.below(2000000));
  out += field;
  // Date in columns 24 to 31, description from column 34.
  std::snprintf(field, sizeof field, "  %02u-%02u-%02u  ", 1 + rnd.below(12),
                1 + rnd.below(28), 80 + rnd.below(20));
  out += field;
  add_words(rnd, out, 20 + rnd.below(26));
  if (rnd.below(8) == 0) {
    out += "   ";
  }
  out += "\r\n";
  const unsigned continuations = rnd.below(6);
  for (unsigned i = 0; i < continuations; ++i) {
    out += "                               | ";
    add_words(rnd, out, 10 + rnd.below(37));
    out += "\r\n";
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: %s OUTPUT BYTES [SEED]\n", argv[0]);
    return 2;
  }
  const unsigned long long size = std::strtoull(argv[2], nullptr, 10);
  const std::uint64_t seed =
      argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1992;
  std::FILE* file = std::fopen(argv[1], "wb");
  if (file == nullptr) {
    std::fprintf(stderr, "%s: cannot create %s\n", argv[0], argv[1]);
    return 1;
  }
  Random rnd(seed);
  std::string chunk;
  unsigned long long written = 0;
  add_header(rnd, chunk);
  while (written < size) {
    if (rnd.below(500) == 0) {
      add_header(rnd, chunk);
    }
    add_entry(rnd, chunk);
    if (chunk.size() >= 65536 || written + chunk.size() >= size) {
      std::size_t take = chunk.size();
      if (written + take > size) {
        take = static_cast<std::size_t>(size - written);
      }
      if (std::fwrite(chunk.data(), 1, take, file) != take) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
      }
      written += take;
      chunk.clear();
    }
  }
  if (std::fclose(file) != 0) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
    return 1;
  }
  return 0;
}
