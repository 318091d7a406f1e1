// Fuzz target: converts arbitrary bytes as a listing, in memory, and checks
// what must hold for every input.
//
// The first five bytes of an input choose how it is run; the rest is the
// listing:
//   byte 0  mark_pos, 2..33
//   byte 1  text_pos, mark_pos + 1..34
//   byte 2  the most bytes one read hands out (0: the whole listing at
//           once); it also sets the size of the reader's buffer
//   byte 3  where a read failure is injected, as a fraction of the listing
//           (its top value: no failure)
//   byte 4  the room the output has, as a fraction of the whole output (low
//           seven bits), and whether closing the output fails (top bit)
//
// Each listing is converted three times: without faults, with the read
// failure and with the small output.  Any property that fails aborts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "tests/doubles/memory_file.h"
#include "run/run.h"

namespace {

using dirweave::ConvertResult;
using dirweave::MemorySink;
using dirweave::MemorySource;
using dirweave::to_dos_line_ends;

constexpr char kCtrlZ = 26;

void check(bool holds, const char* property) {
  if (!holds) {
    std::fprintf(stderr, "property failed: %s\n", property);
    std::abort();
  }
}

using Outcome = dirweave::MemoryOutcome;

Outcome convert(std::string_view listing, int mark_pos, int text_pos,
                std::size_t block, std::size_t fail_after,
                std::size_t capacity, bool close_fails) {
  MemorySource source(listing, block, fail_after);
  MemorySink sink(capacity, close_fails);
  // From the smallest buffer the reader takes to a few kilobytes.
  dirweave::MemoryBuffers buffers(
      dirweave::smallest_read_buffer(mark_pos, text_pos) + block % 64 * 61,
      dirweave::TextWriter::kMinBuffer + block % 97);
  return dirweave::convert_in_memory(source, sink, buffers, mark_pos,
                                     text_pos);
}

// ------------------------------------------------------------ the model
//
// A plain, slow statement of the conversion rules, written apart from the
// program's code, for the output to be compared against.

// The text the program reads: up to the first Ctrl-Z, without CRs.
std::string readable_text(std::string_view input) {
  std::string text;
  for (const char c : input) {
    if (c == kCtrlZ) {
      break;
    }
    if (c != '\r') {
      text += c;
    }
  }
  return text;
}

// The text's lines, each with its line feed (the last may have none).
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t lf = text.find('\n', start);
    const std::size_t end = lf == std::string::npos ? text.size() : lf + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

bool model_entry_line(const std::string& line) {
  if (line.size() < 29) {
    return false;
  }
  const char first = line[0];
  const bool name_start = (first >= 'A' && first <= 'Z') ||
                          (first >= '0' && first <= '9') ||
                          std::string_view("!$#@_-{}~%^()").find(first) !=
                              std::string_view::npos;
  return name_start && line[20] >= '0' && line[20] <= '9' &&
         line[25] == '-' && line[28] == '-';
}

// The entry line without its trailing spaces and line feed.
std::string trimmed(const std::string& line) {
  std::size_t length = line.size();
  while (length > 0 && (line[length - 1] == ' ' || line[length - 1] == '\n')) {
    --length;
  }
  return line.substr(0, length);
}

std::string model(const std::vector<std::string>& lines, std::size_t mark_pos,
                  std::size_t text_pos) {
  std::string out;
  std::string entry;  // the pending long line, without its final line feed
  bool pending = false;
  std::size_t column = 0;  // where the next byte of `entry` goes
  for (const std::string& line : lines) {
    if (model_entry_line(line)) {
      if (pending) {
        out += to_dos_line_ends(entry + "\n");
      }
      entry = trimmed(line) + " ";
      column = entry.size() + 1;
      pending = true;
    } else if (!pending) {
      out += to_dos_line_ends(line);
    } else {
      bool at_start = true;
      std::size_t i = 0;
      while (i < line.size()) {
        const char c = line[i];
        if (c == '\n' || c == '|' || (c == ' ' && at_start)) {
          ++i;
          continue;
        }
        at_start = false;
        std::size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\n') {
          ++j;
        }
        if (j - i + column > 79) {
          entry += "\n" + std::string(mark_pos - 1, ' ') + "|" +
                   std::string(text_pos - mark_pos - 1, ' ');
          column = text_pos;
        }
        entry += line.substr(i, j - i);
        column += j - i;
        i = j;
        if (i < line.size() && line[i] == ' ') {
          while (i < line.size() && line[i] == ' ') {
            ++i;
          }
          entry += ' ';
          ++column;
        }
      }
      entry += ' ';
      ++column;
    }
  }
  if (pending) {
    out += to_dos_line_ends(entry + "\n");
  }
  return out;
}

// ------------------------------------------------------------ properties

// Lines end in CR LF only, and no Ctrl-Z is written.
void check_line_ends(const std::string& output) {
  for (std::size_t i = 0; i < output.size(); ++i) {
    check(output[i] != kCtrlZ, "no Ctrl-Z in the output");
    if (output[i] == '\r') {
      check(i + 1 < output.size() && output[i + 1] == '\n',
            "every CR is followed by LF");
    }
    if (output[i] == '\n') {
      check(i > 0 && output[i - 1] == '\r', "every LF follows a CR");
    }
  }
}

// The bytes without spaces, '|', CR and LF: the words and nothing else.
std::string words_only(std::string_view text) {
  std::string words;
  for (const char c : text) {
    if (c != ' ' && c != '|' && c != '\r' && c != '\n') {
      words += c;
    }
  }
  return words;
}

std::size_t word_length_at(const std::string& line, std::size_t index) {
  std::size_t end = index;
  while (end < line.size() && line[end] != ' ') {
    ++end;
  }
  return end - index;
}

// The layout of the converted entries, stated line by line.
void check_entries(const std::string& output, std::size_t header_size,
                   const std::vector<std::string>& entry_lines,
                   std::size_t mark_pos, std::size_t text_pos) {
  const std::string indent = std::string(mark_pos - 1, ' ') + "|" +
                             std::string(text_pos - mark_pos - 1, ' ');
  std::size_t entries = 0;
  std::size_t entry_length = 0;  // of the trimmed entry line now being laid
  std::string previous;          // the physical line before, in this entry
  std::size_t start = header_size;
  while (start < output.size()) {
    const std::size_t end = output.find("\r\n", start);
    check(end != std::string::npos, "an entry's lines end in CR LF");
    const std::string line = output.substr(start, end - start);
    start = end + 2;
    check(!line.empty() && line.back() == ' ',
          "an entry's lines end with a space");
    std::size_t free_from = 0;  // words from here on must end by column 78
    if (model_entry_line(line)) {
      check(entries < entry_lines.size(), "one long line per entry");
      const std::string entry = trimmed(entry_lines[entries]) + " ";
      check(line.compare(0, entry.size(), entry) == 0,
            "a long line starts with its trimmed entry line and a space");
      ++entries;
      entry_length = entry.size() - 1;
      free_from = entry_length;
    } else {
      check(entries > 0, "nothing but entries after the first entry");
      check(line.compare(0, indent.size(), indent) == 0,
            "further lines start with the indentation and the '|'");
      // The break was needed: the word that starts this line did not fit
      // after the line before.  (It is empty when a space follows the
      // indentation.)
      const std::size_t first_word = word_length_at(line, text_pos - 1);
      check(previous.size() + first_word >= 79, "no line is broken early");
      free_from = text_pos - 1 + first_word;
    }
    // Only the entry line itself and the first word of a further line may
    // reach beyond column 78.
    for (std::size_t i = free_from; i < line.size(); ++i) {
      if (line[i] != ' ' && (i == 0 || line[i - 1] == ' ')) {
        check(i + word_length_at(line, i) <= 78,
              "a word that is not the first of its line ends by column 78");
      }
    }
    previous = line;
  }
  check(entries == entry_lines.size(), "every entry is written");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size < 5) {
    return 0;
  }
  const int mark_pos = 2 + data[0] % 32;
  const int text_pos = mark_pos + 1 + data[1] % (34 - mark_pos);
  const std::size_t block = data[2] == 0 ? MemorySource::kNever : data[2];
  const std::string_view listing(reinterpret_cast<const char*>(data) + 5,
                                 size - 5);
  const std::size_t fail_after = data[3] * (listing.size() + 2) / 256;
  const bool close_fails = (data[4] & 0x80) != 0;

  const std::string text = readable_text(listing);
  const std::vector<std::string> lines = split_lines(text);

  // Without faults.
  const Outcome full =
      convert(listing, mark_pos, text_pos, block, MemorySource::kNever,
              MemorySource::kNever, false);
  check(full.result == ConvertResult::kDone && full.closed,
        "a listing without faults converts");
  const std::string& output = full.output;
  check_line_ends(output);
  check(words_only(output) == words_only(text),
        "every word is kept, in order, and nothing is added");
  std::string header;
  std::vector<std::string> entry_lines;
  for (const std::string& line : lines) {
    if (model_entry_line(line)) {
      entry_lines.push_back(line);
    } else if (entry_lines.empty()) {
      header += to_dos_line_ends(line);
    }
  }
  check(output.compare(0, header.size(), header) == 0,
        "lines before the first entry are copied unchanged");
  check_entries(output, header.size(), entry_lines,
                static_cast<std::size_t>(mark_pos),
                static_cast<std::size_t>(text_pos));
  check(output == model(lines, static_cast<std::size_t>(mark_pos),
                        static_cast<std::size_t>(text_pos)),
        "the output is what the conversion rules give");

  // A read failure: reported exactly when it comes before the end of the
  // text (the first Ctrl-Z, or the end of the data), and what was written
  // before it is the start of the full output.
  const std::size_t text_end = listing.find(kCtrlZ) == std::string_view::npos
                                   ? listing.size()
                                   : listing.find(kCtrlZ);
  const Outcome broken = convert(listing, mark_pos, text_pos, block,
                                 fail_after, MemorySource::kNever, false);
  check(broken.closed, "closing after a read failure works");
  if (fail_after <= text_end) {
    check(broken.result == ConvertResult::kReadError,
          "a read failure is reported");
    check(output.compare(0, broken.output.size(), broken.output) == 0,
          "before a read failure, the output is the start of the full one");
  } else {
    check(broken.result == ConvertResult::kDone,
          "a failure after the end of the text loses nothing");
    check(broken.output == output, "the output is complete");
  }

  // Too little room for the output, or a failing close: success only when
  // all of it was written.
  const std::size_t capacity = (data[4] & 0x7f) * (output.size() + 2) / 128;
  const Outcome cramped = convert(listing, mark_pos, text_pos, block,
                                  MemorySource::kNever, capacity, close_fails);
  const bool fits = output.size() <= capacity;
  check((cramped.result == ConvertResult::kDone && cramped.closed) ==
            (fits && !close_fails),
        "success is reported exactly when the whole output was written");
  if (cramped.result == ConvertResult::kWriteError) {
    check(!cramped.closed, "closing reports an earlier write failure");
  }
  check(output.compare(0, cramped.output.size(), cramped.output) == 0,
        "what was written is the start of the full output");
  return 0;
}
