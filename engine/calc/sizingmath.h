#pragma once
// Conversions shared by the sizing code.
#include <cmath>
#include <cstdint>
#include <limits>

// Truncation toward zero into int32. Out-of-range values saturate and NaN gives 0, so that
// absurd settings (a tiny divisor, an enormous equity) never reach an undefined conversion.
inline std::int32_t SaturatingTrunc(double v) {
  if (std::isnan(v)) return 0;
  constexpr double kMax = std::numeric_limits<std::int32_t>::max();
  constexpr double kMin = std::numeric_limits<std::int32_t>::min();
  if (v >= kMax) return std::numeric_limits<std::int32_t>::max();
  if (v <= kMin) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

// The generalized ratio's size before its limits (p1 the delta, at least 0.01; p2 the
// exponent): one unit below the starting equity, more as the profit grows.
inline double GeneralizedRatioSize(double equity, double startingEquity, double p1, double p2) {
  const double d = p1 < 0.01 ? 0.01 : p1;
  const double profit = equity - startingEquity;
  return profit < 0 ? 1.0 : (std::pow(1 + 8 * profit / d, p2) + 1) * 0.5;
}
