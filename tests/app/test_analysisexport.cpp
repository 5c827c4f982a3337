// Export Analysis Report of both document kinds: which sections reach the file, in which order,
// and what the export leaves behind.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "app/analysisexport.h"
#include "app/portfoliodocument.h"
#include "app/marketsystemdocument.h"
#include "calc/portfoliofixture.h"
#include "platform/commandids.h"
#include "reports/marketsystemreports.h"
#include "reports/report.h"
#include "support/recordinguiservices.h"

namespace {

constexpr platform::LCID kEnUs = 0x0409;
// 2 January 2024, noon.
constexpr double kFixedNow = 45293.5;

std::string ReadFile(const QString& path) {
  std::ifstream in(path.toStdString(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// What a section contributes to a tab-delimited file.
std::string Tsv(const ReportMarkup& lines) {
  Report report;
  report.LayoutText(lines);
  return report.ExportText(ReportExportFormat::TabDelimited);
}

class AnalysisExportTest : public ::testing::Test {
 protected:
  AnalysisExportTest() : m_scoped(ui) { platform::setLocalClock([] { return kFixedNow; }); }
  ~AnalysisExportTest() override { platform::setLocalClock({}); }

  QString target() const { return dir.filePath(QStringLiteral("analysis.txt")); }

  QTemporaryDir dir;
  RecordingUiServices ui;

 private:
  platform::ScopedUi m_scoped;
};

class MarketSystemExport : public AnalysisExportTest {
 protected:
  MarketSystemExport() {
    calctest::LoadPl(doc.m_system, {300, -120, 80, -40, 250});
    doc.m_system.m_info.displayLcid = kEnUs;
    calctest::Pass(doc.m_system);
    doc.setTitle(QStringLiteral("Trend"));
    analysis().m_sizingMethod = kSizingFixedUnits;
  }
  Analysis& analysis() { return doc.m_system.m_analysis; }
  OptimData& record(int index) { return analysis().m_optimData[static_cast<std::size_t>(index)]; }
  void validRecord(int index, double optimum) {
    record(index).m_valid = 1;
    record(index).m_optimalParam1 = optimum;
  }

  // The sections the file must hold after the first four, in order.
  using Section = std::function<void(MarketSystemDocument&, ReportMarkup&)>;
  std::string expected(const std::vector<Section>& later) {
    ReportMarkup lines;
    std::string out;
    doc.WriteSettingsReport(lines);
    out += Tsv(lines);
    doc.WritePerformanceReport(lines);
    out += Tsv(lines);
    doc.WriteReturnsReport(lines);
    out += Tsv(lines);
    doc.WriteEquityTable(lines);
    out += Tsv(lines);
    for (const Section& s : later) {
      s(doc, lines);
      out += Tsv(lines);
    }
    return out;
  }
  static Section Optimization(int method) {
    return [method](MarketSystemDocument& d, ReportMarkup& lines) {
      const std::int32_t kept = d.m_system.m_analysis.m_sizingMethod;
      d.m_system.m_analysis.m_sizingMethod = method;
      d.WriteOptimizationReport(lines);
      d.m_system.m_analysis.m_sizingMethod = kept;
    };
  }

  MarketSystemDocument doc;
};

// Methods 11 and 2 are valid over all trades: method 2's section comes first, each describes its
// own method and results, and the selected method is back afterwards.
TEST_F(MarketSystemExport, OptimisationSectionsByMethodCodeThenTheMethodRestored) {
  validRecord(kSizingPercentEquity, 7.5);
  validRecord(kSizingFixedRisk, 2.25);
  ui.scriptFileChoice(target().toStdString());
  doc.OnExportReport();

  ASSERT_EQ(ui.fileChoices.size(), 1u);
  EXPECT_EQ(ui.fileChoices[0].title, "Export Analysis Report: Trend");
  EXPECT_EQ(analysis().m_sizingMethod, kSizingFixedUnits);
  const std::string file = ReadFile(target());
  ReportMarkup lines;
  std::string sections[2];
  for (int i : {0, 1}) {
    analysis().m_sizingMethod = i == 0 ? kSizingFixedRisk : kSizingPercentEquity;
    doc.WriteOptimizationReport(lines);
    sections[i] = Tsv(lines);
  }
  analysis().m_sizingMethod = kSizingFixedUnits;
  EXPECT_NE(sections[0], sections[1]);
  const std::string head = expected({});
  EXPECT_EQ(file, head + sections[0] + sections[1]);
}

// Which results give a section: a record valid only over sliding windows does, method code 16
// never does, Monte Carlo comes after the equity table and the runs and significance tests last.
TEST_F(MarketSystemExport, SectionsFollowTheirResults) {
  struct Case {
    const char* name;
    void (*prepare)(Analysis&);
    std::vector<Section> later;
  };
  const Case cases[] = {
      {"nothing valid", [](Analysis&) {}, {}},
      {"sliding windows only",
       [](Analysis& a) { a.m_optimData[17 + kSizingKelly].m_valid = 1; },
       {Optimization(kSizingKelly)}},
      {"code 16", [](Analysis& a) {
         a.m_optimData[kSizingUndefined].m_valid = 1;
         a.m_optimData[17 + kSizingUndefined].m_valid = 1;
       }, {}},
      {"Monte Carlo, runs and significance tests",
       [](Analysis& a) {
         a.m_mcValid = 1;
         a.m_dependencyDone = 1;
         a.m_tTestDone = 1;
       },
       {[](MarketSystemDocument& d, ReportMarkup& l) { d.WriteMonteCarloReport(l); },
        [](MarketSystemDocument& d, ReportMarkup& l) { WriteDependencyReport(l, d.m_system); },
        [](MarketSystemDocument& d, ReportMarkup& l) { WriteSignificanceReport(l, d.m_system); }}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (OptimData& r : analysis().m_optimData) r.m_valid = 0;
    analysis().m_mcValid = analysis().m_dependencyDone = analysis().m_tTestDone = 0;
    c.prepare(analysis());
    QFile::remove(target());
    ui.scriptFileChoice(target().toStdString());
    doc.OnExportReport();
    EXPECT_EQ(ReadFile(target()), expected(c.later));
    EXPECT_EQ(analysis().m_sizingMethod, kSizingFixedUnits);
  }
}

TEST_F(MarketSystemExport, CancellingTheFileDialogWritesNothing) {
  validRecord(kSizingFixedRisk, 2);
  analysis().m_sizingMethod = kSizingKelly;
  ui.scriptFileChoice(std::nullopt);
  doc.OnExportReport();
  EXPECT_TRUE(QDir(dir.path()).isEmpty());
  EXPECT_EQ(analysis().m_sizingMethod, kSizingKelly);
}

// A long export shows its progress, moving forward to the end, and a Cancel at any report (the
// first, one in the middle of the equity table, the last one, when the file is complete) leaves
// no file behind and the document as it was.
TEST_F(MarketSystemExport, ALongExportShowsItsProgressAndACancelLeavesNoFile) {
  std::vector<Trade> trades;
  for (int i = 0; i < 20'000; ++i) trades.push_back(calctest::PlTrade(i % 3 == 0 ? -40.0 - i % 7 : 55.0 + i % 11));
  calctest::Load(doc.m_system, trades);
  calctest::Pass(doc.m_system);
  validRecord(kSizingFixedRisk, 2);
  analysis().m_sizingMethod = kSizingKelly;

  ui.scriptFileChoice(target().toStdString());
  doc.OnExportReport();
  EXPECT_EQ(ui.progressTexts, std::vector<std::string>{"Exporting the analysis report to analysis.txt..."});
  ui.expectProgressForwardToTheEnd(10);
  EXPECT_EQ(ReadFile(target()), expected({Optimization(kSizingFixedRisk)}));

  const int reports = static_cast<int>(ui.progressShares.size());
  for (int stopAt : {1, reports / 2, reports}) {
    SCOPED_TRACE(stopAt);
    QFile::remove(target());
    ui.progressShares.clear();
    ui.cancelProgressAt(stopAt);
    ui.scriptFileChoice(target().toStdString());
    doc.OnExportReport();
    EXPECT_EQ(static_cast<int>(ui.progressShares.size()), stopAt);
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
    EXPECT_EQ(analysis().m_sizingMethod, kSizingKelly);
    EXPECT_EQ(ui.progressDepth, 0);
  }
}

// Trades > Export proposes "<document> trades.txt" (never the hidden ".txt"), passes over the
// document's own trade file, and writes the trade data.
TEST_F(MarketSystemExport, TradesExportProposesTheDocumentsTradesFile) {
  ui.scriptFileChoice(std::nullopt);
  doc.OnExportTrades();
  doc.m_system.DataSource().path = dir.filePath(QStringLiteral("trend TRADES.txt")).toStdString();
  ui.scriptFileChoice(target().toStdString());
  doc.OnExportTrades();

  ASSERT_EQ(ui.fileChoices.size(), 2u);
  EXPECT_EQ(ui.fileChoices[0].title, "Export Trades: Trend");
  EXPECT_EQ(ui.fileChoices[0].initialPath, "Trend trades.txt");
  EXPECT_EQ(ui.fileChoices[1].initialPath, "Trend trades 2.txt");
  ReportMarkup lines;
  doc.WriteTradeDataReport(lines);
  EXPECT_EQ(ReadFile(target()), Tsv(lines));
}

TEST_F(MarketSystemExport, TitleFromTheChartAndTheEnableRule) {
  doc.m_chartFormat.m_bAutoTitle = 0;
  doc.m_chartFormat.m_strTitle = "My \\t system";
  ui.scriptFileChoice(std::nullopt);
  doc.OnExportReport();
  ASSERT_EQ(ui.fileChoices.size(), 1u);
  EXPECT_EQ(ui.fileChoices[0].title, "Export Analysis Report: My \\t system");

  CommandState state;
  ASSERT_TRUE(doc.queryCommand(cmd::ExportReport, state));
  EXPECT_TRUE(state.enabled);
  doc.m_system.Control().busy = 1;
  doc.queryCommand(cmd::ExportReport, state);
  EXPECT_FALSE(state.enabled);
  doc.m_system.Control().busy = 0;
  doc.m_system.m_sequence.m_order.clear();
  doc.m_system.m_sequence.m_orderLength = 0;
  doc.queryCommand(cmd::ExportReport, state);
  EXPECT_FALSE(state.enabled);
}

// The proposed file is never a trade file the document reads: a document made from "x.txt" is
// "x.qvx" beside it, and "x.txt" would offer the trades to be written over.
TEST(ProposedExport, NeverATradeFileOfTheDocument) {
  struct Case {
    const char* path;
    const char* title;
    std::vector<std::string> tradeFiles;
    const char* proposed;
  };
  const Case cases[] = {
      {"/data/ES.qvx", "ES.qvx", {"/data/ES_1215202695312_17.csv"}, "/data/ES report.txt"},
      {"", "Untitled", {}, "Untitled report.txt"},
      {"/data/v1.2/ES", "ES", {}, "/data/v1.2/ES report.txt"},
      // Trade files that happen to be named like the report, in any folder or case.
      {"/data/ES.qvx", "ES.qvx", {"/data/ES report.txt"}, "/data/ES report 2.txt"},
      {"/data/ES.qvx", "ES.qvx", {"/elsewhere/es REPORT.TXT", "/data/ES report 2.txt"}, "/data/ES report 3.txt"},
  };
  for (const Case& c : cases) EXPECT_EQ(ProposedExportPath(c.path, c.title, c.tradeFiles), c.proposed) << c.path;
  // The trades of a document exported, beside it, are not its trade file either.
  EXPECT_EQ(ProposedExportPath("/data/ES.qvx", "ES.qvx", {"/data/ES.txt"}, "trades"), "/data/ES trades.txt");
  EXPECT_EQ(ProposedExportPath("/data/ES.qvx", "ES.qvx", {"/data/ES trades.txt"}, "trades"), "/data/ES trades 2.txt");
}

// A portfolio: its own title, at most one optimisation section, no correlation table.
TEST_F(AnalysisExportTest, PortfolioSections) {
  PortfolioDocument doc;
  Portfolio& pf = doc.m_portfolio;
  porttest::Build(pf, {porttest::Undated({100, -40, 60}), porttest::Undated({-20, 90})});
  pf.m_combined.m_info.displayLcid = kEnUs;
  for (MarketSystem& ms : pf.m_members) ms.m_info.displayLcid = kEnUs;
  porttest::Pass(pf);
  pf.m_correlations = {{0.5, 0, 1}};
  Analysis& a = pf.m_combined.m_analysis;
  a.m_mcValid = 1;
  a.m_tTestDone = 1;
  a.m_optimData[kSizingFixedRisk].m_valid = 1;
  a.m_optimData[kSizingKelly].m_valid = 1;
  pf.m_optData.m_valid = 1;
  doc.setTitle(QStringLiteral("Basket"));

  // A member that reads its trades from a file named as the report would be is passed over.
  pf.m_members[1].DataSource().path = "/trades/Basket report.txt";

  ui.scriptFileChoice(target().toStdString());
  doc.OnExportReport();
  ASSERT_EQ(ui.fileChoices.size(), 1u);
  EXPECT_EQ(ui.fileChoices[0].title, "Export Portfolio Analysis Report: Basket");
  EXPECT_EQ(ui.fileChoices[0].initialPath, "Basket report 2.txt");

  ReportMarkup lines;
  std::string expected;
  doc.WriteSettingsReport(lines);
  expected += Tsv(lines);
  doc.WritePerformanceReport(lines);
  expected += Tsv(lines);
  doc.WriteReturnsReport(lines);
  expected += Tsv(lines);
  doc.WriteEquityTable(lines);
  expected += Tsv(lines);
  doc.WriteMonteCarloReport(lines);
  expected += Tsv(lines);
  doc.WriteOptimizationReport(lines);
  expected += Tsv(lines);
  WriteSignificanceReport(lines, pf.m_combined);
  expected += Tsv(lines);
  const std::string file = ReadFile(target());
  EXPECT_EQ(file, expected);
  doc.WriteCorrelationTable(lines);
  EXPECT_EQ(file.find(Tsv(lines)), std::string::npos);
}

}  // namespace
