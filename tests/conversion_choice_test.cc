// The build of the conversion the program runs (run/conversion_choice.h):
// the AVX2 one on a CPU with AVX2, where the program holds it, and the
// SSE2 one on any other; and each build the program holds, driven as the
// program drives it, converts as the model says.
#include "run/conversion_choice.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/doubles/memory_file.h"
#include "tests/model/model.h"

#if defined(DIRWEAVE_AVX2_CONVERSION)
#include <cpuid.h>
#endif

namespace dirweave {
namespace {

#if defined(DIRWEAVE_AVX2_CONVERSION)
// Whether this CPU has AVX2 and the operating system keeps its registers,
// asked of the CPU directly: CPUID leaf 7 (AVX2), leaf 1 (AVX, and XGETBV
// there), and XCR0 (the SSE and AVX state saved).
bool cpu_has_avx2() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0) return false;
  const bool avx = (c & bit_AVX) != 0 && (c & bit_OSXSAVE) != 0;
  if (!avx) return false;
  unsigned xcr0 = 0, xcr0_high = 0;
  __asm__("xgetbv" : "=a"(xcr0), "=d"(xcr0_high) : "c"(0));
  if ((xcr0 & 6) != 6) return false;
  if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return false;
  return (b & bit_AVX2) != 0;
}
#endif

TEST(ConversionChoiceTest, PicksTheAvx2BuildOnlyForACpuWithAvx2) {
  const struct {
    bool avx2;
    std::string classifier;
  } cases[] = {
#if defined(DIRWEAVE_AVX2_CONVERSION)
      {false, "sse2"},
      {true, "avx2"},
#else
      // One build, this program's, for any CPU.
      {false, classify::kName},
      {true, classify::kName},
#endif
  };
  for (const auto& c : cases) {
    EXPECT_EQ(conversion_for(c.avx2).classifier, c.classifier)
        << "for a CPU " << (c.avx2 ? "with" : "without") << " AVX2";
  }
}

TEST(ConversionChoiceTest, RunsTheAvx2BuildWhereThisCpuHasAvx2) {
#if defined(DIRWEAVE_AVX2_CONVERSION)
  const bool avx2 = cpu_has_avx2();
  const std::string want = avx2 ? "avx2" : "sse2";
#else
  const bool avx2 = false;
  const std::string want = classify::kName;
#endif
  const std::string got = this_cpus_conversion().classifier;
  EXPECT_EQ(got, want) << "this CPU " << (avx2 ? "has" : "has no") << " AVX2";
  RecordProperty("conversion", got);
  std::printf("This CPU runs the %s build of the conversion.\n", got.c_str());
}

TEST(ConversionChoiceTest, EachBuildConvertsAsTheModelSaysAndKeepsItsBounds) {
  // Lines of every length about a block's (48 and 64 bytes, and past),
  // words across the reader's blocks, and an entry of many lines.
  std::string listing = "Header of the board\r\n";
  for (int n = 0; n < 40; ++n) {
    listing += "FILE" + std::to_string(n) + ".ZIP" +
               std::string(static_cast<std::size_t>(13 - (n > 9)), ' ') +
               "512  03-14-92  ";
    listing += std::string(static_cast<std::size_t>(n * 3), 'w') + " desc\r\n";
    for (int k = 0; k < n % 5; ++k) {
      listing += "                               | " +
                 std::string(static_cast<std::size_t>(k * 17 + n), 'x') +
                 " a  b   |c " + std::string(static_cast<std::size_t>(n), ' ') +
                 "\r\n";
    }
  }
  const std::string want = model::convert(model::kRules, listing, 32, 34);
  const struct {
    const char* name;
    std::size_t padding_less;  // than the build asks for
    bool close_fails;
    ConvertResult result;
  } cases[] = {
      {"the padding it asks for", 0, false, ConvertResult::kDone},
      {"a byte of padding less", 1, false, ConvertResult::kBroken},
      {"a sink whose close fails", 0, true, ConvertResult::kWriteError},
  };
  std::vector<const Conversion*> builds = {&conversion_for(false)};
  if (&conversion_for(true) != builds[0]) builds.push_back(&conversion_for(true));
  for (const Conversion* build : builds) {
    for (const auto& c : cases) {
      for (const std::size_t read_size : {std::size_t{64}, std::size_t{200}}) {
        std::vector<char> read(read_size + build->read_padding);
        std::vector<char> write(300);
        MemorySource source(listing);
        MemorySink sink(static_cast<std::size_t>(-1), c.close_fails);
        const ConvertResult result = build->convert(
            source, sink,
            ListingBuffers{read.data(), read_size,
                           build->read_padding - c.padding_less, write.data(),
                           write.size()},
            Settings{32, 34});
        const std::string what = std::string(build->classifier) + " build, " +
                                 c.name + ", reads of " +
                                 std::to_string(read_size);
        EXPECT_EQ(result, c.result) << what;
        EXPECT_EQ(sink.closes(), 1u) << what;
        if (c.result == ConvertResult::kBroken) {
          EXPECT_EQ(sink.data(), "") << what;
        } else {
          EXPECT_EQ(sink.data(), want) << what;
        }
      }
    }
  }
}

}  // namespace
}  // namespace dirweave
