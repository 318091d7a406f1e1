/*
 * Carries one run from command line to exit status: the arguments are checked, both files are
 * opened, and the conversion build for this CPU reads and writes them through two thin adapters.
 * The input is opened first, because opening the output needs it to tell whether both names mean
 * the same file. The output is then either committed, after a whole conversion, or discarded.
 * Console text goes out through one helper that gathers the parts of a message, and each error
 * path ends in status 1.
 */
#include "run/run.h"

#include <initializer_list>

#include "io/byte_stream.h"
#include "platform/platform.h"
#include "platform/unicode.h"
#include "run/conversion_choice.h"

namespace dirweave {

namespace {

using platform::Console;

// The range '\t' to '\r' takes in line feed, vertical tab and form feed too, whatever the locale.
bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Writes the texts, each up to its terminator, to the console: together,
// in one write when they fit in a line's worth of bytes.  A longer message
// goes in several writes, split between UTF-8 characters.
void say(Console stream, std::initializer_list<const char*> texts) {
  char message[512];
  std::size_t size = 0;
  for (const char* text : texts) {
    for (; *text != '\0'; ++text) {
      if (size == sizeof message) {
        // With 512 bytes ending in the first two of a three-byte character, `whole` is 510 and
        // those two bytes move to the front. At most three bytes are ever held back, so there is
        // room again for the next one.
        const std::size_t whole =
            platform::unicode::whole_characters(message, size);
        platform::write_console(stream, message, whole);
        size -= whole;
        for (std::size_t i = 0; i < size; ++i) {
          message[i] = message[whole + i];
        }
      }
      message[size++] = *text;
    }
  }
  platform::write_console(stream, message, size);
}

// `value` in decimal, right-aligned in two columns, in the 16 bytes of
// `digits`.
const char* two_columns(int value, char (&digits)[16]) {
  // The digits are built backwards from the end, so the result points somewhere inside `digits`
  // and is valid only as long as that array.
  char* p = digits + sizeof digits;
  *--p = '\0';
  const bool negative = value < 0;
  // Digit by digit from the last, negative values included.
  do {
    // The remainder takes the sign of `value`, so each digit is negated alone; negating the whole
    // value would overflow for the lowest int.
    const int digit = value % 10;
    *--p = static_cast<char>('0' + (digit < 0 ? -digit : digit));
    value /= 10;
  } while (value != 0);
  if (negative) {
    *--p = '-';
  }
  // Counts the characters before the terminator: 7 gives one, and becomes " 7".
  if (digits + sizeof digits - 1 - p < 2) {
    *--p = ' ';
  }
  return p;
}

// The two files of the platform layer as the text-file layer's byte
// streams.
class FileSource final : public ByteSource {
 public:
  // Only a reference is kept, so the platform file must outlive the adapter.
  explicit FileSource(platform::InputFile& file) : file_(file) {}
  std::ptrdiff_t read(char* buf, std::size_t size) override {
    return file_.read(buf, size);
  }

 private:
  platform::InputFile& file_;
};

class FileSink final : public ByteSink {
 public:
  explicit FileSink(platform::OutputFile& file) : file_(file) {}
  bool write(const char* data, std::size_t size) override {
    return file_.write(data, size);
  }
  bool close() override { return file_.close(); }

 private:
  platform::OutputFile& file_;
};

// Reports a failure about `file` on standard error:
// "\n\a<program> <what>: <file>.\n".
void report_file_error(const char* program, const char* what,
                       const char* file) {
  say(Console::kErr, {"\n\a", program, " ", what, ": ", file, ".\n"});
}

}  // namespace

int parse_setting(const char* arg) {
  const char* p = arg;
  while (is_space(*p)) {
    ++p;
  }
  // A sign uses up one of the two columns: "+34" gives 3, while "34" gives 34. With two digits at
  // most, the value cannot overflow.
  int width = 2;
  int sign = 1;
  if (*p == '+' || *p == '-') {
    sign = *p == '-' ? -1 : 1;
    ++p;
    --width;
  }
  int value = 0;
  for (; width > 0 && *p >= '0' && *p <= '9'; --width, ++p) {
    value = value * 10 + (*p - '0');
  }
  return sign * value;
}

// The order decides which error is shown: 1 and 1 fails as mark not less than text, not as mark
// too small. Passing all three leaves mark in 2 to 33 and text in 3 to 34.
const char* check_settings(int mark_pos, int text_pos) {
  if (text_pos >= 35) {
    return "\nERROR: text position must be less than 35. (arg-4)\n";
  }
  if (mark_pos >= text_pos) {
    return "\nERROR: '|' position must be less than text position. "
           "(arg-3 or arg-4)\n";
  }
  if (mark_pos <= 1) {
    return "\nERROR: '|' position is 1 or less. (arg-3)\n";
  }
  return nullptr;
}

void print_usage() {
  say(Console::kOut,
      {"\nDIRWEAVE v1.02:\n",
       "    Copy PCBoard DIR files (descriptions) converting them to ",
       "long-liners.\n",
       "USAGE:\n",
       "    DIRWEAVE drv:pathin-file-name drv:pathout-file-name |pos txtpos \n",
       "    where  1 < |pos < txtpos <= 34 \n\n"});
}

int run(int argc, char** argv) {
  // An `argc` of 0 counts as no arguments, which prints the usage without an error line but still
  // returns 1.
  const int user_args = argc > 0 ? argc - 1 : 0;
  if (user_args != 4) {
    if (user_args != 0) {
      say(Console::kOut, {"\nERROR: needs 4 arguments\n"});
    }
    print_usage();
    return 1;
  }
  const char* program = argv[0];
  const char* in_name = argv[1];
  const char* out_name = argv[2];
  const int mark_pos = parse_setting(argv[3]);
  const int text_pos = parse_setting(argv[4]);
  if (const char* error = check_settings(mark_pos, text_pos)) {
    say(Console::kOut, {error});
    print_usage();
    return 1;
  }

  // Two arrays, since both numbers are still in use when the single message is written.
  char mark_digits[16];
  char text_digits[16];
  say(Console::kOut, {"\nDIRWEAVE IS RUNNING:\n", "           input = ",
                      in_name, ", output = ", out_name, ",\n",
                      "           mark = ", two_columns(mark_pos, mark_digits),
                      ", text = ", two_columns(text_pos, text_digits), ".\n"});

  platform::InputFile in_file;
  if (!in_file.open(in_name)) {
    report_file_error(program, "can't open the INPUT file", in_name);
    return 1;
  }
  platform::OutputFile out_file;
  switch (out_file.open(out_name, in_file)) {
    case platform::OutputOpen::kOpened:
      break;
    case platform::OutputOpen::kIsInput:
      // Writing it would empty the listing before it is read.
      report_file_error(program,
                        "can't write the OUTPUT file over the INPUT file",
                        out_name);
      return 1;
    case platform::OutputOpen::kFailed:
      report_file_error(program, "can't open the OUTPUT file", out_name);
      return 1;
  }

  // The build of the conversion for this CPU.
  const Conversion& conversion = this_cpus_conversion();
  // The padding depends on the build chosen, so the choice must come first.
  const platform::Buffers buffers = platform::buffers(conversion.read_padding);
  FileSource source(in_file);
  FileSink sink(out_file);
  const Settings settings{mark_pos, text_pos};
  const ConvertResult result = conversion.convert(
      source, sink,
      ListingBuffers{buffers.read, buffers.read_size, buffers.read_padding,
                     buffers.write, buffers.write_size},
      settings);
  in_file.close();

  // A listing not read or written whole never takes the output's place.
  if (result == ConvertResult::kBroken) {
    out_file.discard();
    report_file_error(program,
                      "stopped on an internal fault converting the INPUT file",
                      in_name);
    return 1;
  }
  if (result == ConvertResult::kReadError) {
    out_file.discard();
    report_file_error(program, "can't read the INPUT file", in_name);
    return 1;
  }
  // The commit is tried only after a conversion without error; if it fails, it is handled like a
  // failed write.
  if (result == ConvertResult::kWriteError || !out_file.commit()) {
    out_file.discard();
    report_file_error(program, "can't write the OUTPUT file", out_name);
    if (const char* kept = out_file.kept()) {
      say(Console::kErr, {"The converted listing is kept in ", kept, ".\n"});
    }
    return 1;
  }
  say(Console::kOut, {"DIRWEAVE IS FINISHED.\n"});
  return 0;
}

}  // namespace dirweave
