// Run control: the command line, its checks, the console messages, and the
// run that hands the input listing to the long-line conversion
// (convert/listing.h), in the build that suits the CPU.
#ifndef DIRWEAVE_RUN_RUN_H_
#define DIRWEAVE_RUN_RUN_H_

#include "convert/listing.h"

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

// Runs the program for the command line `argc`/`argv`; returns the exit
// status (0 after a completed run, 1 after any error, reported here).
int run(int argc, char** argv);

}  // namespace dirweave

#endif  // DIRWEAVE_RUN_RUN_H_
