// The text of a PCBoard DIR listing, read as lines, words and gaps.
//
// The tokenizer is the one place that knows bytes: it names the byte
// classes of the text (below), decides each line's kind once (a line
// before the first entry, copied unchanged; an entry line, which begins a
// file entry; a continuation line, any other after the first entry), and
// tells the layout what the text holds, in order: a line's text, the words
// of a description and the gaps between them, the end of each line.  The
// layout alone decides where each goes (see Layout).
//
// It takes the text in pieces of any size, cut anywhere (TextReader), and
// tells the layout about every byte as soon as what it is is known.  Where
// that needs more of the text (the first bytes of a line, which decide its
// kind; the start of a word that may still fit on its line), it leaves the
// bytes untaken, and the reader gives them again with what follows.
#ifndef DIRWEAVE_CONVERT_TOKENIZER_H_
#define DIRWEAVE_CONVERT_TOKENIZER_H_

#include <cstddef>
#include <cstdint>

#include "classify/classify.h"
#include "convert/layout.h"

namespace dirweave {

class Tokenizer {
 public:
  // The byte classes of the text.
  // The line end.
  static constexpr classify::ByteSet kLineEnd{'\n'};
  // The bytes that separate words.
  static constexpr classify::ByteSet kSeparators{' '};
  // The bytes dropped where a word would start (a PCBoard continuation
  // line starts with spaces, '|' and a space).
  static constexpr classify::ByteSet kDropped{'|'};
  // The bytes dropped from the end of an entry line.
  static constexpr classify::ByteSet kTrimmed{' '};

  // The first bytes of a line, which decide whether it begins an entry
  // (see is_entry_line()).
  static constexpr std::size_t kLineHead = 29;
  // Bytes after a piece that may be read.
  static constexpr std::size_t kPadding = classify::kOverread;

  explicit Tokenizer(Layout& layout) : layout_(layout) {}

  // Takes the piece [data, data + size) as far as what it holds is known,
  // and returns how many of its bytes it took.  The rest, at most
  // most_kept() bytes, must begin the next piece (TextReader::keep()).
  // `last`: the text ends with this piece, which is then taken whole.
  // REQUIRES: kPadding readable bytes follow the piece.
  std::size_t convert(const char* data, std::size_t size, bool last);

  // Ends the text: its last line, and the pending entry.  REQUIRES: called
  // once, after the last piece.
  void finish();

  // The most bytes convert() leaves untaken, with a layout of `settings`:
  // the first bytes of a line, or the start of a word that may still fit.
  static std::size_t most_kept(const Settings& settings) {
    const std::size_t room = Layout::most_room(settings);
    return room > kLineHead - 1 ? room : kLineHead - 1;
  }

 private:
  // Runs of words: the gaps of one byte that a run may hold (those the
  // layout writes as they are), the bytes after a separator that end a
  // run (a second separator, or a byte dropped where a word would start),
  // and the separators no run holds.
  static constexpr classify::ByteSet kRunGaps =
      kSeparators.only(Layout::writes_as_is);
  static constexpr classify::ByteSet kRunEnders = kSeparators | kDropped;
  static constexpr classify::ByteSet kOtherGaps =
      kSeparators.without(kRunGaps);
  // The bytes before a continuation line's first word.
  static constexpr classify::ByteSet kPrefix = kSeparators | kDropped;

  // Where the gaps of a run are, for the layout.
  struct Gaps {
    static const char* first(const char* p, const char* end) {
      return classify::first_in(p, end, kRunGaps);
    }
    static const char* last(const char* p, const char* end) {
      return classify::last_in(p, end, kRunGaps);
    }
  };

  // The kind of the line being read.
  enum class Line {
    kStart,         // none yet: the next byte begins a line
    kCopy,          // a line before the first entry, copied unchanged
    kEntry,         // an entry line
    kContinuation,  // any other line after the first entry line
  };

  // Where a continuation line stands, at the end of a piece.
  enum class At {
    kPrefix,    // before its first word: separators and dropped bytes go
    kGap,       // in a gap, which more separators continue
    kDropping,  // after a gap, where a word would start: dropped bytes go,
                // and a separator makes an empty word
    kLongWord,  // in a word too long for its line, being written
  };

  // Decides the kind of the line that starts at p (the one place where a
  // line's kind is decided), and begins an entry at an entry line.
  // Returns null if its first bytes must come again with more; else an
  // entry line's line feed (or end, if it is not here), or p.
  const char* begin_line(const char* p, const char* end, bool last);

  // Take the current line's bytes in [p, end), as its kind says, and
  // return where they stopped: at end, after the line's line feed (the
  // line then ends), or (a continuation line) at a word to come again.
  const char* copy_line(const char* p, const char* end);
  // (entry_line() is told where the line's line feed is, or end, and the
  // first byte, from p on, that trimming its end may reach.)
  const char* entry_line(const char* p, const char* from, const char* feed,
                         const char* end);
  const char* continuation(const char* p, const char* end, bool last);

  // The end of the run of words at p: the first gap of another kind than
  // a run holds (a separator followed by another or by a dropped byte, or
  // one the layout does not write as it is), the line feed, or end.
  DIRWEAVE_HOT static const char* run_end_from(const char* p,
                                               const char* end) {
    const char* const stop =
        classify::first_followed_by(p, end, kSeparators, kRunEnders, kLineEnd);
    return classify::first_in(p, stop, kOtherGaps);
  }

  // A continuation line's run of words from p reaches the end of a piece
  // that is not the last: the words up to its last gap are placed, and the
  // last word, which may go on, is written if it is already too long for
  // its line, and otherwise left to come again.
  const char* run_to_piece_end(const char* p, const char* end);

  Layout& layout_;
  Line line_ = Line::kStart;
  At at_ = At::kPrefix;
  bool entry_pending_ = false;
  // A count of a file's bytes, of the type the standard library gives a
  // file's size (std::filesystem::file_size): an entry line ending in more
  // spaces than a std::size_t counts, as on a 32-bit build, is counted
  // right.
  using SpaceCount = std::uintmax_t;
  // Spaces at the end of what was read of an entry line: written only if
  // more of the line follows them.
  SpaceCount held_spaces_ = 0;
};

// True if the line whose first bytes are the `size` bytes at `line` begins
// a file entry: its first byte is 'A'-'Z', '0'-'9' or one of
// ! $ # @ _ - { } ~ % ^ ( ), the byte in column 21 is a digit, and the
// bytes in columns 26 and 29 are both '-'.  A line shorter than 29 bytes
// (one with a line feed among its first 29 bytes) never is.
// REQUIRES: the bytes are the whole line, or at least its first 29;
// Tokenizer::kPadding readable bytes follow them.
bool is_entry_line(const char* line, std::size_t size);

}  // namespace dirweave

#endif  // DIRWEAVE_CONVERT_TOKENIZER_H_
