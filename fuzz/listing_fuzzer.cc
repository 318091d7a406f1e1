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
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "tests/doubles/memory_file.h"
#include "run/run.h"
#include "tests/model/model.h"

namespace {

using dirweave::ConvertResult;
using dirweave::MemorySink;
using dirweave::MemorySource;
namespace model = dirweave::model;
using model::kRules;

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
      dirweave::smallest_read_buffer() + block % 64 * 61,
      dirweave::TextWriter::kMinBuffer + block % 97);
  return dirweave::convert_in_memory(source, sink, buffers, mark_pos,
                                     text_pos);
}

// ------------------------------------------------------------ properties
//
// What must hold for every output, stated line by line from the rules
// (tests/model/rules.h), apart from the reference model that the output is
// compared with last.

// Lines end as the rules write them, and nothing else is a line end: no
// line end byte or removed byte (LF, CR) stands alone, and no end-of-text
// byte (Ctrl-Z) is written.
void check_line_ends(const std::string& output) {
  const std::string_view line_end = kRules.written_line_end;
  for (std::size_t i = 0; i < output.size();) {
    if (output.compare(i, line_end.size(), line_end) == 0) {
      i += line_end.size();
      continue;
    }
    const char c = output[i];
    check(c != kRules.end_of_text, "no end-of-text byte in the output");
    check(c != kRules.line_end && !model::is_one_of(c, kRules.removed),
          "no line end byte outside a line end");
    ++i;
  }
}

// The bytes that the layout adds, moves or drops: separators, dropped
// bytes, line ends, the gaps and ends the rules write, the indentation.
bool layout_byte(char c) {
  return c == kRules.line_end || c == kRules.mark ||
         c == kRules.indent_fill || model::is_one_of(c, kRules.removed) ||
         model::is_one_of(c, kRules.separators) ||
         model::is_one_of(c, kRules.dropped_at_word_start) ||
         model::is_one_of(c, kRules.written_line_end) ||
         model::is_one_of(c, kRules.gap) ||
         model::is_one_of(c, kRules.entry_end) ||
         model::is_one_of(c, kRules.continuation_end) ||
         model::is_one_of(c, kRules.entry_trimmed);
}

// The bytes without those of the layout: the words and nothing else.
std::string words_only(std::string_view text) {
  std::string words;
  for (const char c : text) {
    if (!layout_byte(c)) {
      words += c;
    }
  }
  return words;
}

bool ends_with(std::string_view text, std::string_view end) {
  return text.size() >= end.size() &&
         text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::size_t word_length_at(const std::string& line, std::size_t index) {
  std::size_t end = index;
  while (end < line.size() && !model::is_one_of(line[end], kRules.separators)) {
    ++end;
  }
  return end - index;
}

// The layout of the converted entries, stated line by line.
void check_entries(const std::string& output, std::size_t header_size,
                   const std::vector<std::string>& entry_lines, int mark_pos,
                   int text_pos) {
  const std::string indent = model::indentation(kRules, mark_pos, text_pos);
  const std::size_t text_index = static_cast<std::size_t>(text_pos) - 1;
  const std::string_view line_end = kRules.written_line_end;
  std::size_t entries = 0;
  std::string previous;  // the physical line before, in this entry
  std::size_t start = header_size;
  while (start < output.size()) {
    const std::size_t end = output.find(line_end, start);
    check(end != std::string::npos, "an entry's lines end with a line end");
    const std::string line = output.substr(start, end - start);
    start = end + line_end.size();
    check(ends_with(line, kRules.gap) ||
              ends_with(line, kRules.continuation_end) ||
              ends_with(line, kRules.entry_end),
          "an entry's lines end with a gap or the end of a line's text");
    std::size_t free_from = 0;  // words from here on must end in time
    if (model::is_entry_line(kRules, line)) {
      check(entries < entry_lines.size(), "one long line per entry");
      const std::string entry =
          model::trimmed_entry_line(kRules, entry_lines[entries]);
      check(line.compare(0, entry.size(), entry) == 0 &&
                line.compare(entry.size(), kRules.entry_end.size(),
                             kRules.entry_end) == 0,
            "a long line starts with its trimmed entry line and its end");
      ++entries;
      free_from = entry.size();
    } else {
      check(entries > 0, "nothing but entries after the first entry");
      check(line.compare(0, indent.size(), indent) == 0,
            "further lines start with the indentation and the mark");
      // The break was needed: the word that starts this line did not fit
      // after the line before, whose next byte would have been in column
      // previous.size() + 1.  (It is empty when a separator follows the
      // indentation.)
      const std::size_t first_word = word_length_at(line, text_index);
      check(previous.size() + first_word > kRules.last_column,
            "no line is broken early");
      free_from = text_index + first_word;
    }
    // Only the entry line itself and the first word of a further line may
    // reach beyond the last column.
    for (std::size_t i = free_from; i < line.size(); ++i) {
      const bool word_start =
          !model::is_one_of(line[i], kRules.separators) &&
          (i == 0 || model::is_one_of(line[i - 1], kRules.separators));
      if (word_start) {
        check(i + word_length_at(line, i) <= kRules.last_column,
              "a word that is not the first of its line ends in time");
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
  const int mark_pos =
      kRules.min_mark_pos + data[0] % (kRules.max_text_pos - kRules.min_mark_pos);
  const int text_pos = mark_pos + 1 + data[1] % (kRules.max_text_pos - mark_pos);
  const std::size_t block = data[2] == 0 ? MemorySource::kNever : data[2];
  const std::string_view listing(reinterpret_cast<const char*>(data) + 5,
                                 size - 5);
  const std::size_t fail_after = data[3] * (listing.size() + 2) / 256;
  const bool close_fails = (data[4] & 0x80) != 0;

  const std::string text = model::readable_text(kRules, listing);
  const std::vector<std::string> lines = model::split_lines(kRules, text);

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
    if (model::is_entry_line(kRules, line)) {
      entry_lines.push_back(line);
    } else if (entry_lines.empty()) {
      header += model::written(kRules, line);
    }
  }
  check(output.compare(0, header.size(), header) == 0,
        "lines before the first entry are copied unchanged");
  check_entries(output, header.size(), entry_lines, mark_pos, text_pos);
  check(output == model::convert(kRules, listing, mark_pos, text_pos),
        "the output is what the conversion rules give");

  // A read failure: reported exactly when it comes before the end of the
  // text (the first end-of-text byte, or the end of the data), and what was
  // written before it is the start of the full output.
  const std::size_t text_end = std::min(listing.find(kRules.end_of_text),
                                        listing.size());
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
