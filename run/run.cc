#include "run/run.h"

#include <cstdio>
#include <new>
#include <string_view>

namespace dirweave {

namespace {

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Writes a failure message about `file` to standard error, after whatever
// standard output still holds, so that a console shows both in order.
void report_file_error(const char* format, const char* program,
                       const char* file) {
  std::fflush(stdout);
  std::fprintf(stderr, format, program, file);
  std::fflush(stderr);
}

}  // namespace

int parse_setting(const char* arg) {
  const char* p = arg;
  while (is_space(*p)) {
    ++p;
  }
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
  std::printf("\nDIRWEAVE v1.02:\n");
  std::printf(
      "    Copy PCBoard DIR files (descriptions) converting them to "
      "long-liners.\n");
  std::printf("USAGE:\n");
  std::printf(
      "    DIRWEAVE drv:pathin-file-name drv:pathout-file-name |pos txtpos \n");
  std::printf("    where  1 < |pos < txtpos <= 34 \n\n");
}

ConvertResult convert_listing(TextReader& in, TextWriter& out,
                              LongLineConversion& conversion) {
  static_assert(TextReader::kPadding >= LongLineConversion::kLinePadding &&
                    TextReader::kPadding >= LongLineConversion::kDosPadding,
                "the reader's bytes carry the padding the conversion reads");
  std::string_view line;
  for (;;) {
    // Most lines are converted straight from the bytes read.
    const std::size_t taken = conversion.take_dos_lines(in.unread(), out);
    if (out.failed()) {
      return ConvertResult::kWriteError;
    }
    in.skip(taken);
    if (!in.read_line(line)) {
      break;
    }
    if (is_entry_line(line)) {
      if (conversion.entry_pending()) {
        conversion.flush_entry(out);
      }
      conversion.start_entry(line);
    } else if (conversion.entry_pending()) {
      conversion.append_padded_continuation(line);
    } else {
      out.write_text(line);
    }
    if (out.failed()) {
      return ConvertResult::kWriteError;
    }
  }
  // A read error loses the rest of the listing; the pending entry may be
  // incomplete, so it is not written.
  if (in.failed()) {
    return ConvertResult::kReadError;
  }
  if (conversion.entry_pending()) {
    conversion.flush_entry(out);
  }
  return out.failed() ? ConvertResult::kWriteError : ConvertResult::kDone;
}

int run(int argc, char** argv) {
  const int user_args = argc > 0 ? argc - 1 : 0;
  if (user_args != 4) {
    if (user_args != 0) {
      std::printf("\nERROR: needs 4 arguments\n");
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
    std::printf("%s", error);
    print_usage();
    return 1;
  }

  std::printf("\nDIRWEAVE IS RUNNING:\n");
  std::printf("           input = %s, output = %s,\n", in_name, out_name);
  std::printf("           mark = %2d, text = %2d.\n", mark_pos, text_pos);

  std::unique_ptr<FileSource> in_file = FileSource::open(in_name);
  if (!in_file) {
    report_file_error("\n\a%s can't open the INPUT file: %s.\n", program,
                      in_name);
    return 1;
  }
  // Opening the output empties it; if it is the input, the listing is gone.
  if (in_file->is_same_file(out_name)) {
    report_file_error("\n\a%s can't write the OUTPUT file over the INPUT "
                      "file: %s.\n",
                      program, out_name);
    return 1;
  }
  std::unique_ptr<FileSink> out_file = FileSink::open(out_name);
  if (!out_file) {
    report_file_error("\n\a%s can't open the OUTPUT file: %s.\n", program,
                      out_name);
    return 1;
  }

  ConvertResult result = ConvertResult::kDone;
  bool written = false;
  try {
    TextReader reader(*in_file);
    TextWriter writer(*out_file);
    LongLineConversion conversion(mark_pos, text_pos);
    result = convert_listing(reader, writer, conversion);
    in_file->close();
    written = writer.close();
  } catch (const std::bad_alloc&) {
    // A line or an entry too large for the memory there is (an input that
    // never ends, such as a device, for one).
    report_file_error("\n\a%s ran out of memory reading the INPUT file: %s.\n",
                      program, in_name);
    return 1;
  }

  if (result == ConvertResult::kReadError) {
    report_file_error("\n\a%s can't read the INPUT file: %s.\n", program,
                      in_name);
    return 1;
  }
  if (result == ConvertResult::kWriteError || !written) {
    report_file_error("\n\a%s can't write the OUTPUT file: %s.\n", program,
                      out_name);
    return 1;
  }
  std::printf("DIRWEAVE IS FINISHED.\n");
  return 0;
}

}  // namespace dirweave
