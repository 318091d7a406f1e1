#include "convert/tokenizer.h"

#include <utility>

namespace dirweave {

inline namespace DIRWEAVE_CLASSIFIER_NS {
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

DIRWEAVE_HOT bool holds(EntryColumn::Holds what, char c) {
  switch (what) {
    case EntryColumn::Holds::kNameStart:
      return kNameStarts.starts[static_cast<unsigned char>(c)];
    case EntryColumn::Holds::kDigit:
      return c >= '0' && c <= '9';
    case EntryColumn::Holds::kDash:
      return c == '-';
  }
  return false;
}

// True if each of kEntryColumns holds one of its bytes in the line at p:
// all of them tested, and one branch on the outcome.
template <std::size_t... I>
DIRWEAVE_HOT bool has_entry_columns(const char* p,
                                    std::index_sequence<I...> /*columns*/) {
  return (static_cast<unsigned>(
              holds(kEntryColumns[I].holds, p[kEntryColumns[I].column - 1])) &
          ...) != 0;
}

// The one entry test, of the line at `line` whose bytes run to `end` (or
// further): true if each of kEntryColumns holds one of its bytes, and no
// line feed stands among its first kLineHead bytes, and then `feed` is set
// to its first line feed (or end).  REQUIRES: Tokenizer::kPadding readable
// bytes after end.
DIRWEAVE_HOT bool entry_line_at(const char* line, const char* end,
                                const char*& feed) {
  if (!has_entry_columns(
          line, std::make_index_sequence<sizeof kEntryColumns /
                                         sizeof kEntryColumns[0]>{})) {
    return false;
  }
  // (The head is looked at on its own, and the line feed looked for after
  // it: a search from the line's start would end in its first block or
  // in a later one as the line's length has it, which no branch predicts.)
  constexpr std::ptrdiff_t kHead = Tokenizer::kLineHead;
  if (end - line < kHead ||
      classify::last_in(line, line + kHead, Tokenizer::kLineEnd) != nullptr) {
    return false;
  }
  feed = classify::first_in(line + kHead, end, Tokenizer::kLineEnd);
  return true;
}

// Held trimmed bytes are written at most this many at a time, a number
// that fits a std::size_t on every build.
constexpr std::size_t kHeldStep = std::size_t{1} << 30;

}  // namespace

bool is_entry_line(const char* line, std::size_t size) {
  const char* feed = nullptr;
  return entry_line_at(line, line + size, feed);
}

// (convert() takes a line's held first bytes through take_head(), which
// calls it once more, on them alone: they hold no line feed, so no line
// starts there and it goes no deeper.)
// NOLINTNEXTLINE(misc-no-recursion)
void Tokenizer::convert(const char* data, std::size_t size) {
  const char* p = data;
  const char* const end = data + size;
  while (p != end) {
    // An entry line's line feed (or end).
    const char* feed = end;
    if (line_ == Line::kStart) {
      if (!begin_line(p, end, feed)) {
        return;  // its first bytes are held
      }
    } else if (line_ == Line::kHead) {
      p = more_head(p, end);
      continue;
    } else if (line_ == Line::kEntry) {
      feed = classify::first_in(p, end, kLineEnd);
    }
    p = line(p, feed, end);
  }
}

DIRWEAVE_HOT bool Tokenizer::begin_line(const char* p, const char* end,
                                        const char*& feed) {
  const std::ptrdiff_t here = end - p;
  if (here >= std::ptrdiff_t{kLineHead} ||
      classify::first_in(p, end, kLineEnd) != end) {
    decide(p, end, feed);
    return true;
  }
  // Too few of its bytes to decide: they are held until more come.
  classify::copy(head_, p, static_cast<std::size_t>(here));
  head_size_ = static_cast<std::size_t>(here);
  line_ = Line::kHead;
  return false;
}

// NOLINTNEXTLINE(misc-no-recursion)
const char* Tokenizer::more_head(const char* p, const char* end) {
  const std::size_t wanted = kLineHead - head_size_;
  const char* const stop =
      static_cast<std::size_t>(end - p) > wanted ? p + wanted : end;
  const char* const feed = classify::first_in(p, stop, kLineEnd);
  classify::copy(head_ + head_size_, p, static_cast<std::size_t>(feed - p));
  head_size_ += static_cast<std::size_t>(feed - p);
  if (feed == end && head_size_ < kLineHead) {
    return end;  // still too few
  }
  take_head();
  return feed;  // the line goes on here
}

// NOLINTNEXTLINE(misc-no-recursion)
void Tokenizer::take_head() {
  // The held bytes are the line's first, and hold no line feed: its kind
  // is decided, and they are taken as the first piece of it.
  const char* feed = nullptr;
  decide(head_, head_ + head_size_, feed);
  convert(head_, head_size_);
}

DIRWEAVE_HOT void Tokenizer::decide(const char* p, const char* end,
                                    const char*& feed) {
  if (entry_line_at(p, end, feed)) {
    if (entry_pending_) {
      layout_.end_entry();
    }
    entry_pending_ = true;
    layout_.begin_entry();
    line_ = Line::kEntry;
  } else if (entry_pending_) {
    line_ = Line::kContinuation;
    at_ = At::kPrefix;
  } else {
    line_ = Line::kCopy;
  }
}

DIRWEAVE_HOT const char* Tokenizer::line(const char* p, const char* feed,
                                         const char* end) {
  if (line_ == Line::kContinuation) {
    return continuation(p, end);
  }
  if (line_ == Line::kEntry) {
    return entry_line(p, feed, end);
  }
  return copy_line(p, end);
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
                                               const char* feed,
                                               const char* end) {
  // The line without the bytes trimmed from its end; those at the end of
  // what is here may be the line's last, and are held.  (Most lines end
  // in a byte that is kept: that one is looked at before any search.)
  const char* const kept = p == feed || kTrimmed.contains(feed[-1])
                               ? classify::last_not_in(p, feed, kTrimmed)
                               : feed - 1;
  if (kept != nullptr) {
    while (held_trimmed_ > 0) {
      const std::size_t step =
          held_trimmed_ < kHeldStep ? static_cast<std::size_t>(held_trimmed_)
                                    : kHeldStep;
      layout_.repeat(kTrimmed[0], step);
      held_trimmed_ -= step;
    }
    layout_.text(p, static_cast<std::size_t>(kept + 1 - p));
    p = kept + 1;
  }
  if (feed == end) {
    held_trimmed_ += static_cast<HeldCount>(end - p);
    return end;
  }
  held_trimmed_ = 0;
  layout_.end_entry_line();
  line_ = Line::kStart;
  return feed + 1;
}

DIRWEAVE_HOT const char* Tokenizer::continuation(const char* p,
                                                 const char* end) {
  // (Where the line stands is kept in `at` while it is read, and in at_
  // between pieces.)
  At at = at_;
  if (at == At::kPrefix) {
    p = classify::first_not_in(p, end, kPrefix);
    if (p == end) {
      return end;
    }
    at = kLineEnd.contains(*p) ? At::kAfterGap : At::kWords;
  }
  while (p != end && at != At::kEnded) {
    if (at == At::kWords) {
      p = run(p, end, at);
    } else if (at == At::kAfterGap) {
      p = after_gap(p, end, at);
    } else if (at == At::kGap) {
      p = gap(p, end, false, at);
    } else {
      p = in_word(p, end, at);
    }
  }
  if (at == At::kEnded) {
    layout_.end_continuation_line();
    line_ = Line::kStart;
  }
  at_ = at;
  return p;
}

DIRWEAVE_HOT const char* Tokenizer::run(const char* p, const char* end,
                                        At& at) {
  // A run of words with one byte between each two, up to the first gap of
  // another kind, or the line's end: the words before it are whole.
  const char* const run_end = run_end_from(p, end);
  const char* words_end = run_end;
  if (run_end == end) {
    // It reaches the end of the piece: its words up to its last gap are
    // whole, and its last word may go on.
    words_end = classify::last_in(p, end, kRunGaps);
    if (words_end == nullptr) {
      layout_.word_part(p, static_cast<std::size_t>(end - p));
      at = At::kInWord;
      return end;
    }
  } else if (kLineEnd.contains(*run_end) &&
             kSeparators.contains(run_end[-1])) {
    --words_end;  // a separator before the line's end is a gap of its own
  }
  layout_.words(p, words_end, Gaps{});
  if (words_end == run_end && kLineEnd.contains(*run_end)) {
    at = At::kEnded;
    return run_end + 1;
  }
  return gap(words_end, end, true, at);
}

const char* Tokenizer::after_gap(const char* p, const char* end, At& at) {
  if (kDropped.contains(*p)) {
    p = classify::first_not_in(p, end, kDropped);
    if (p == end) {
      return end;
    }
  }
  if (kLineEnd.contains(*p)) {
    at = At::kEnded;
    return p + 1;
  }
  if (kSeparators.contains(*p)) {
    // A separator where a word would start: the empty word, then the gap
    // it begins.
    layout_.word_end(p, 0);
    return gap(p, end, true, at);
  }
  at = At::kWords;
  return p;
}

const char* Tokenizer::in_word(const char* p, const char* end, At& at) {
  const char* const word_end = classify::first_in(p, end, kWordEnd);
  if (word_end == end) {
    layout_.word_part(p, static_cast<std::size_t>(end - p));
    return end;
  }
  layout_.word_end(p, static_cast<std::size_t>(word_end - p));
  if (kLineEnd.contains(*word_end)) {
    at = At::kEnded;
    return word_end + 1;
  }
  return gap(word_end, end, true, at);
}

DIRWEAVE_HOT const char* Tokenizer::gap(const char* p, const char* end,
                                        bool first, At& at) {
  const char* const gap_end = classify::first_not_in(p, end, kSeparators);
  layout_.gap(p, static_cast<std::size_t>(gap_end - p), first);
  // (A word's first byte, the common case, goes on to its run at once.)
  at = gap_end == end                      ? At::kGap
       : kAfterGapBytes.contains(*gap_end) ? At::kAfterGap
                                           : At::kWords;
  return gap_end;
}

void Tokenizer::finish() {
  // Held first bytes of a line are taken as its kind says (too few for an
  // entry line); a copied line keeps its missing line feed; the others end
  // as usual, and the bytes held at the end of an entry line go.
  if (line_ == Line::kHead) {
    take_head();
  }
  if (line_ == Line::kEntry) {
    layout_.end_entry_line();
  } else if (line_ == Line::kContinuation) {
    if (at_ == At::kInWord) {
      layout_.word_end(head_, 0);
    }
    layout_.end_continuation_line();
  }
  held_trimmed_ = 0;
  line_ = Line::kStart;
  if (entry_pending_) {
    layout_.end_entry();
    entry_pending_ = false;
  }
}

}  // namespace DIRWEAVE_CLASSIFIER_NS
}  // namespace dirweave
