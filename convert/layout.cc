/*
 * Turns the column settings into the fill counts and room that break_line() and words() use for
 * each further line.
 */
#include "convert/layout.h"

#include <cassert>

namespace dirweave {

// With mark_pos 32, text_pos 34 and last_column 79: 31 spaces, the mark, 1 space, then room for 45
// bytes.
Layout::Layout(const Settings& settings, TextWriter& out,
               std::size_t far_column)
    : out_(out),
      last_column_(settings.last_column),
      before_mark_(static_cast<std::size_t>(settings.mark_pos - 1)),
      mark_(settings.mark),
      after_mark_(
          static_cast<std::size_t>(settings.text_pos - settings.mark_pos - 1)),
      text_column_(settings.text_pos),
      text_room_(settings.last_column - settings.text_pos),
      far_(far_column) {
  // Were text_pos not above mark_pos, after_mark_ would wrap to a huge fill count.
  assert(2 <= settings.mark_pos && settings.mark_pos < settings.text_pos &&
         settings.text_pos < settings.last_column &&
         far_column > static_cast<std::size_t>(settings.last_column));
}

}  // namespace dirweave
