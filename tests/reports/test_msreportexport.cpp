// Each market-system section, laid out and exported through the report engine, against a file
// kept beside the tests; and outside texts that look like markup survive the layout.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "reports/report.h"
#include "reports/reportfixture.h"
#include "support/fixedtextmeasurer.h"

using namespace reporttest;

namespace {

// Starts from the source directory, so update mode writes into the source tree and not into the
// directory the test runs in.
std::string GoldenPath(const std::string& name) {
  return std::string(QVX_SOURCE_DIR) + "/tests/reports/golden/" + name;
}

// Setting QVX_UPDATE_GOLDEN writes the files anew from the current output (review the diff).
void ExpectGolden(const std::string& text, const std::string& name) {
  // The variable's presence decides, not its value. The function returns before the comparison, so
  // a run that updates compares nothing.
  if (std::getenv("QVX_UPDATE_GOLDEN")) {
    std::ofstream(GoldenPath(name), std::ios::binary) << text;
    return;
  }
  // Read in binary, as it is written above, so that line ends are compared byte for byte on every
  // platform.
  std::ifstream in(GoldenPath(name), std::ios::binary);
  // A missing file ends only this function. The caller's loop goes on to the next section.
  ASSERT_TRUE(in) << name;
  EXPECT_EQ(text, std::string(std::istreambuf_iterator<char>(in), {})) << name;
}

// Fills one market system with trades, settings and results, so that each section has figures to
// print, and turns its markup into tab-delimited text.
class MarketSystemExport : public ReportTest {
 protected:
  // Three dated futures trades in two months, sized at 2 contracts, with the results of a pass.
  void SetUp() override {
    // Must come first: it resets the analysis, which would wipe the settings made below.
    ReportTest::SetUp();
    using calctest::Dated;
    using calctest::PlTrade;
    std::vector<Trade> trades = {Dated(PlTrade(500), Day(2019, 1, 2).value(), Day(2019, 1, 9).value()),
                                 Dated(PlTrade(-200, 0, -1), Day(2019, 1, 14).value(), Day(2019, 1, 18).value()),
                                 Dated(PlTrade(350), Day(2019, 2, 4).value(), Day(2019, 2, 12).value())};
    trades[0].m_symbol = "ES";
    trades[1].m_symbol = "ES";
    trades[2].m_symbol = "NQ";
    calctest::Load(ms, trades, true);
    // Set again after loading, so the en-US display holds whatever the load did to m_info.
    ms.m_info.displayLcid = kEnUS;
    Analysis& a = ms.m_analysis;
    a.m_startingEquity = 20000;
    a.m_futuresMargin = 2500;
    a.m_futuresCommission = 10;
    a.m_sizingMethod = kSizingFixedUnits;
    a.m_fixedUnits = 2;
    calctest::Pass(ms);

    // The pass above works from the settings. The optimization and Monte Carlo results from here
    // on are written in by hand, so neither a search nor random samples can change the expected
    // files.
    OptimData& r = a.m_optimData[kSizingFixedUnits];
    r.m_valid = 1;
    r.m_startingEquity = 20000;
    r.m_futuresMargin = 2500;
    r.m_futuresCommission = 10;
    r.m_optimalParam1 = 3;
    r.m_bestObjective = 1800;
    r.m_bestMaxDDPct = 4.5;

    a.m_mcValid = 1;
    a.m_mcSamples = 1000;
    a.m_mcConfidence = 95;
    const int levels[16] = {50, 60, 70, 80, 85, 90, 91, 92, 93, 94, 95, 96, 97, 98, 99, 100};
    // Gives each level its own return and drawdown, so a mixed-up row shows. Level 95 is k = 10:
    // return 10 - 10/4 = 7.5 and drawdown 2 + 10/8 = 3.25. Quarters and eighths are exact in
    // binary, so the inputs carry no rounding error.
    for (std::size_t k = 0; k < 16; ++k) {
      a.m_mcLevels[k] = levels[k];
      a.m_mcLevelReturnPct[k] = 10.0 - static_cast<double>(k) / 4;
      a.m_mcLevelMaxDDPct[k] = 2.0 + static_cast<double>(k) / 8;
      a.m_mcLevelReturnDD[k] = 1.5;
      a.m_mcLevelModSharpe[k] = 0.25;
    }
    a.m_mcNetProfit = 1300;
    a.m_mcFinalEquity = 21300;
    a.m_mcReturnPct = 6.5;
    a.m_mcProfitFactor = 2.5;
    a.m_mcMaxSize = 2;
    a.m_mcMinSize = 2;
    a.m_mcAverageSize = 2;
    a.m_mcMaxDrawdown = -400;
    a.m_mcMaxDrawdownPct = -2;
  }

  // Lays out the current lines in a new Report, so nothing carries over from the section before.
  // The fixed measurer keeps installed fonts out of the result.
  std::string Tsv() const {
    Report report;
    report.Layout(lines, 400, 500, measurer);
    return report.ExportText(ReportExportFormat::TabDelimited);
  }

  FixedTextMeasurer measurer;
};

TEST_F(MarketSystemExport, EachSectionAsTabDelimitedText) {
  using Writer = std::function<void(ReportMarkup&, const MarketSystem&, QVX2ChartFormat&)>;
  // The writers take different arguments. The lambdas give them one signature and drop the format
  // where a section does not use it.
  const std::pair<const char*, Writer> sections[] = {
      {"ms_settings.tsv", [](auto& l, auto& m, auto& f) { WriteSettingsReport(l, "Trend", m, f); }},
      {"ms_performance.tsv", [](auto& l, auto& m, auto&) { WritePerformanceReport(l, m); }},
      {"ms_returns.tsv", [](auto& l, auto& m, auto&) { WriteReturnsReport(l, m); }},
      {"ms_optimization.tsv", [](auto& l, auto& m, auto& f) { WriteOptimizationReport(l, "Trend", m, f); }},
      {"ms_montecarlo.tsv", [](auto& l, auto& m, auto& f) { WriteMonteCarloReport(l, "Trend", m, f); }},
      {"ms_equitytable.tsv", [](auto& l, auto& m, auto&) { WriteEquityTable(l, m); }},
      {"ms_tradedata.tsv", [](auto& l, auto& m, auto&) { WriteTradeDataReport(l, m); }},
  };
  for (const auto& [name, write] : sections) {
    // The same lines object serves every turn and is not cleared here. A writer that appended
    // instead of replacing would bring the earlier section into the next file and fail the
    // comparison.
    write(lines, ms, format);
    ExpectGolden(Tsv(), name);
  }
}

// A chart title "\t" and a symbol "\" are the user's text, not codes of the layout.
TEST_F(MarketSystemExport, MarkupCharactersInTitlesAndSymbolsStayText) {
  // With the automatic title off, m_strTitle is what prints. It holds two characters, a backslash
  // and a t, which as markup would open a table.
  format.m_bAutoTitle = 0;
  format.m_strTitle = "\\t";
  ms.m_sequence.m_trades.Edit()[0].m_symbol.assign(1, '\\');
  WriteSettingsReport(lines, "Trend", ms, format);
  Report settings;
  settings.Layout(lines, 400, 500, measurer);
  EXPECT_EQ(settings.cellTexts(0), std::vector<std::string>{"Market System:  \\t"});

  WriteEquityTable(lines, ms);
  Report table;
  table.Layout(lines, 400, 500, measurer);
  ASSERT_GE(table.lineCount(), 3);
  // Written unescaped, the symbol's backslash would pair with the one of the cell end after it.
  // The f would then be plain text, this cell would read "\fRegular", and the type would be
  // missing from the next.
  EXPECT_EQ(table.cellTexts(2).at(1), "\\");
  EXPECT_EQ(table.cellTexts(2).at(2), "Regular");
}

}  // namespace
