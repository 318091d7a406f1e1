// Run control: the command line, its checks, the console messages, and the
// loop that hands the text of the input listing to the long-line conversion.
#ifndef DIRWEAVE_RUN_RUN_H_
#define DIRWEAVE_RUN_RUN_H_

#include <cstddef>

#include "convert/layout.h"
#include "convert/tokenizer.h"
#include "io/text_file.h"

namespace dirweave {

// Reads a column setting the way the program always has: leading white
// space is skipped, then at most two characters are read as a signed
// decimal number, a '+' or '-' counting as one of them; reading stops at the
// first non-digit.  "123" gives 12, "-12" gives -1, "7x" gives 7; an
// argument with no number in it ("x", "-", "") gives 0.
int parse_setting(const char* arg);

// The error line for settings that fail the checks (text_pos < 35, then
// mark_pos < text_pos, then mark_pos > 1), or null if they pass.
const char* check_settings(int mark_pos, int text_pos);

// Prints the usage text on standard output.
void print_usage();

// How a conversion ended.  kBroken: a bound the conversion relies on did
// not hold (a reader or settings it does not work with, or a fault of the
// program); what was written is then not the conversion.
enum class ConvertResult { kDone, kReadError, kWriteError, kBroken };

// The padding a reader's buffer needs for the conversion.
constexpr std::size_t kReadPadding =
    Tokenizer::kPadding > TextReader::kMinPadding ? Tokenizer::kPadding
                                                  : TextReader::kMinPadding;

// Converts the whole listing from `in` to `out` with the given settings:
// lines before the first entry line are copied unchanged, each entry is
// re-wrapped into a long line.  Stops at the first read error (what was
// written is then the start of the whole conversion) or once a write has
// failed.  Does not close `out`.  Ends with kBroken, checked in every
// build, unless `settings` are as Settings says and `in` is usable() with
// kReadPadding bytes of padding, or if a bound of the layout breaks.
ConvertResult convert_listing(TextReader& in, TextWriter& out,
                              const Settings& settings);

// Runs the program for the command line `argc`/`argv`; returns the exit
// status (0 after a completed run, 1 after any error, reported here).
int run(int argc, char** argv);

}  // namespace dirweave

#endif  // DIRWEAVE_RUN_RUN_H_
