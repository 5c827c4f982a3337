/*
 * Tests with Student's t whether the average trade lies above zero, and computes moving averages
 * of a series. One table serves both directions of the test, confidence to t and t to confidence:
 * degrees of freedom choose the rows, the value chooses the columns, and gaps are filled linearly.
 * RunSignificanceTest drives both lookups and leaves its results in Analysis fields. The averages
 * share no state with the test and come either for one point or as a whole curve.
 */
#include "engine/model/statistics.h"

#include <cmath>

#include "engine/model/analysis.h"

// Must stay ascending and in step with the columns of kTTable, since a column index found in one
// is used to read the other.
const double g_tTestLevels[kTTestLevelCount] = {50, 60, 75, 90, 95, 97.5, 99, 99.5, 99.95};

namespace {

// One-tailed critical values of Student's t, one row per degrees-of-freedom key, one column
// per level of g_tTestLevels (standard printed table, three decimals).
constexpr int kRowCount = 34;
constexpr int kDfKeys[kRowCount] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                                    13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24,
                                    25, 26, 27, 28, 29, 30, 40, 60, 120, 9999};
constexpr double kTTable[kRowCount][kTTestLevelCount] = {
    {0.000, 0.325, 1.000, 3.078, 6.314, 12.706, 31.821, 63.657, 636.619},
    {0.000, 0.289, 0.816, 1.886, 2.920, 4.303, 6.965, 9.925, 31.598},
    {0.000, 0.277, 0.765, 1.638, 2.353, 3.182, 4.541, 5.841, 12.924},
    {0.000, 0.271, 0.741, 1.533, 2.132, 2.776, 3.747, 4.604, 8.610},
    {0.000, 0.267, 0.727, 1.476, 2.015, 2.571, 3.365, 4.032, 6.869},
    {0.000, 0.265, 0.718, 1.440, 1.943, 2.447, 3.143, 3.707, 5.959},
    {0.000, 0.263, 0.711, 1.415, 1.895, 2.365, 2.998, 3.499, 5.408},
    {0.000, 0.262, 0.706, 1.397, 1.860, 2.306, 2.896, 3.355, 5.041},
    {0.000, 0.261, 0.703, 1.383, 1.833, 2.262, 2.821, 3.250, 4.781},
    {0.000, 0.260, 0.700, 1.372, 1.812, 2.228, 2.764, 3.169, 4.587},
    {0.000, 0.260, 0.697, 1.363, 1.796, 2.201, 2.718, 3.106, 4.437},
    {0.000, 0.259, 0.695, 1.356, 1.782, 2.179, 2.681, 3.055, 4.318},
    {0.000, 0.259, 0.694, 1.350, 1.771, 2.160, 2.650, 3.012, 4.221},
    {0.000, 0.258, 0.692, 1.345, 1.761, 2.145, 2.624, 2.977, 4.140},
    {0.000, 0.258, 0.691, 1.341, 1.753, 2.131, 2.602, 2.947, 4.073},
    {0.000, 0.258, 0.690, 1.337, 1.746, 2.120, 2.583, 2.921, 4.015},
    {0.000, 0.257, 0.689, 1.333, 1.740, 2.110, 2.567, 2.898, 3.965},
    {0.000, 0.257, 0.688, 1.330, 1.734, 2.101, 2.552, 2.878, 3.922},
    {0.000, 0.257, 0.688, 1.328, 1.729, 2.093, 2.539, 2.861, 3.883},
    {0.000, 0.257, 0.687, 1.325, 1.725, 2.086, 2.528, 2.845, 3.850},
    {0.000, 0.257, 0.686, 1.323, 1.721, 2.080, 2.518, 2.831, 3.819},
    {0.000, 0.256, 0.686, 1.321, 1.717, 2.074, 2.508, 2.819, 3.792},
    {0.000, 0.256, 0.685, 1.319, 1.714, 2.069, 2.500, 2.807, 3.767},
    {0.000, 0.256, 0.685, 1.318, 1.711, 2.064, 2.492, 2.797, 3.745},
    {0.000, 0.256, 0.684, 1.316, 1.708, 2.060, 2.485, 2.787, 3.725},
    {0.000, 0.256, 0.684, 1.315, 1.706, 2.056, 2.479, 2.779, 3.707},
    {0.000, 0.256, 0.684, 1.314, 1.703, 2.052, 2.473, 2.771, 3.690},
    {0.000, 0.256, 0.683, 1.313, 1.701, 2.048, 2.467, 2.763, 3.674},
    {0.000, 0.256, 0.683, 1.311, 1.699, 2.045, 2.462, 2.756, 3.659},
    {0.000, 0.256, 0.683, 1.310, 1.697, 2.042, 2.457, 2.750, 3.646},
    {0.000, 0.255, 0.681, 1.303, 1.684, 2.021, 2.423, 2.704, 3.551},
    {0.000, 0.254, 0.679, 1.296, 1.671, 2.000, 2.390, 2.660, 3.460},
    {0.000, 0.254, 0.677, 1.289, 1.658, 1.980, 2.358, 2.617, 3.373},
    {0.000, 0.253, 0.674, 1.282, 1.645, 1.960, 2.326, 2.576, 3.291},
};
constexpr int kLastColumn = kTTestLevelCount - 1;
constexpr double kExactTolerance = 0.001;

// The rows for a df: one exact row, or a lower and an upper row to interpolate between.
struct RowChoice {
  int lower = 0;
  int upper = 0;
  bool exact = true;
};

// A df below 2, including 0, uses the first row. From 2 to 120 exactly one loop step matches: 35
// lies between the keys 30 and 40, so lower is 29 and upper 30.
RowChoice chooseRows(int df) {
  RowChoice r;
  if (df < 2) return r;  // key 1
  if (df > 120) {        // infinity; nothing is interpolated between 120 and infinity
    r.lower = r.upper = kRowCount - 1;
    return r;
  }
  for (int k = 1; k <= kRowCount - 2; ++k) {
    if (kDfKeys[k] == df) {
      r.lower = r.upper = k;
      r.exact = true;
    } else if (kDfKeys[k] > df && kDfKeys[k - 1] < df) {
      r.lower = k - 1;
      r.upper = k;
      r.exact = false;
    }
  }
  return r;
}

double interpolateDf(const RowChoice& rows, int df, double lowerValue, double upperValue) {
  const double a = kDfKeys[rows.lower];
  const double b = kDfKeys[rows.upper];
  return upperValue + (lowerValue - upperValue) * (df - b) / (a - b);
}

// Where a value falls among nine ascending values: an exact column or a bracket (lo, lo + 1).
struct ColumnChoice {
  int lo = 0;
  int hi = 0;
  bool exact = true;
  bool beyond = false;  // above the last value
};

// The values must ascend. Anything at or below the first gives column 0; a confidence of 92 lies
// between 90 and 95, so lo is 3 and hi is 4.
ColumnChoice placeAmong(const double* values, double x) {
  ColumnChoice c;
  if (x <= values[0]) return c;
  if (x > values[kLastColumn]) {
    c.lo = c.hi = kLastColumn;
    c.beyond = true;
    return c;
  }
  for (int k = 1; k <= kLastColumn; ++k) {
    if (std::fabs(values[k] - x) < kExactTolerance) {
      c.lo = c.hi = k;
      c.exact = true;
    } else if (values[k - 1] < x && x < values[k]) {
      c.lo = k - 1;
      c.hi = k;
      c.exact = false;
    }
  }
  return c;
}

// t for a confidence in one row.
double tInRow(int row, const ColumnChoice& col, double confidence) {
  const double* t = kTTable[row];
  if (col.exact) return t[col.lo];
  // For df 10 and confidence 92 this is 1.812 - 0.440 * 0.6 = 1.548.
  return t[col.hi] + (t[col.lo] - t[col.hi]) * (confidence - g_tTestLevels[col.hi]) /
                         (g_tTestLevels[col.lo] - g_tTestLevels[col.hi]);
}

// Level of a t in one row.
double levelInRow(int row, const ColumnChoice& col, double t) {
  if (col.exact) return g_tTestLevels[col.lo];
  const double* v = kTTable[row];
  // The inverse of tInRow: t 1.548 with df 10 gives 95 - 5 * 0.6 = 92.
  return g_tTestLevels[col.hi] +
         (g_tTestLevels[col.lo] - g_tTestLevels[col.hi]) * (t - v[col.hi]) / (v[col.lo] - v[col.hi]);
}

// Levels up to 50 give t 0, and levels above 99.95 are held at the last column. Between two rows
// and two columns, each column is interpolated by df first, then the two results by confidence.
double confidenceToT(int df, double confidence) {
  ColumnChoice col;
  if (confidence > g_tTestLevels[kLastColumn]) {
    col.lo = col.hi = kLastColumn;
  } else if (confidence > g_tTestLevels[0]) {
    col = placeAmong(g_tTestLevels, confidence);
  }
  const RowChoice rows = chooseRows(df);
  if (rows.exact) return tInRow(rows.lower, col, confidence);
  if (col.exact) return interpolateDf(rows, df, kTTable[rows.lower][col.lo], kTTable[rows.upper][col.lo]);
  const double tLo = interpolateDf(rows, df, kTTable[rows.lower][col.lo], kTTable[rows.upper][col.lo]);
  const double tHi = interpolateDf(rows, df, kTTable[rows.lower][col.hi], kTTable[rows.upper][col.hi]);
  return tHi + (tLo - tHi) * (confidence - g_tTestLevels[col.hi]) /
                   (g_tTestLevels[col.lo] - g_tTestLevels[col.hi]);
}

double tToConfidence(int df, double t) {
  const RowChoice rows = chooseRows(df);
  const ColumnChoice lower = placeAmong(kTTable[rows.lower], t);
  if (rows.exact) return lower.beyond ? kTTestBeyondTable : levelInRow(rows.lower, lower, t);
  // The same t can fall in different columns of the two rows, so each is placed separately. With
  // df 35, t 3.6 is about 99.927 in the df 30 row but beyond the df 40 row, which counts as 99.95;
  // the result is about 99.938.
  const ColumnChoice upper = placeAmong(kTTable[rows.upper], t);
  // Checking lower.beyond is enough: the last column of the table falls as df grows, so a t beyond
  // the lower row is beyond the upper one too.
  if (lower.exact && upper.exact && lower.lo == upper.lo)
    return lower.beyond ? kTTestBeyondTable : g_tTestLevels[lower.lo];
  return interpolateDf(rows, df, levelInRow(rows.lower, lower, t), levelInRow(rows.upper, upper, t));
}

}  // namespace

// A nonzero direction reads confidence and writes t; zero reads t and writes confidence. In the
// second case a negative t comes back as its magnitude.
void LookupStudentT(int df, double& t, double& confidence, int direction) {
  if (direction != 0) {
    t = confidenceToT(df, confidence);
    return;
  }
  const bool negative = t < 0;
  if (negative) t = std::fabs(t);
  const double level = tToConfidence(df, t);
  // The distribution is symmetric, so t -1.812 with df 10 gives 100 - 95 = 5. A positive t may
  // pass kTTestBeyondTable on to the caller; for a negative one it is replaced by 99.95 before the
  // subtraction, giving 0.05.
  if (!negative)
    confidence = level;
  else
    confidence = 100.0 - (level == kTTestBeyondTable ? g_tTestLevels[kLastColumn] : level);
}

void Analysis::RunSignificanceTest() {
  const std::int32_t n = m_statsAll.m_winCount + m_statsAll.m_lossCount;
  // Each rule costs one degree of freedom: 100 trades and 3 rules leave 97. A result held at 0 is
  // looked up in the df 1 row.
  m_tTestDF = n - m_tTestRules < 0 ? 0 : n - m_tTestRules;
  m_tTestHalfWidth = 0;
  m_tTestConfidence = 0;
  // Set before the check below, so a run with nothing to test ends as done but unavailable, with
  // zero results.
  m_tTestDone = 1;
  // Fewer than two trades or no spread leave nothing to test: an infinite t would otherwise
  // pass any system whose trades all won the same amount.
  const double deviation = m_statsAll.m_tradeStdDev;
  m_tTestAvailable = n >= 2 && deviation > 0 && m_tTestLevel >= 0 &&
                     m_tTestLevel < kTTestLevelCount;
  if (!m_tTestAvailable) return;

  double confidence = g_tTestLevels[m_tTestLevel];
  double tCritical = 0;
  LookupStudentT(m_tTestDF, tCritical, confidence, 1);
  const double rootN = std::sqrt(static_cast<double>(n));
  // With 121 trades, one rule, a deviation of 110 and level 95, the critical t is 1.658 and the
  // half width 110 * 1.658 / 11 = 16.58.
  m_tTestHalfWidth = deviation * tCritical / rootN;

  // With the same figures an average trade of 20 gives t = 11 * 20 / 110 = 2, a confidence of
  // about 97.58. A negative average ends below 50.
  double t = rootN * m_statsAll.m_averageTrade / deviation;
  LookupStudentT(m_tTestDF, t, m_tTestConfidence, 0);
}

// ---------------------------------------------------------------------------------------------
// Moving averages. The series is 1-based: position i is element i + 1.

namespace {

// Needs i >= n - 1, which the callers ensure, so that the first index is at least 1. Position 4
// with length 3 sums elements 3 to 5.
double simpleAt(const double* s, int i, int n) {
  double sum = 0;
  for (int k = i - n + 2; k <= i + 1; ++k) sum += s[k];
  return sum / n;
}

double weightedAt(const double* s, int i, int n) {
  double sum = 0;
  // The newest element weighs most: position 4 with length 3 gives (s[3] + 2 * s[4] + 3 * s[5]) /
  // 6.
  for (int j = 1; j <= n; ++j) sum += j * s[i - n + 1 + j];
  // In double: the weight total of a long average overflows int.
  return sum / (static_cast<double>(n) * (n + 1) * 0.5);
}

}  // namespace

// Returns 0 and leaves value untouched while the window is not full. The end of the series is not
// checked, so element position + 1 must exist.
int SimpleMovingAverage(const double* series, int position, int length, double& value) {
  if (length <= 0 || position < length - 1) return 0;
  value = simpleAt(series, position, length);
  return 1;
}

int WeightedMovingAverage(const double* series, int position, int length, double& value) {
  if (length <= 0 || position < length - 1) return 0;
  value = weightedAt(series, position, length);
  return 1;
}

// A length of 0 would give a smoothing factor of 2, which overshoots every point.
int ExponentialMovingAverage(const double* series, int position, int length, double& value) {
  if (position < 0 || length <= 0) return 0;
  const double alpha = 2.0 / (length + 1.0);
  // Seeding with the first element gives an average from position 0 on. Length 3 makes alpha 0.5,
  // so 10, 20, 30 yields 10, 15, 22.5.
  double e = series[1];
  for (int k = 2; k <= position + 1; ++k) e = e + (series[k] - e) * alpha;
  value = e;
  return 1;
}

int TrixMovingAverage(const double* series, int position, int length, double& value) {
  if (position < 0 || length <= 0) return 0;
  const double alpha = 2.0 / (length + 1.0);
  double e1 = series[1], e2 = series[1], e3 = series[1];
  for (int k = 2; k <= position + 1; ++k) {
    // Each stage smooths the one just updated, so the order matters: after 10, 20 with length 3
    // the stages hold 15, 12.5 and 11.25.
    e1 = e1 + (series[k] - e1) * alpha;
    e2 = e2 + (e1 - e2) * alpha;
    e3 = e3 + (e2 - e3) * alpha;
  }
  value = e3;
  return 1;
}

int MovingAverageAt(int type, const double* series, int position, int length, double& value) {
  switch (type) {
    case kMovingAverageExponential: return ExponentialMovingAverage(series, position, length, value);
    case kMovingAverageWeighted: return WeightedMovingAverage(series, position, length, value);
    case kMovingAverageTrix: return TrixMovingAverage(series, position, length, value);
    default: return SimpleMovingAverage(series, position, length, value);
  }
}

// The exponential forms carry their state from point to point, so the curve costs one step
// per point. The simple and weighted forms sum each window afresh in the one-point order:
// a running sum would round differently, and the crossover rule compares equity with the
// average exactly. Their cost is the length per point, never the whole curve per point.
MovingAverageCurve ComputeMovingAverageCurve(int type, const double* series, int pointCount,
                                             int length) {
  MovingAverageCurve curve;
  if (pointCount <= 0) return curve;
  const auto count = static_cast<std::size_t>(pointCount);
  curve.values.assign(count, 0.0);
  // A 0 in has marks a point without an average, which the 0.0 in values cannot show. With an
  // unusable length both vectors still have pointCount entries.
  curve.has.assign(count, 0);
  if (length <= 0) return curve;

  if (type == kMovingAverageExponential || type == kMovingAverageTrix) {
    const double alpha = 2.0 / (length + 1.0);
    double e1 = series[1], e2 = series[1], e3 = series[1];
    const bool trix = type == kMovingAverageTrix;
    for (int i = 0; i < pointCount; ++i) {
      // Point 0 is the seed itself; later points repeat the steps of the one-point functions.
      if (i > 0) {
        e1 = e1 + (series[i + 1] - e1) * alpha;
        if (trix) {
          e2 = e2 + (e1 - e2) * alpha;
          e3 = e3 + (e2 - e3) * alpha;
        }
      }
      curve.values[static_cast<std::size_t>(i)] = trix ? e3 : e1;
      curve.has[static_cast<std::size_t>(i)] = 1;
    }
    return curve;
  }

  const bool weighted = type == kMovingAverageWeighted;
  // Points before length - 1 keep has at 0, and a length above pointCount leaves the whole curve
  // so.
  for (int i = length - 1; i < pointCount; ++i) {
    curve.values[static_cast<std::size_t>(i)] =
        weighted ? weightedAt(series, i, length) : simpleAt(series, i, length);
    curve.has[static_cast<std::size_t>(i)] = 1;
  }
  return curve;
}
