// Writes a made-up PCBoard DIR listing of exactly BYTES bytes, the same bytes
// for the same seed on every platform.  Used by the benchmark.
//
// Usage: dirweave_listing_gen [--shape=SHAPE] OUTPUT BYTES [SEED]
//
// SHAPE (the option may stand anywhere on the command line):
//   realistic  the default: header lines, then file entries with zero to five
//              '|' continuation lines, CR LF line ends; the last line is cut
//              off where the bytes run out.
//   entry      one entry line followed by nothing but '|' continuation lines
//              (31 spaces, '|', a space, then 10 to 46 characters of words),
//              CR LF line ends, so the whole listing is a single entry.  The
//              last two lines may carry less text, so that the listing ends
//              with a whole line.
//   line       one line of words with no line end at all: it stands before
//              any entry, so the program copies it whole.
// The words of the last two shapes are lower-case, one to eight letters,
// separated by single spaces.  SEED defaults to 1992 for every shape.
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

// Writes the realistic listing; false if the file cannot be written.
bool write_realistic(Random& rnd, std::FILE* file, unsigned long long size) {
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
        return false;
      }
      written += take;
      chunk.clear();
    }
  }
  return true;
}

// Collects bytes and writes them in pieces of about 64 KiB, dropping
// whatever would go past the size asked for.
class Output {
 public:
  Output(std::FILE* file, unsigned long long size) : file_(file), left_(size) {}

  // The bytes still to come before the size is reached.
  unsigned long long left() const { return left_; }

  void put(const std::string& bytes) {
    const std::size_t take = static_cast<std::size_t>(
        bytes.size() < left_ ? bytes.size() : left_);
    buffer_.append(bytes, 0, take);
    left_ -= take;
    if (buffer_.size() >= 65536) {
      flush();
    }
  }

  // Writes what is collected; false once any write has failed.
  bool flush() {
    if (!buffer_.empty() &&
        std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) {
      ok_ = false;
    }
    buffer_.clear();
    return ok_;
  }

 private:
  std::FILE* file_;
  unsigned long long left_;
  std::string buffer_;
  bool ok_ = true;
};

// Appends a word of one to eight lower-case letters and, unless the run of
// `left` characters ends with it, a space, and counts them off `left` (> 0).
// A run never starts or ends with a space and has exactly `left` characters.
void add_run_word(Random& rnd, std::string& out, unsigned long long& left) {
  unsigned length = left <= 8 ? static_cast<unsigned>(left) : 1 + rnd.below(8);
  if (length + 1 == left) {
    --length;  // a space as the last character would end the run
  }
  for (unsigned i = 0; i < length; ++i) {
    out += static_cast<char>('a' + rnd.below(26));
  }
  left -= length;
  if (left > 0) {
    out += ' ';
    --left;
  }
}

// The one entry line of the "entry" shape: the last digit of the size in
// column 21, the dashes of the date in columns 26 and 29.
constexpr char kHugeEntry[] =
    "HUGE.ZIP       123456  03-14-92  One entry of many lines\r\n";
static_assert(kHugeEntry[20] >= '0' && kHugeEntry[20] <= '9' &&
                  kHugeEntry[25] == '-' && kHugeEntry[28] == '-',
              "the entry line must pass the entry-line test");
constexpr const char* kContinuation = "                               | ";
constexpr unsigned long long kContinuationLength = 33;  // with the "| "
constexpr unsigned long long kMaxText = 46;

bool write_one_entry(Random& rnd, std::FILE* file, unsigned long long size) {
  Output out(file, size);
  out.put(kHugeEntry);
  std::string line;
  constexpr unsigned long long kShortest = kContinuationLength + 10 + 2;
  while (out.left() > 0) {
    const unsigned long long left = out.left();
    unsigned long long text = 10 + rnd.below(37);
    if (left <= kContinuationLength + kMaxText + 2) {
      // The last line, ending right at the size (cut off if even its
      // prefix and one letter do not fit).
      text = left > kContinuationLength + 2 ? left - kContinuationLength - 2 : 1;
    } else if (left - (kContinuationLength + text + 2) < kShortest) {
      // Leaves just room for a last line of 10 characters.
      text = left - kShortest - kContinuationLength - 2;
    }
    line = kContinuation;
    while (text > 0) {
      add_run_word(rnd, line, text);
    }
    line += "\r\n";
    out.put(line);
  }
  return out.flush();
}

bool write_one_line(Random& rnd, std::FILE* file, unsigned long long size) {
  Output out(file, size);
  std::string words;
  unsigned long long left = size;
  while (left > 0) {
    words.clear();
    while (left > 0 && words.size() < 65536) {
      add_run_word(rnd, words, left);
    }
    out.put(words);
  }
  return out.flush();
}

}  // namespace

int main(int argc, char** argv) {
  const char* shape = "realistic";
  const char* args[3] = {nullptr, nullptr, nullptr};
  int count = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--shape=", 8) == 0) {
      shape = argv[i] + 8;
    } else if (count < 3) {
      args[count++] = argv[i];
    } else {
      count = 4;  // too many
    }
  }
  bool (*write)(Random&, std::FILE*, unsigned long long) = nullptr;
  if (std::strcmp(shape, "realistic") == 0) {
    write = write_realistic;
  } else if (std::strcmp(shape, "entry") == 0) {
    write = write_one_entry;
  } else if (std::strcmp(shape, "line") == 0) {
    write = write_one_line;
  }
  if (count < 2 || count > 3 || write == nullptr) {
    std::fprintf(stderr,
                 "usage: %s [--shape=realistic|entry|line] OUTPUT BYTES "
                 "[SEED]\n",
                 argv[0]);
    return 2;
  }
  const unsigned long long size = std::strtoull(args[1], nullptr, 10);
  const std::uint64_t seed =
      count > 2 ? std::strtoull(args[2], nullptr, 10) : 1992;
  std::FILE* file = std::fopen(args[0], "wb");
  if (file == nullptr) {
    std::fprintf(stderr, "%s: cannot create %s\n", argv[0], args[0]);
    return 1;
  }
  Random rnd(seed);
  const bool written = write(rnd, file, size);
  if (std::fclose(file) != 0 || !written) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], args[0]);
    return 1;
  }
  return 0;
}
