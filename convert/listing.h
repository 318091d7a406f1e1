// The whole conversion of a listing: the reader's text through the
// tokenizer and the layout into the writer.
//
// It is built once for each classifier the program may run with, each
// build in the classifier's namespace (classify/classify.h): on x86-64 an
// SSE2 build and an AVX2 one, of which run/conversion_choice.h picks one
// when the program starts.  What the driver gives a build and gets back
// (the streams, the buffers, the settings, the result) is the same type
// for all of them.
#ifndef DIRWEAVE_CONVERT_LISTING_H_
#define DIRWEAVE_CONVERT_LISTING_H_

#include <cstddef>

#include "classify/classify.h"
#include "convert/layout.h"
#include "convert/tokenizer.h"
#include "io/byte_stream.h"
#include "io/text_file.h"

namespace dirweave {

// How a conversion ended.  kBroken: a bound the conversion relies on did
// not hold (a reader or settings it does not work with, or a fault of the
// program); what was written is then not the conversion.
enum class ConvertResult { kDone, kReadError, kWriteError, kBroken };

// The memory of a conversion: the reader's buffer of `read_size` bytes
// and `read_padding` more, and the writer's of `write_size`.
struct ListingBuffers {
  char* read;
  std::size_t read_size;
  std::size_t read_padding;
  char* write;
  std::size_t write_size;
};

// One build of the conversion: the classifier it was built with, the
// padding its reader needs, and convert_stream().
struct Conversion {
  const char* classifier;
  std::size_t read_padding;
  ConvertResult (*convert)(ByteSource& in, ByteSink& out,
                           const ListingBuffers& buffers,
                           const Settings& settings);
};

inline namespace DIRWEAVE_CLASSIFIER_NS {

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

// The conversion from the stream `in` to the stream `out`, with a reader
// and a writer in `buffers`: convert_listing(), then the writer closed
// (which closes `out`); a write that fails there is kWriteError.
ConvertResult convert_stream(ByteSource& in, ByteSink& out,
                             const ListingBuffers& buffers,
                             const Settings& settings);

// This build of the conversion.
extern const Conversion kConversion;

}  // namespace DIRWEAVE_CLASSIFIER_NS
}  // namespace dirweave

#endif  // DIRWEAVE_CONVERT_LISTING_H_
