// The switch of the vector paths: what QVX_SIMD's values name, and a hold that takes the widest
// path the processor has at or below the one asked for.
#include <gtest/gtest.h>

#include <optional>

#include "platform/simd.h"

namespace {

using platform::SimdPath;

TEST(SimdPath, SwitchValuesNameThePaths) {
  const struct {
    const char* text;
    std::optional<SimdPath> path;
  } cases[] = {{"best", SimdPath::kAvx512}, {"avx512", SimdPath::kAvx512}, {"avx2", SimdPath::kAvx2},
               {"baseline", SimdPath::kBaseline}, {"scalar", SimdPath::kScalar}, {"AVX2", std::nullopt},
               {"sse4", std::nullopt},         {"", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(platform::parseSimdPath(c.text), c.path) << c.text;
}

TEST(SimdPath, HoldTakesTheWidestPathAtOrBelowTheOneAsked) {
  const SimdPath before = platform::simdPath();
  const auto paths = platform::availableSimdPaths();
  ASSERT_FALSE(paths.empty());
  EXPECT_EQ(paths.front(), SimdPath::kScalar);
  EXPECT_EQ(paths.back(), platform::widestSimdPath());
  for (const SimdPath asked : {SimdPath::kScalar, SimdPath::kBaseline, SimdPath::kAvx2, SimdPath::kAvx512}) {
    SimdPath expected = SimdPath::kScalar;
    for (const SimdPath p : paths)
      if (p <= asked) expected = p;
    EXPECT_EQ(platform::holdSimdPath(asked), expected) << platform::simdPathName(asked);
    EXPECT_EQ(platform::simdPath(), expected);
  }
  platform::holdSimdPath(before);
}

}  // namespace
