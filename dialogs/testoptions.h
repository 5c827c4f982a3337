#pragma once
// The fields "Analysis Setup" and "Portfolio Setup" both show on their Options and Settings
// pages (Monte Carlo samples and confidence, the probability tests, the runs window, the
// significance rules): the ranges a typed value must lie in, with the messages that refuse one
// outside, and the confidence box's text. One piece, so that the twin pages cannot drift apart.
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "platform/fieldrange.h"

struct TestOptionRanges {
  static constexpr platform::IntRange kSamples{1, std::numeric_limits<std::int32_t>::max()};
  // The percent and the number of trades of the fall and the rise tests.
  static constexpr platform::NumberRange kTestPercent{0, 1000};
  static constexpr platform::IntRange kTestTrades{0, 100000};
  static constexpr platform::IntRange kRunsWindow{0, 100000};
  static constexpr platform::IntRange kRules{0, 100000};
};

// The confidence box: the number its text starts with (0 for letters), and the text it shows.
double ConfidenceFromText(std::string_view text);
std::string ConfidenceShownText(double confidence);
