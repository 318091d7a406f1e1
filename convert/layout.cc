/*
 * Settles which line a word arriving in parts belongs on before any of it is written. Parts
 * collect in held_ while the word could still fit; the first that overflows the room breaks the
 * line, and later parts are written straight through until word_end().
 */
#include "convert/layout.h"

namespace dirweave {

inline namespace DIRWEAVE_CLASSIFIER_NS {
bool Layout::accepts(const Settings& settings, std::size_t far_column) {
  // A far column within last_column would let advance() stop where fits() still accepts a byte.
  return 2 <= settings.mark_pos && settings.mark_pos < settings.text_pos &&
         settings.text_pos <= settings.last_column &&
         settings.last_column <= Settings::kMostLastColumn &&
         far_column > static_cast<std::size_t>(settings.last_column);
}

// With mark_pos 3 and text_pos 6, two spaces go on each side of the mark.
Layout::Layout(const Settings& settings, TextWriter& out,
               std::size_t far_column)
    : out_(out),
      last_column_(settings.last_column),
      before_mark_(static_cast<std::size_t>(settings.mark_pos - 1)),
      mark_(settings.mark),
      after_mark_(
          static_cast<std::size_t>(settings.text_pos - settings.mark_pos - 1)),
      text_column_(settings.text_pos),
      far_(far_column),
      broken_(!accepts(settings, far_column)) {}

void Layout::word_part(const char* p, std::size_t size) {
  if (!placing_ && fits(held_size_ + size)) {
    // (fits() bounds what is held by the room of a line, at most
    // kMostHeld; the bound of the buffer is checked all the same.)
    if (size > kMostHeld - held_size_) {
      broken_ = true;
      return;
    }
    classify::copy(held_ + held_size_, p, size);
    held_size_ += size;
    return;
  }
  if (!placing_) {
    break_before_held();
  }
  rest_of_word(p, size);
}

void Layout::word_end(const char* p, std::size_t size) {
  // In column 70 with last_column 78, 5 held bytes plus 4 just fit.
  if (!placing_ && fits(held_size_ + size)) {
    write(held_, held_size_);
    write(p, size);
    held_size_ = 0;
    return;
  }
  if (!placing_) {
    break_before_held();
  }
  rest_of_word(p, size);
  placing_ = false;
}

void Layout::break_before_held() {
  break_line();
  // Stops later parts from being held or breaking the line again.
  placing_ = true;
  rest_of_word(held_, held_size_);
  held_size_ = 0;
}

}  // namespace DIRWEAVE_CLASSIFIER_NS
}  // namespace dirweave
