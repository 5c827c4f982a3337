/*
 * Checks the numeric routines: the Student t lookup in both directions, the significance test
 * built on it, and the moving averages. The lookup tests come first because RunSignificanceTest
 * turns trade statistics into degrees of freedom, a half width and a confidence through the same
 * table. The moving average tests work out small cases by hand, fix where a value exists, and then
 * require the whole-curve routine to agree with the point-by-point one. Interpolated results are
 * compared within a tolerance, table entries exactly.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/model/analysis.h"
#include "engine/model/statistics.h"

namespace {

// LookupStudentT takes t and confidence by reference, and its last argument picks the direction.
// With 1 it reads the confidence and writes t.
double tFor(int df, double confidence) {
  double t = 0;
  LookupStudentT(df, t, confidence, 1);
  return t;
}

// The opposite direction: with 0 the lookup reads t and writes the confidence. It may also change
// t, which here is just the local copy.
double confidenceFor(int df, double t) {
  double confidence = 0;
  LookupStudentT(df, t, confidence, 0);
  return confidence;
}

}  // namespace

// Critical values: the one-tailed t table of any statistics text (for example NIST/SEMATECH
// e-Handbook of Statistical Methods, section 1.3.6.7.2), as the program stores it.
TEST(StudentT, TableNodes) {
  // Degrees of freedom for the table rows. They run without gaps up to 30 and then jump, so
  // interpolation between rows matters from 31 to 119. The last key stands for the infinity row.
  const int keys[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17,
                      18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 40, 60, 120, 9999};
  const double table[34][9] = {
      {0, 0.325, 1.000, 3.078, 6.314, 12.706, 31.821, 63.657, 636.619},
      {0, 0.289, 0.816, 1.886, 2.920, 4.303, 6.965, 9.925, 31.598},
      {0, 0.277, 0.765, 1.638, 2.353, 3.182, 4.541, 5.841, 12.924},
      {0, 0.271, 0.741, 1.533, 2.132, 2.776, 3.747, 4.604, 8.610},
      {0, 0.267, 0.727, 1.476, 2.015, 2.571, 3.365, 4.032, 6.869},
      {0, 0.265, 0.718, 1.440, 1.943, 2.447, 3.143, 3.707, 5.959},
      {0, 0.263, 0.711, 1.415, 1.895, 2.365, 2.998, 3.499, 5.408},
      {0, 0.262, 0.706, 1.397, 1.860, 2.306, 2.896, 3.355, 5.041},
      {0, 0.261, 0.703, 1.383, 1.833, 2.262, 2.821, 3.250, 4.781},
      {0, 0.260, 0.700, 1.372, 1.812, 2.228, 2.764, 3.169, 4.587},
      {0, 0.260, 0.697, 1.363, 1.796, 2.201, 2.718, 3.106, 4.437},
      {0, 0.259, 0.695, 1.356, 1.782, 2.179, 2.681, 3.055, 4.318},
      {0, 0.259, 0.694, 1.350, 1.771, 2.160, 2.650, 3.012, 4.221},
      {0, 0.258, 0.692, 1.345, 1.761, 2.145, 2.624, 2.977, 4.140},
      {0, 0.258, 0.691, 1.341, 1.753, 2.131, 2.602, 2.947, 4.073},
      {0, 0.258, 0.690, 1.337, 1.746, 2.120, 2.583, 2.921, 4.015},
      {0, 0.257, 0.689, 1.333, 1.740, 2.110, 2.567, 2.898, 3.965},
      {0, 0.257, 0.688, 1.330, 1.734, 2.101, 2.552, 2.878, 3.922},
      {0, 0.257, 0.688, 1.328, 1.729, 2.093, 2.539, 2.861, 3.883},
      {0, 0.257, 0.687, 1.325, 1.725, 2.086, 2.528, 2.845, 3.850},
      {0, 0.257, 0.686, 1.323, 1.721, 2.080, 2.518, 2.831, 3.819},
      {0, 0.256, 0.686, 1.321, 1.717, 2.074, 2.508, 2.819, 3.792},
      {0, 0.256, 0.685, 1.319, 1.714, 2.069, 2.500, 2.807, 3.767},
      {0, 0.256, 0.685, 1.318, 1.711, 2.064, 2.492, 2.797, 3.745},
      {0, 0.256, 0.684, 1.316, 1.708, 2.060, 2.485, 2.787, 3.725},
      {0, 0.256, 0.684, 1.315, 1.706, 2.056, 2.479, 2.779, 3.707},
      {0, 0.256, 0.684, 1.314, 1.703, 2.052, 2.473, 2.771, 3.690},
      {0, 0.256, 0.683, 1.313, 1.701, 2.048, 2.467, 2.763, 3.674},
      {0, 0.256, 0.683, 1.311, 1.699, 2.045, 2.462, 2.756, 3.659},
      {0, 0.256, 0.683, 1.310, 1.697, 2.042, 2.457, 2.750, 3.646},
      {0, 0.255, 0.681, 1.303, 1.684, 2.021, 2.423, 2.704, 3.551},
      {0, 0.254, 0.679, 1.296, 1.671, 2.000, 2.390, 2.660, 3.460},
      {0, 0.254, 0.677, 1.289, 1.658, 1.980, 2.358, 2.617, 3.373},
      {0, 0.253, 0.674, 1.282, 1.645, 1.960, 2.326, 2.576, 3.291},
  };
  // Column headings in percent, one-tailed. The 50 column holds t = 0 because half of a symmetric
  // distribution lies below its centre.
  const double levels[9] = {50, 60, 75, 90, 95, 97.5, 99, 99.5, 99.95};
  // Compared exactly: on a table node the lookup must return the stored number, with no trace of
  // interpolation.
  for (int c = 0; c < 9; ++c) EXPECT_EQ(g_tTestLevels[c], levels[c]);
  for (int r = 0; r < 34; ++r)
    for (int c = 0; c < 9; ++c) EXPECT_EQ(tFor(keys[r], levels[c]), table[r][c]) << keys[r] << " " << levels[c];
}

// Interpolation is linear in both directions. For 10 degrees and 96 percent, 96 lies (96 - 95) /
// 2.5 = 0.4 of the way between the columns, so t = 1.812 + 0.416 * 0.4 = 1.9784. Out-of-range
// input is held at the edges: confidence below 50 gives 0, and zero degrees of freedom use the row
// for 1.
TEST(StudentT, ConfidenceToT) {
  const struct {
    int df;
    double confidence;
    double t;
  } cases[] = {
      {10, 95, 1.812},
      {35, 95, 1.684 + (1.697 - 1.684) * 0.5},   // between the rows of 30 and 40
      {10, 96, 1.812 + (2.228 - 1.812) * 0.4},   // between the 95 and 97.5 columns
      {10, 40, 0},     {60, 40, 0},
      {10, 100, 4.587},                           // beyond the last column: the 99.95 value
      {0, 95, 6.314},  {1, 95, 6.314},            // the first row
      {121, 95, 1.645}, {100000, 95, 1.645},      // the infinity row, no interpolation
  };
  for (const auto& c : cases) EXPECT_NEAR(tFor(c.df, c.confidence), c.t, 1e-12) << c.df << " " << c.confidence;
}

// A negative t mirrors the result around 50, so -1.812 gives 100 - 95 = 5. The ends are not
// symmetric: 5 returns the marker for a value beyond the table, while -5 returns the number 0.05.
// For 35 degrees and t = 1.6905, row 40 gives about 95.048 and row 30 about 94.916, and halfway
// between them lies about 94.982.
TEST(StudentT, TToConfidence) {
  const struct {
    int df;
    double t;
    double confidence;
  } cases[] = {
      {10, 1.812, 95},
      {10, 1.8115, 95},                                        // exact within 0.001
      {10, 2.0, 95 + 2.5 * (2.0 - 1.812) / (2.228 - 1.812)},   // 96.1298...
      {10, 0, 50},
      {10, 5, kTTestBeyondTable},
      {10, -1.812, 5},
      {10, -5, 100 - 99.95},
      // Each row places t on its own; the two levels are then interpolated in df.
      {35, 1.6905, (95 + 2.5 * (1.6905 - 1.684) / (2.021 - 1.684)) +
                       ((95 - 5 * (1.6905 - 1.697) / (1.310 - 1.697)) -
                        (95 + 2.5 * (1.6905 - 1.684) / (2.021 - 1.684))) * 0.5},
      {35, 100, kTTestBeyondTable},
  };
  for (const auto& c : cases) EXPECT_NEAR(confidenceFor(c.df, c.t), c.confidence, 1e-9) << c.df << " " << c.t;

  // A named variable is needed here because the helper above would hide what happens to the
  // argument. A caller that still needs the sign must keep its own copy.
  double t = -2.0;
  double confidence = 0;
  LookupStudentT(10, t, confidence, 0);
  EXPECT_EQ(t, 2.0);  // the caller's t is made absolute
}

// There are 15 + 10 = 25 trades, and 3 rules leave 22 degrees of freedom. The standard error is
// 100 / sqrt(25) = 20. The half width is the 95 percent t for 22 degrees times that, 1.717 * 20 =
// 34.34. The average trade gives t = 50 / 20 = 2.5, between 2.074 and 2.508, hence a confidence of
// about 98.97.
TEST(SignificanceTest, WorkedExample) {
  Analysis a;
  a.Reset(0);
  a.m_statsAll.m_winCount = 15;
  a.m_statsAll.m_lossCount = 10;
  a.m_statsAll.m_averageTrade = 50;
  a.m_statsAll.m_tradeStdDev = 100;
  a.m_tTestRules = 3;
  // An index into g_tTestLevels, not a percentage: entry 4 is 95.
  a.m_tTestLevel = 4;
  a.RunSignificanceTest();
  EXPECT_EQ(a.m_tTestDone, 1);
  EXPECT_EQ(a.m_tTestAvailable, 1);
  EXPECT_EQ(a.m_tTestDF, 22);
  EXPECT_NEAR(a.m_tTestHalfWidth, 34.34, 1e-12);
  EXPECT_NEAR(a.m_tTestConfidence, 97.5 + 1.5 * (2.5 - 2.074) / (2.508 - 2.074), 1e-12);

  // 25 - 40 would be negative; the degrees of freedom stop at 0.
  a.m_tTestRules = 40;  // more rules than trades
  a.RunSignificanceTest();
  EXPECT_EQ(a.m_tTestDF, 0);
}

// A verdict needs at least two trades and a deviation above zero, since t divides by the standard
// error. The single trade with a deviation of 50 shows that the count alone rules it out, and the
// five equal trades show the same for the missing spread.
TEST(SignificanceTest, NotAvailableWithoutTwoTradesOrSpread) {
  const struct {
    int wins, losses;
    double average, deviation;
  } cases[] = {{0, 0, 0, 0}, {1, 0, 100, 0}, {1, 0, 100, 50}, {5, 0, 100, 0}, {0, 5, -100, 0}};
  for (const auto& c : cases) {
    Analysis a;
    a.Reset(0);
    a.m_statsAll.m_winCount = c.wins;
    a.m_statsAll.m_lossCount = c.losses;
    a.m_statsAll.m_averageTrade = c.average;
    a.m_statsAll.m_tradeStdDev = c.deviation;
    // A leftover from an earlier run, which the test must clear and not leave standing as a
    // result.
    a.m_tTestConfidence = 77;
    a.RunSignificanceTest();
    // Done and available are separate: the test has run, but it has no result to show.
    EXPECT_EQ(a.m_tTestDone, 1);
    EXPECT_EQ(a.m_tTestAvailable, 0) << c.wins << " " << c.deviation;
    EXPECT_EQ(a.m_tTestConfidence, 0);  // no verdict, in particular not "beyond 99.95"
    EXPECT_EQ(a.m_tTestHalfWidth, 0);
  }
}

// ---------------------------------------------------------------------------------------------

TEST(MovingAverage, WorkedExample) {
  // Position i stands for element i + 1, so position 3 with length 2 averages 3 and 4.
  const double s[] = {0, 1, 2, 3, 4};  // element 0 is never read
  double v = 0;
  ASSERT_EQ(SimpleMovingAverage(s, 3, 2, v), 1);
  EXPECT_DOUBLE_EQ(v, 3.5);
  ASSERT_EQ(WeightedMovingAverage(s, 3, 2, v), 1);
  // The newest value weighs most: (1 * 3 + 2 * 4) / 3.
  EXPECT_DOUBLE_EQ(v, 11.0 / 3);
  ASSERT_EQ(ExponentialMovingAverage(s, 3, 2, v), 1);
  // The smoothing factor is 2 / (2 + 1), and the average starts at the first point: 1, 5/3, 23/9,
  // 95/27.
  EXPECT_DOUBLE_EQ(v, 95.0 / 27);
  ASSERT_EQ(TrixMovingAverage(s, 3, 2, v), 1);
  // The same smoothing applied three times: the second pass ends at 83/27 and the third at 217/81.
  EXPECT_DOUBLE_EQ(v, 217.0 / 81);
}

// Simple and weighted averages need a full window, so length 2 has no value at position 0. The
// exponential kinds start from the first point and have a value there at any positive length. A
// negative position or a length below 1 gives 0 for all four.
TEST(MovingAverage, WhereThereIsNoValue) {
  const double s[] = {0, 5, 6, 7, 8};
  using Fn = int (*)(const double*, int, int, double&);
  const struct {
    const char* name;
    Fn fn;
    int position, length, result;
  } cases[] = {
      {"simple", SimpleMovingAverage, 0, 2, 0},           {"simple", SimpleMovingAverage, 1, 2, 1},
      {"weighted", WeightedMovingAverage, 0, 2, 0},       {"simple", SimpleMovingAverage, -1, 1, 0},
      {"simple", SimpleMovingAverage, 2, 0, 0},           {"weighted", WeightedMovingAverage, 2, -1, 0},
      {"exponential", ExponentialMovingAverage, -1, 3, 0}, {"exponential", ExponentialMovingAverage, 0, 3, 1},
      {"exponential", ExponentialMovingAverage, 2, 0, 0},  {"exponential", ExponentialMovingAverage, 2, -1, 0},
      {"trix", TrixMovingAverage, -1, 3, 0},               {"trix", TrixMovingAverage, 0, 3, 1},
      {"trix", TrixMovingAverage, 2, 0, 0},
  };
  for (const auto& c : cases) {
    // A sentinel: when the function returns 0, the caller's variable must stay untouched.
    double v = -123;
    EXPECT_EQ(c.fn(s, c.position, c.length, v), c.result) << c.name << " " << c.position << " " << c.length;
    if (c.result == 0) {
      EXPECT_EQ(v, -123) << c.name;
    }
  }
  double v = 0;
  for (Fn fn : {SimpleMovingAverage, WeightedMovingAverage, ExponentialMovingAverage, TrixMovingAverage}) {
    ASSERT_EQ(fn(s, 2, 1, v), 1);
    EXPECT_EQ(v, 7);  // length 1 is the point itself
  }
  ASSERT_EQ(ExponentialMovingAverage(s, 0, 9, v), 1);
  EXPECT_EQ(v, 5);
  ASSERT_EQ(TrixMovingAverage(s, 0, 9, v), 1);
  EXPECT_EQ(v, 5);
}

// The curve must match the point function to the last bit, so a faster way of computing it may not
// add or round in a different order.
TEST(MovingAverage, WholeCurveEqualsEveryPoint) {
  // A fixed seed, so a failure can be repeated.
  std::mt19937 gen(20240611);
  std::uniform_real_distribution<double> step(-250.0, 300.0);
  // Starts with the unused element 0; the points are therefore one fewer than the elements.
  std::vector<double> series(1, 0.0);
  double equity = 100000;
  for (int i = 0; i < 400; ++i) {
    equity += step(gen);
    series.push_back(equity);
  }
  const int points = static_cast<int>(series.size()) - 1;
  // Type 7 is none of the four kinds; both routines must still treat it alike.
  for (int type : {0, 1, 2, 3, 7}) {
    // Covers lengths below 1, a window as long as the series and one longer than it.
    for (int length : {-1, 0, 1, 2, 7, 50, points, points + 3}) {
      const MovingAverageCurve curve = ComputeMovingAverageCurve(type, series.data(), points, length);
      ASSERT_EQ(curve.values.size(), static_cast<std::size_t>(points));
      for (int i = 0; i < points; ++i) {
        double v = 0;
        const int has = MovingAverageAt(type, series.data(), i, length, v);
        ASSERT_EQ(curve.has[static_cast<std::size_t>(i)], has) << type << " " << length << " " << i;
        // Where there is no value, the number stored in the curve is left unchecked.
        if (has) {
          ASSERT_EQ(curve.values[static_cast<std::size_t>(i)], v) << type << " " << length << " " << i;
        }
      }
    }
  }

  // A constant series gives the constant wherever there is a value.
  const std::vector<double> flat(30, 1234.5);
  for (int type : {0, 1, 2, 3}) {
    const MovingAverageCurve curve = ComputeMovingAverageCurve(type, flat.data(), 29, 5);
    for (std::size_t i = 0; i < curve.values.size(); ++i)
      if (curve.has[i]) {
        EXPECT_DOUBLE_EQ(curve.values[i], 1234.5) << type;
      }
  }
}
