#include <gtest/gtest.h>

#include "reports/portreportfixture.h"
#include "reports/portreports.h"

using namespace portreporttest;

namespace {

// A portfolio of `members` empty members shown in `lcid` with the given pair records.
void WithCorrelations(Portfolio& pf, int members, std::vector<ccData> pairs, LCID lcid = kEnUs) {
  porttest::Build(pf, std::vector<porttest::MemberTrades>(static_cast<std::size_t>(members)));
  pf.m_combined.m_info.displayLcid = lcid;
  pf.m_correlations = std::move(pairs);
}

ReportMarkup Write(const Portfolio& pf) {
  ReportMarkup lines{"left over"};
  WritePortfolioCorrelationTable(pf, lines);
  return lines;
}

}  // namespace

TEST(PortfolioCorrelationTable, ThreeMembersSymmetricWithUndefinedPair) {
  Portfolio pf;
  WithCorrelations(pf, 3, {{0.5, 0, 1}, {-0.25, 0, 2}, {kNoCorrelation, 1, 2}});
  const ReportMarkup expected = {
      "\\hCorrelation Table",
      "\\bMarket System",
      "\\t  \\f1\\f2\\f3\\f",
      "\\n1\\f1.000\\f0.5000\\f-0.2500\\f",
      "\\n2\\f0.5000\\f1.000\\fNA\\f",
      "\\n3\\f-0.2500\\fNA\\f1.000\\f\\e",
      "\\s",
  };
  EXPECT_EQ(Write(pf), expected);
}

TEST(PortfolioCorrelationTable, CoefficientsFollowTheDisplayLocale) {
  Portfolio pf;
  WithCorrelations(pf, 2, {{0.123456, 0, 1}}, kDeDe);
  EXPECT_EQ(Write(pf)[3], "\\n1\\f1,000\\f0,1235\\f");
}

TEST(PortfolioCorrelationTable, OneMemberIsTheDiagonalAlone) {
  Portfolio pf;
  WithCorrelations(pf, 1, {});
  const ReportMarkup expected = {"\\hCorrelation Table", "\\bMarket System", "\\t  \\f1\\f",
                                 "\\n1\\f1.000\\f\\e", "\\s"};
  EXPECT_EQ(Write(pf), expected);
}

TEST(PortfolioCorrelationTable, NoMembersClosesTheTableOnItsTitles) {
  Portfolio pf;
  WithCorrelations(pf, 0, {});
  const ReportMarkup expected = {"\\hCorrelation Table", "\\bMarket System", "\\t  \\f\\e", "\\s"};
  EXPECT_EQ(Write(pf), expected);
}

// Records left from before a member was added: pairs they do not cover read "NA"; a list
// longer than the pairs of the members is not read at all.
TEST(PortfolioCorrelationTable, StaleRecordsLeaveNA) {
  Portfolio pf;
  WithCorrelations(pf, 3, {{0.5, 0, 1}});
  ReportMarkup lines = Write(pf);
  EXPECT_EQ(lines[4], "\\n2\\f0.5000\\f1.000\\fNA\\f");
  WithCorrelations(pf, 2, {{0.5, 0, 1}, {0.25, 0, 2}, {0.75, 1, 2}});
  lines = Write(pf);
  EXPECT_EQ(lines[3], "\\n1\\f1.000\\fNA\\f");
}
