#pragma once
// Student t table with the significance lookups, and the four moving averages of an equity
// series in their one-point and whole-curve forms.
#include <cstdint>
#include <vector>

// One-tailed confidence levels in percent of the t table's columns; Analysis::m_tTestLevel
// indexes it.
inline constexpr int kTTestLevelCount = 9;
extern const double g_tTestLevels[kTTestLevelCount];

// Confidence returned for a t beyond the table's last column (above 99.95 percent).
inline constexpr double kTTestBeyondTable = -100.0;

// direction != 0: t := the critical value for `confidence` (percent) at df.
// direction == 0: confidence := the level of t at df, or kTTestBeyondTable; a negative t is
// replaced by its absolute value.
void LookupStudentT(int df, double& t, double& confidence, int direction);

// One point of a moving average over a 1-based series (element 0 is never read): the average
// ending at element position + 1 over `length` points. Each returns 1 and stores the value,
// or returns 0 and leaves `value` untouched when there is none at that point.
int SimpleMovingAverage(const double* series, int position, int length, double& value);
int ExponentialMovingAverage(const double* series, int position, int length, double& value);
int WeightedMovingAverage(const double* series, int position, int length, double& value);
int TrixMovingAverage(const double* series, int position, int length, double& value);

// The one-point function of a MovingAverageType (any unknown type is the simple average).
int MovingAverageAt(int type, const double* series, int position, int length, double& value);

// Whole curve of positions 0 .. pointCount - 1 in one pass, each value identical to the
// one-point form's. has[i] is 1 where the one-point form gives a value (values[i] is 0 elsewhere).
struct MovingAverageCurve {
  std::vector<double> values;
  std::vector<std::uint8_t> has;
};
MovingAverageCurve ComputeMovingAverageCurve(int type, const double* series, int pointCount,
                                             int length);
