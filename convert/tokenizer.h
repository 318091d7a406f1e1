// The text of a PCBoard DIR listing, read as lines, words and gaps.
//
// The tokenizer is the one place that knows bytes: it names the byte
// classes of the text (below), decides each line's kind once (a line
// before the first entry, copied unchanged; an entry line, which begins a
// file entry; a continuation line, any other after the first entry), and
// tells the layout what the text holds, in order: a line's text, the words
// of a description (whole, or in parts) and the gaps between them, the end
// of each line.  The layout alone decides where each goes (see Layout).
//
// It takes the text in pieces of any size, cut anywhere (TextReader), and
// takes each piece whole: every byte is given once.  What a rule must see
// before it decides is held where the rule lives: the first bytes of a
// line, which decide its kind, here (at most kLineHead of them); a word
// that may still fit on its line, in the layout.
#ifndef DIRWEAVE_CONVERT_TOKENIZER_H_
#define DIRWEAVE_CONVERT_TOKENIZER_H_

#include <cstddef>
#include <cstdint>

#include "classify/classify.h"
#include "convert/layout.h"

namespace dirweave {

inline namespace DIRWEAVE_CLASSIFIER_NS {
// The columns of a file entry's first line, each with the bytes it may
// hold: the file name starts in column 1 with 'A'-'Z', '0'-'9' or one of
// ! $ # @ _ - { } ~ % ^ ( ), the size ends in column 21 with a digit, and
// the date's dashes stand in columns 26 and 29.
struct EntryColumn {
  std::size_t column;
  enum class Holds { kNameStart, kDigit, kDash } holds;
};
inline constexpr EntryColumn kEntryColumns[] = {
    {1, EntryColumn::Holds::kNameStart},
    {21, EntryColumn::Holds::kDigit},
    {26, EntryColumn::Holds::kDash},
    {29, EntryColumn::Holds::kDash},
};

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
  // The bytes dropped from the end of an entry line.  Those at the end of
  // a piece are held as a count, until more of the line shows whether
  // they end it: so the set holds one byte at most.
  static constexpr classify::ByteSet kTrimmed{' '};
  static_assert(kTrimmed.size() <= 1,
                "trailing bytes of an entry line are held as a count of "
                "the one trimmed byte");

  // The first bytes of a line, which decide whether it begins an entry:
  // up to its last entry column.
  static constexpr std::size_t kLineHead =
      kEntryColumns[sizeof kEntryColumns / sizeof kEntryColumns[0] - 1]
          .column;
  // Bytes after a piece that may be read: the classifiers' overread, and
  // a line head's, whose columns are looked at before its length.
  static constexpr std::size_t kPadding =
      classify::kOverread > kLineHead ? classify::kOverread : kLineHead;

  explicit Tokenizer(Layout& layout) : layout_(layout) {}

  // Takes the whole piece [data, data + size), the next of the text.
  // REQUIRES: kPadding readable bytes follow the piece (convert_listing()
  // checks it).
  void convert(const char* data, std::size_t size);

  // Ends the text: its last line, and the pending entry.  REQUIRES: called
  // once, after the last piece.
  void finish();

 private:
  // Runs of words: the gaps of one byte that a run may hold (those the
  // layout writes as they are), the bytes after such a gap that end a
  // run (a separator, or a byte dropped where a word would start), and
  // the bytes that end a run wherever they stand (the line end, and the
  // separators no run holds).
  static constexpr classify::ByteSet kRunGaps =
      kSeparators.only(Layout::writes_as_is);
  static constexpr classify::ByteSet kRunEnders = kSeparators | kDropped;
  static constexpr classify::ByteSet kRunStops =
      kLineEnd | kSeparators.without(kRunGaps);
  // The bytes before a continuation line's first word.
  static constexpr classify::ByteSet kPrefix = kSeparators | kDropped;
  // The bytes that end a word.
  static constexpr classify::ByteSet kWordEnd = kSeparators | kLineEnd;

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
    kHead,          // its first bytes are held, until they decide its kind
    kCopy,          // a line before the first entry, copied unchanged
    kEntry,         // an entry line
    kContinuation,  // any other line after the first entry line
  };

  // Where a continuation line stands.
  enum class At {
    kPrefix,    // before its first word: separators and dropped bytes go
    kAfterGap,  // where a word would start: dropped bytes go, and a
                // separator makes an empty word
    kWords,     // at a word's first byte
    kInWord,    // in a word, given to the layout in parts
    kGap,       // in a gap, which more separators continue
    kEnded,     // after its line feed
  };
  // The bytes after a gap that are not a word's first.
  static constexpr classify::ByteSet kAfterGapBytes = kDropped | kLineEnd;

  // At the start of a line: decides its kind from its first bytes at p
  // and returns true (setting `feed` as decide() does), or holds them and
  // returns false when they are too few.
  bool begin_line(const char* p, const char* end, const char*& feed);
  // More of a line whose first bytes are held; returns where it stopped.
  const char* more_head(const char* p, const char* end);
  // Decides the kind of the line whose first bytes are held, and takes
  // them.
  void take_head();
  // Decides the kind of the line that starts at p, whose bytes run to end
  // (the one place where a line's kind is decided), and begins an entry at
  // an entry line, setting `feed` to its line feed, or end.  REQUIRES:
  // [p, end) holds its first kLineHead bytes, or a line feed.
  void decide(const char* p, const char* end, const char*& feed);

  // Take the current line's bytes in [p, end), as its kind says, and
  // return where they stopped: at end, or after the line's line feed (the
  // line then ends).  `feed`: an entry line's line feed, or end.
  const char* line(const char* p, const char* feed, const char* end);
  const char* copy_line(const char* p, const char* end);
  const char* entry_line(const char* p, const char* feed, const char* end);
  const char* continuation(const char* p, const char* end);
  // The parts of continuation(), each from where `at` says, which they
  // move on.
  const char* run(const char* p, const char* end, At& at);
  const char* after_gap(const char* p, const char* end, At& at);
  const char* in_word(const char* p, const char* end, At& at);
  // A gap whose first byte is at p (`first`), or that goes on at p.
  const char* gap(const char* p, const char* end, bool first, At& at);

  // The end of the run of words at p: the first gap of a run followed by a
  // byte that ends a run, the first byte that ends it where it stands, or
  // end.
  DIRWEAVE_HOT static const char* run_end_from(const char* p,
                                               const char* end) {
    return classify::first_followed_by(p, end, kRunGaps, kRunEnders,
                                       kRunStops);
  }

  Layout& layout_;
  Line line_ = Line::kStart;
  At at_ = At::kPrefix;
  bool entry_pending_ = false;
  // A count of a file's bytes, of the type the standard library gives a
  // file's size (std::filesystem::file_size): an entry line ending in more
  // trimmed bytes than a std::size_t counts, as on a 32-bit build, is
  // counted right.
  using HeldCount = std::uintmax_t;
  // Trimmed bytes at the end of what was read of an entry line: written
  // only if more of the line follows them.
  HeldCount held_trimmed_ = 0;
  // The first bytes of the current line, while they are too few to decide
  // its kind (line_ == kHead), with the classifiers' overread after them.
  std::size_t head_size_ = 0;
  char head_[kLineHead + kPadding] = {};
};

// True if the line whose first `size` bytes are at `line` (all of it, or
// at least its first Tokenizer::kLineHead bytes) begins a file entry: its
// first kLineHead bytes hold no line feed, and each of kEntryColumns
// holds one of its bytes.  The one entry test.
// REQUIRES: Tokenizer::kPadding readable bytes follow the `size` bytes.
bool is_entry_line(const char* line, std::size_t size);

}  // namespace DIRWEAVE_CLASSIFIER_NS
}  // namespace dirweave

#endif  // DIRWEAVE_CONVERT_TOKENIZER_H_
