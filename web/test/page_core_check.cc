// Drives the page's wrapper (web/page_core.cc) natively, as the page's
// script does, so that .ci/web.sh can run it under AddressSanitizer: each
// listing in turn handed over, its columns read from their text and the
// listing converted; the result written to OUTDIR under the listing's
// name, or the refusal printed.
//
// Usage: page_core_check MARK TEXT OUTDIR LISTING...
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

extern "C" {
char* dw_input(std::size_t size);
char* dw_field(std::size_t size);
int dw_parse();
const char* dw_check(int mark_pos, int text_pos);
int dw_convert(int mark_pos, int text_pos);
const char* dw_output();
std::size_t dw_output_size();
}

namespace {

int column(const char* text) {
  const std::size_t size = std::strlen(text);
  char* field = dw_field(size);
  // (As the page does: the text without its end, which dw_field marks.)
  std::memcpy(field, text, size);  // NOLINT(bugprone-not-null-terminated-result)
  return dw_parse();
}

bool read_file(const char* name, std::string& bytes) {
  std::FILE* file = std::fopen(name, "rb");
  if (file == nullptr) return false;
  char block[65536];
  std::size_t n;
  while ((n = std::fread(block, 1, sizeof block, file)) > 0) bytes.append(block, n);
  const bool read = std::ferror(file) == 0;
  std::fclose(file);
  return read;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fputs("usage: page_core_check MARK TEXT OUTDIR LISTING...\n", stderr);
    return 1;
  }
  for (int i = 4; i < argc; ++i) {
    std::string bytes;
    if (!read_file(argv[i], bytes)) {
      std::fprintf(stderr, "can't read %s\n", argv[i]);
      return 1;
    }
    char* listing = dw_input(bytes.size());
    std::memcpy(listing, bytes.data(), bytes.size());  // NOLINT(bugprone-not-null-terminated-result)
    const int mark = column(argv[1]);
    const int text = column(argv[2]);
    if (const char* refusal = dw_check(mark, text)) {
      std::fputs(refusal, stdout);
      return 1;
    }
    if (dw_convert(mark, text) != 0) {
      std::fprintf(stderr, "%s: not converted\n", argv[i]);
      return 1;
    }
    const char* base = std::strrchr(argv[i], '/');
    const std::string out = std::string(argv[3]) + "/" + (base ? base + 1 : argv[i]);
    std::FILE* file = std::fopen(out.c_str(), "wb");
    if (file == nullptr ||
        std::fwrite(dw_output(), 1, dw_output_size(), file) != dw_output_size() ||
        std::fclose(file) != 0) {
      std::fprintf(stderr, "can't write %s\n", out.c_str());
      return 1;
    }
  }
  return 0;
}
