#include "convert/listing.h"

namespace dirweave {
inline namespace DIRWEAVE_CLASSIFIER_NS {

ConvertResult convert_listing(TextReader& in, TextWriter& out,
                              const Settings& settings) {
  // The bounds the conversion relies on, checked in every build.
  if (!in.usable() || in.padding() < kReadPadding ||
      !Layout::accepts(settings)) {
    return ConvertResult::kBroken;
  }
  Layout layout(settings, out);
  Tokenizer tokenizer(layout);
  const char* piece = nullptr;
  std::size_t size = 0;
  while (in.read(piece, size)) {
    tokenizer.convert(piece, size);
    if (out.failed()) {
      return ConvertResult::kWriteError;
    }
  }
  // After a read error the rest of the listing is lost; what was written
  // stays as it is, and the pending entry is not ended.
  if (in.failed()) {
    return ConvertResult::kReadError;
  }
  tokenizer.finish();
  // (A bound of the layout broken on the way stays broken.)
  if (layout.broken()) {
    return ConvertResult::kBroken;
  }
  return out.failed() ? ConvertResult::kWriteError : ConvertResult::kDone;
}

ConvertResult convert_stream(ByteSource& in, ByteSink& out,
                             const ListingBuffers& buffers,
                             const Settings& settings) {
  TextReader reader(in, buffers.read, buffers.read_size,
                    buffers.read_padding);
  TextWriter writer(out, buffers.write, buffers.write_size);
  const ConvertResult result = convert_listing(reader, writer, settings);
  const bool written = writer.close();
  return result == ConvertResult::kDone && !written
             ? ConvertResult::kWriteError
             : result;
}

const Conversion kConversion{classify::kName, kReadPadding, &convert_stream};

}  // namespace DIRWEAVE_CLASSIFIER_NS
}  // namespace dirweave
