// The reference model of the conversion: a plain, slow statement of the
// rules in rules.h, written apart from the program's code, for its output
// to be compared with.  It reads the whole input, splits it into lines and
// converts them one after the other, as the rules say, with nothing held
// back and no limit: a line of any length is one line (it is never cut
// into pieces), a NUL byte is a byte like any other, and an entry of any
// length is converted whole.
#ifndef DIRWEAVE_TESTS_MODEL_MODEL_H_
#define DIRWEAVE_TESTS_MODEL_MODEL_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tests/model/rules.h"

namespace dirweave {
namespace model {

inline bool is_one_of(char c, std::string_view bytes) {
  return bytes.find(c) != std::string_view::npos;
}

// The text the reader hands on: the input up to its first end-of-text
// byte, without the removed bytes.
inline std::string readable_text(const Rules& rules, std::string_view input) {
  std::string text;
  for (const char c : input) {
    if (c == rules.end_of_text) {
      break;
    }
    if (!is_one_of(c, rules.removed)) {
      text += c;
    }
  }
  return text;
}

// The lines of a text, each with its line end (the last may have none).
inline std::vector<std::string> split_lines(const Rules& rules,
                                            std::string_view text) {
  std::vector<std::string> lines;
  std::string line;
  for (const char c : text) {
    line += c;
    if (c == rules.line_end) {
      lines.push_back(line);
      line.clear();
    }
  }
  if (!line.empty()) {
    lines.push_back(line);
  }
  return lines;
}

// `text` as the output file holds it: each line end written as the rules
// say.
inline std::string written(const Rules& rules, std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == rules.line_end) {
      out += rules.written_line_end;
    } else {
      out += c;
    }
  }
  return out;
}

// True if `line` (a line of the text) begins a file entry.
inline bool is_entry_line(const Rules& rules, std::string_view line) {
  for (const ColumnTest& test : rules.entry_columns) {
    const std::size_t index = test.column - 1;
    if (index >= line.size() || !is_one_of(line[index], test.bytes)) {
      return false;
    }
  }
  return true;
}

// An entry line without the bytes trimmed from its end.
inline std::string trimmed_entry_line(const Rules& rules,
                                      std::string_view line) {
  while (!line.empty() && is_one_of(line.back(), rules.entry_trimmed)) {
    line.remove_suffix(1);
  }
  return std::string(line);
}

// The start of a further physical line of an entry, up to column text_pos.
inline std::string indentation(const Rules& rules, int mark_pos,
                               int text_pos) {
  return std::string(static_cast<std::size_t>(mark_pos - 1),
                     rules.indent_fill) +
         rules.mark +
         std::string(static_cast<std::size_t>(text_pos - mark_pos - 1),
                     rules.indent_fill);
}

// The output the program writes for `input`, with the '|' (the mark) in
// column mark_pos and further lines' text from column text_pos.
inline std::string convert(const Rules& rules, std::string_view input,
                           int mark_pos, int text_pos) {
  std::string out;
  std::string entry;  // the pending entry's text, without its final line end
  bool pending = false;
  std::size_t column = 0;  // where the next byte of `entry` goes
  for (const std::string& line :
       split_lines(rules, readable_text(rules, input))) {
    if (is_entry_line(rules, line)) {
      if (pending) {
        out += written(rules, entry + rules.line_end);
      }
      entry = trimmed_entry_line(rules, line) + std::string(rules.entry_end);
      column = entry.size() + 1;
      pending = true;
      continue;
    }
    if (!pending) {
      out += written(rules, line);  // before the first entry: unchanged
      continue;
    }
    // A continuation line: its words, re-wrapped onto the entry.
    bool line_start = true;  // no word of this line yet
    std::size_t i = 0;
    while (i < line.size()) {
      const char c = line[i];
      if (c == rules.line_end || is_one_of(c, rules.dropped_at_word_start) ||
          (line_start && is_one_of(c, rules.separators))) {
        ++i;
        continue;
      }
      line_start = false;
      // The word: up to a separator or the line end.  It is empty when a
      // separator stands where it would start.
      std::size_t end = i;
      while (end < line.size() && line[end] != rules.line_end &&
             !is_one_of(line[end], rules.separators)) {
        ++end;
      }
      const std::size_t size = end - i;
      // It would end in column + size - 1: past the last column, it starts
      // a further physical line.
      if (column + size > rules.last_column + 1) {
        entry += rules.line_end + indentation(rules, mark_pos, text_pos);
        column = static_cast<std::size_t>(text_pos);
      }
      entry.append(line, i, size);
      column += size;
      i = end;
      // A run of separators after it is one gap.
      if (i < line.size() && is_one_of(line[i], rules.separators)) {
        while (i < line.size() && is_one_of(line[i], rules.separators)) {
          ++i;
        }
        entry += rules.gap;
        column += rules.gap.size();
      }
    }
    entry += rules.continuation_end;
    column += rules.continuation_end.size();
  }
  if (pending) {
    out += written(rules, entry + rules.line_end);
  }
  return out;
}

}  // namespace model
}  // namespace dirweave

#endif  // DIRWEAVE_TESTS_MODEL_MODEL_H_
