#pragma once
// Runs a test's body on every vector path this processor has (platform/simd.h), narrowest first,
// and puts the dispatch back as it was afterwards. A path the processor lacks is left out, and
// the test says which (once a test program).
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <utility>

#include "platform/simd.h"

namespace simdtest {

// The dispatch as it was before the test held it.
struct RestorePath {
  platform::SimdPath path = platform::simdPath();
  ~RestorePath() { platform::holdSimdPath(path); }
};

inline void OnEveryPath(const std::function<void(platform::SimdPath)>& body) {
  using platform::SimdPath;
  RestorePath restore;
  for (const SimdPath path : platform::availableSimdPaths()) {
    SCOPED_TRACE(platform::simdPathName(path));
    ASSERT_EQ(platform::holdSimdPath(path), path);
    body(path);
  }
  std::string lacking;
  for (const SimdPath path : {SimdPath::kBaseline, SimdPath::kAvx2, SimdPath::kAvx512})
    if (path > platform::widestSimdPath())
      lacking += std::string(lacking.empty() ? "" : ", ") + platform::simdPathName(path);
  if (!lacking.empty()) {
    testing::Test::RecordProperty("paths_not_compared", lacking);
    static bool said = false;
    if (!std::exchange(said, true))
      std::printf("[   NOTE   ] this processor lacks %s: not compared\n", lacking.c_str());
  }
}

}  // namespace simdtest
