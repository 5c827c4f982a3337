// The members' correlation table: interpolation of a curve at a date, the Pearson coefficient
// and the pairs of the table with their no-coefficient cases.
#include <gtest/gtest.h>

#include <random>

#include "calc/portfoliofixture.h"

namespace {

// A dated curve: point i at date dates[i] with equity values[i].
void SetCurve(MarketSystem& ms, const std::vector<double>& dates, const std::vector<double>& values) {
  ms.m_sequence.m_hasDates = 1;
  ms.WritableCurve().pointCount = static_cast<std::int32_t>(dates.size());
  ms.WritableCurve().equity = values;
  ms.WritableCurve().equityDates.clear();
  for (double d : dates) ms.WritableCurve().equityDates.push_back(platform::OleDate(d));
}

double At(const MarketSystem& ms, double date) {
  int noDates = -1;
  const double v = ms.GetEquityAtDate(date, noDates);
  EXPECT_EQ(noDates, 0);
  return v;
}

// The rule the binary search must agree with: the segment starts at the last point dated
// strictly before the date (point 0 when none), and is the last segment when that is the last point.
double LinearRule(const std::vector<double>& d, const std::vector<double>& e, double t) {
  int i = 0;
  for (int k = 0; k < static_cast<int>(d.size()); ++k)
    if (t > d[k]) i = k;
  if (i == static_cast<int>(d.size()) - 1) --i;
  const double slope = d[i + 1] != d[i] ? (e[i + 1] - e[i]) / (d[i + 1] - d[i]) : 0.0;
  return e[i] + slope * (t - d[i]);
}

}  // namespace

TEST(CorrelationTest, PearsonCoefficient) {
  // Anscombe, "Graphs in Statistical Analysis", The American Statistician 27 (1973): all four
  // data sets share the correlation coefficient 0.82 (0.816 to three places; set IV gives 0.8165).
  const std::vector<double> x = {10, 8, 13, 9, 11, 14, 6, 4, 12, 7, 5};
  const std::vector<double> x4 = {8, 8, 8, 8, 8, 8, 8, 19, 8, 8, 8};
  const std::vector<std::pair<std::vector<double>, std::vector<double>>> sets = {
      {x, {8.04, 6.95, 7.58, 8.81, 8.33, 9.96, 7.24, 4.26, 10.84, 4.82, 5.68}},
      {x, {9.14, 8.14, 8.74, 8.77, 9.26, 8.10, 6.13, 3.10, 9.13, 7.26, 4.74}},
      {x, {7.46, 6.77, 12.74, 7.11, 7.81, 8.84, 6.08, 5.39, 8.15, 6.42, 5.73}},
      {x4, {6.58, 5.76, 7.71, 8.84, 8.47, 7.04, 5.25, 12.50, 5.56, 7.91, 6.89}},
  };
  for (const auto& [a, b] : sets) EXPECT_NEAR(Portfolio::Correlation(a.data(), b.data(), 11), 0.816, 1e-3);

  // By hand: deviations (-1, 0, 1) and (-1, 1, 0) give 1 / sqrt(2 x 2).
  const double p[] = {1, 2, 3}, q[] = {1, 3, 2}, flat[] = {5, 5, 5};
  EXPECT_DOUBLE_EQ(Portfolio::Correlation(p, q, 3), 0.5);
  EXPECT_EQ(Portfolio::Correlation(p, flat, 3), kNoCorrelation);
  EXPECT_EQ(Portfolio::Correlation(p, q, 0), kNoCorrelation);
}

TEST(CorrelationTest, EquityAtDateInterpolatesAndExtendsTheOuterSegments) {
  MarketSystem ms;
  SetCurve(ms, {10, 12, 14, 14, 18}, {100, 120, 80, 90, 130});
  EXPECT_DOUBLE_EQ(At(ms, 11), 110);   // halfway: the mean of the two points
  EXPECT_DOUBLE_EQ(At(ms, 12), 120);   // a point's own date gives its equity
  EXPECT_DOUBLE_EQ(At(ms, 10), 100);
  EXPECT_DOUBLE_EQ(At(ms, 8), 80);     // before the first date: first segment extended
  EXPECT_DOUBLE_EQ(At(ms, 20), 150);   // after the last: last segment extended
  EXPECT_DOUBLE_EQ(At(ms, 14), 80);    // the segment ending at 14 holds the first of the two
  EXPECT_DOUBLE_EQ(At(ms, 16), 110);   // from the second point at 14 on

  SetCurve(ms, {10, 10, 10}, {100, 150, 200});
  EXPECT_DOUBLE_EQ(At(ms, 30), 150);   // equal dates: slope 0

  SetCurve(ms, {10}, {100});
  EXPECT_DOUBLE_EQ(At(ms, 30), 100);   // one point: no segment to read past

  ms.m_sequence.m_hasDates = 0;
  int noDates = 0;
  EXPECT_EQ(ms.GetEquityAtDate(12, noDates), 0);
  EXPECT_EQ(noDates, 1);
}

TEST(CorrelationTest, EquityAtDateFindsTheSamePointAsTheLinearRule) {
  std::mt19937 gen(11);
  std::vector<double> d = {3}, e = {1000};
  double day = 5;
  for (int i = 1; i < 300; ++i) {
    if (gen() % 4 != 0) day += gen() % 3;  // repeated dates included
    d.push_back(day);
    e.push_back(e.back() + static_cast<double>(gen() % 200) - 100);
  }
  MarketSystem ms;
  SetCurve(ms, d, e);
  for (double t = 0; t <= day + 3; t += 0.5) EXPECT_DOUBLE_EQ(At(ms, t), LinearRule(d, e, t)) << t;
}

TEST(CorrelationTest, TableOfMemberPairs) {
  const std::vector<double> dates = {0, 1, 2, 3, 4, 5};
  const std::vector<double> rising = {100, 110, 105, 130, 120, 150};
  std::vector<double> mirrored;
  for (double v : rising) mirrored.push_back(300 - v);

  struct Case {
    const char* name;
    std::vector<double> datesB, valuesB;
    bool datedB;
    double coefficient;
  };
  const std::vector<Case> cases = {
      {"identical", dates, rising, true, 1.0},
      {"mirrored", dates, mirrored, true, -1.0},
      {"no dates", dates, rising, false, kNoCorrelation},
      {"no common period", {10, 11, 12}, {1, 2, 4}, true, kNoCorrelation},
      {"a single point", {3}, {100}, true, kNoCorrelation},
      {"flat over the common period", {2, 6, 9}, {50, 50, 60}, true, kNoCorrelation},
  };
  for (const Case& c : cases) {
    Portfolio pf;
    pf.SetMarketSystems(2, 0, {});
    SetCurve(pf.m_members[0], dates, rising);
    SetCurve(pf.m_members[1], c.datesB, c.valuesB);
    pf.m_members[1].m_sequence.m_hasDates = c.datedB ? 1 : 0;
    pf.CalcCorrelations();
    ASSERT_EQ(pf.m_correlations.size(), 1u) << c.name;
    EXPECT_NEAR(pf.m_correlations[0].m_coefficient, c.coefficient, 1e-12) << c.name;
  }
}

TEST(CorrelationTest, PairsInOrderAfterAPortfolioPass) {
  using porttest::Day;
  Portfolio pf;
  const std::vector<Trade> trades = {Day(100, 0, 1), Day(-40, 1, 2), Day(70, 2, 3), Day(10, 3, 4)};
  std::vector<Trade> opposite;
  for (Trade t : trades) {
    t.m_profitLoss = -t.m_profitLoss;
    opposite.push_back(t);
  }
  porttest::Build(pf, {porttest::DatedMember(trades), porttest::DatedMember(trades),
                       porttest::DatedMember(opposite), porttest::DatedMember({Day(5, 20, 21)})});
  ASSERT_EQ(porttest::Pass(pf), kPassDone);
  pf.CalcCorrelations();
  ASSERT_EQ(pf.m_correlations.size(), 6u);
  const int pairs[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
  const double expected[6] = {1, -1, kNoCorrelation, -1, kNoCorrelation, kNoCorrelation};
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(pf.m_correlations[k].m_memberA, pairs[k][0]);
    EXPECT_EQ(pf.m_correlations[k].m_memberB, pairs[k][1]);
    EXPECT_NEAR(pf.m_correlations[k].m_coefficient, expected[k], 1e-12) << k;
  }

  // A member that the range leaves without trades has a single point: no coefficient.
  pf.SetTradeRange(1, 12);
  ASSERT_EQ(porttest::Pass(pf), kPassDone);
  pf.CalcCorrelations();
  EXPECT_NEAR(pf.m_correlations[0].m_coefficient, 1.0, 1e-12);
  EXPECT_EQ(pf.m_correlations[2].m_coefficient, kNoCorrelation);
  EXPECT_EQ(pf.m_members[3].Curve().pointCount, 1);
}
