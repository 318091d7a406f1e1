// The unit tests built for AVX2 (tests/CMakeLists.txt) run on a CPU that
// has it; on any other each of them is skipped as it starts, saying why,
// and none passes.
#include <gtest/gtest.h>

namespace {

class NeedsAvx2 : public testing::EmptyTestEventListener {
 public:
  void OnTestStart(const testing::TestInfo& /*test*/) override {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2") == 0) {
      GTEST_SKIP() << "this CPU has no AVX2 (or the operating system does "
                      "not keep its registers): the AVX2 build is not "
                      "tested here";
    }
  }
};

const bool kListening = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new NeedsAvx2);
  return true;
}();

}  // namespace
