#include "convert/tokenizer.h"

#include <cassert>

namespace dirweave {

namespace {

// The bytes a file name in an entry line may start with.
struct NameStarts {
  constexpr NameStarts() {
    for (int c = 'A'; c <= 'Z'; ++c) {
      starts[c] = true;
    }
    for (int c = '0'; c <= '9'; ++c) {
      starts[c] = true;
    }
    for (const char c : "!$#@_-{}~%^()") {
      starts[static_cast<unsigned char>(c)] = c != '\0';
    }
  }
  bool starts[256] = {};
};
constexpr NameStarts kNameStarts;

bool is_name_start(char c) {
  return kNameStarts.starts[static_cast<unsigned char>(c)];
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Held spaces are written at most this many at a time, a number that
// fits a std::size_t on every build.
constexpr std::size_t kHeldStep = std::size_t{1} << 30;

// The columns of a file entry's first line, in its first kLineHead bytes:
// the file name starts in column 1, the size ends in column 21 and the
// date's dashes stand in columns 26 and 29.  REQUIRES: kLineHead bytes of
// the line at p may be read.
DIRWEAVE_HOT bool has_entry_columns(const char* p) {
  return is_name_start(p[0]) && is_digit(p[20]) && p[25] == '-' &&
         p[28] == '-';
}

}  // namespace

bool is_entry_line(const char* line, std::size_t size) {
  // All of them in one line.
  return size >= Tokenizer::kLineHead && has_entry_columns(line) &&
         classify::first_in(line, line + size, Tokenizer::kLineEnd) -
                 line >=
             std::ptrdiff_t{Tokenizer::kLineHead};
}

std::size_t Tokenizer::convert(const char* data, std::size_t size,
                               bool last) {
  const char* p = data;
  const char* const end = data + size;
  while (p != end) {
    // An entry line's line feed, which the entry test finds.
    const char* feed = nullptr;
    if (line_ == Line::kStart) {
      feed = begin_line(p, end, last);
      if (feed == nullptr) {
        break;  // the line's first bytes come again
      }
    }
    if (line_ == Line::kContinuation) {
      p = continuation(p, end, last);
      if (line_ != Line::kStart && p != end) {
        // A word that may still fit comes again.
        assert(!last);
        break;
      }
    } else if (line_ == Line::kEntry) {
      // In the line's first piece, its head's last byte, a '-', is the
      // last that the trim may reach.
      p = feed != nullptr
              ? entry_line(p, p + kLineHead - 1, feed, end)
              : entry_line(p, p, classify::first_in(p, end, kLineEnd), end);
    } else {
      assert(line_ == Line::kCopy);
      p = copy_line(p, end);
    }
  }
  return static_cast<std::size_t>(p - data);
}

DIRWEAVE_HOT const char* Tokenizer::begin_line(const char* p,
                                               const char* end, bool last) {
  // (One test for the two conditions: the entry line's first byte, and
  // its head here.)
  const bool name = is_name_start(*p);
  if (name & (end - p >= std::ptrdiff_t{kLineHead})) {
    if (has_entry_columns(p)) {
      // All of them in one line.
      const char* const feed = classify::first_in(p, end, kLineEnd);
      if (feed - p >= std::ptrdiff_t{kLineHead}) {
        if (entry_pending_) {
          layout_.end_entry();
        }
        entry_pending_ = true;
        layout_.begin_entry();
        line_ = Line::kEntry;
        return feed;
      }
    }
  } else if (name && !last && classify::first_in(p, end, kLineEnd) == end) {
    // Too short to be an entry line, if it ends here: more of it may follow.
    return nullptr;
  }
  if (entry_pending_) {
    line_ = Line::kContinuation;
    at_ = At::kPrefix;
  } else {
    line_ = Line::kCopy;
  }
  return p;
}

const char* Tokenizer::copy_line(const char* p, const char* end) {
  const char* const feed = classify::first_in(p, end, kLineEnd);
  layout_.text(p, static_cast<std::size_t>(feed - p));
  if (feed == end) {
    return end;
  }
  layout_.end_copied_line();
  line_ = Line::kStart;
  return feed + 1;
}

DIRWEAVE_HOT const char* Tokenizer::entry_line(const char* p,
                                               const char* from,
                                               const char* feed,
                                               const char* end) {
  // The line without the bytes trimmed from its end; those at the end of
  // what is here may be the line's last, and are held.
  const char* const kept = classify::last_not_in(from, feed, kTrimmed);
  const char* text_end = p;
  if (kept != nullptr) {
    while (held_spaces_ > 0) {
      const std::size_t step =
          held_spaces_ < kHeldStep ? static_cast<std::size_t>(held_spaces_)
                                   : kHeldStep;
      layout_.spaces(step);
      held_spaces_ -= step;
    }
    text_end = kept + 1;
    layout_.text(p, static_cast<std::size_t>(text_end - p));
  }
  if (feed == end) {
    held_spaces_ += static_cast<SpaceCount>(end - text_end);
    return end;
  }
  held_spaces_ = 0;
  layout_.end_entry_line();
  line_ = Line::kStart;
  return feed + 1;
}

DIRWEAVE_HOT const char* Tokenizer::continuation(const char* p,
                                                 const char* end,
                                                 bool last) {
  // What comes next at p.  (No byte class skipped below holds the line
  // end: each search stops at it.)
  enum class Next {
    kAfterGap,  // after a gap or the prefix: dropped bytes may follow
    kWords,     // a word's first byte
    kLongWord,  // more of a word too long for its line
    kGap,       // a gap's first byte, or the line feed
  };
  Next next = Next::kAfterGap;
  bool gap_begins = true;
  // The end of the run of words at p, when it is known.
  const char* run_end = nullptr;
  if (at_ == At::kPrefix) {
    p = classify::first_not_in(p, end, kPrefix);
    if (p == end) {
      return end;
    }
    // The common line, whole in the piece: its prefix, then one run of
    // words up to its line feed, or to a separator before it.  (The same
    // events as below, in fewer steps.)
    if (!kLineEnd.contains(*p)) {
      run_end = run_end_from(p, end);
      if (run_end != end && kLineEnd.contains(*run_end)) {
        const char* const feed = run_end;
        if (kSeparators.contains(feed[-1])) {
          layout_.words(p, feed - 1, Gaps{});
          layout_.gap(feed - 1, 1, true);
        } else {
          layout_.words(p, feed, Gaps{});
        }
        layout_.end_continuation_line();
        line_ = Line::kStart;
        return feed + 1;
      }
      next = Next::kWords;
    }
  } else if (at_ == At::kGap) {
    next = Next::kGap;
    gap_begins = false;
  } else if (at_ == At::kLongWord) {
    next = Next::kLongWord;
  }
  for (;;) {
    if (next == Next::kAfterGap) {
      // (A byte at the end of the piece may be read: the padding.)
      if (kDropped.contains(*p)) {
        p = classify::first_not_in(p, end, kDropped);
      }
      if (p == end) {
        at_ = At::kDropping;
        return end;
      }
      if (kLineEnd.contains(*p)) {
        layout_.end_continuation_line();
        line_ = Line::kStart;
        return p + 1;
      }
      if (kSeparators.contains(*p)) {
        // A separator where a word would start: the empty word, then the
        // gap it begins.
        layout_.words(p, p, Gaps{});
        next = Next::kGap;
      } else {
        next = Next::kWords;
      }
    }
    if (next == Next::kWords) {
      // A run of words with one byte between each two, up to the first gap
      // of another kind, or the line's end.
      if (run_end == nullptr) {
        run_end = run_end_from(p, end);
      }
      if (run_end == end && !last) {
        return run_to_piece_end(p, end);
      }
      // A separator before the line's end is a gap of its own.
      if ((run_end == end || kLineEnd.contains(*run_end)) &&
          kSeparators.contains(run_end[-1])) {
        --run_end;
      }
      layout_.words(p, run_end, Gaps{});
      p = run_end;
      run_end = nullptr;
    } else if (next == Next::kLongWord) {
      const char* const word_end =
          classify::first_in(p, end, kSeparators | kLineEnd);
      layout_.word_rest(p, static_cast<std::size_t>(word_end - p));
      p = word_end;
      if (p == end) {
        return end;
      }
    }
    // At a gap, or at the line feed (or, at the start of a piece, after a
    // gap that ended with the piece before).
    if (p != end && !kLineEnd.contains(*p)) {
      const char* gap_end = kSeparators.contains(*p) ? p + 1 : p;
      if (kSeparators.contains(*gap_end)) {
        gap_end = classify::first_not_in(gap_end, end, kSeparators);
      }
      layout_.gap(p, static_cast<std::size_t>(gap_end - p), gap_begins);
      p = gap_end;
      if (p == end) {
        at_ = At::kGap;  // the gap may go on in the next piece
        return end;
      }
    }
    next = Next::kAfterGap;
    gap_begins = true;
  }
}

const char* Tokenizer::run_to_piece_end(const char* p, const char* end) {
  const char* word = p;
  at_ = At::kDropping;
  const char* const gap = classify::last_in(p, end, kRunGaps);
  if (gap != nullptr) {
    layout_.words(p, gap, Gaps{});
    layout_.gap(gap, 1, true);
    at_ = At::kGap;
    word = gap + 1;
    if (word == end) {
      return end;  // the gap may go on
    }
  }
  if (end - word > layout_.room()) {
    layout_.word_start(word, static_cast<std::size_t>(end - word));
    at_ = At::kLongWord;
    return end;
  }
  return word;
}

void Tokenizer::finish() {
  // A copied line keeps its missing line feed; the others end as usual,
  // and the spaces held at the end of an entry line go.
  if (line_ == Line::kEntry) {
    layout_.end_entry_line();
  } else if (line_ == Line::kContinuation) {
    layout_.end_continuation_line();
  }
  held_spaces_ = 0;
  line_ = Line::kStart;
  if (entry_pending_) {
    layout_.end_entry();
    entry_pending_ = false;
  }
}

}  // namespace dirweave
