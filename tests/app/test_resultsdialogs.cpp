// The "Performance Results" windows on real widgets: tabs, titles, binding to the active
// document, the revision skip, close requests, Save, Print and Copy over every tab.
#include <QFile>
#include <QKeyEvent>
#include <QPrinter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/resultsdialogs.h"
#include "calc/calcfixture.h"
#include "engine/model/chartformat.h"
#include "reports/marketsystemreports.h"
#include "reports/portreportfixture.h"
#include "reports/portreports.h"
#include "reports/reportprinting.h"
#include "reports/reportview.h"
#include "support/recordinguiservices.h"

namespace {

using platform::OleDate;

// A document as the main frame hands it to a results window.
struct MarketDoc : QObject {
  // Builds trades that close every 3 days from 2 January 2020, each dated from the day before its
  // exit. Every third amount, starting with the first, is a loss of 120; the others are 150 + k.
  // Five trades give -120, 151, 152, -120 and 154, so a list of two or more holds both wins and
  // losses.
  explicit MarketDoc(int trades, const char* title = "ES") : title(title) {
    std::vector<Trade> list;
    for (int k = 0; k < trades; ++k) {
      const double exit = OleDate::fromCivil(2020, 1, 2).value() + 3 * k;
      list.push_back(calctest::Dated(calctest::PlTrade(k % 3 == 0 ? -120.0 : 150.0 + k), exit - 1, exit));
    }
    ms.m_info.displayLcid = 0x0409;
    calctest::Load(ms, list, true);
    ms.m_analysis.m_startingEquity = 10000;
    calctest::Pass(ms);
  }
  // The lambdas capture this document and read title and revision when called, so a test can
  // change either after the window has opened.
  ResultsSource source() {
    return MarketSystemResultsSource(this, ms, format, [this] { return title; }, [this] { return revision; });
  }
  MarketSystem ms;
  QVX2ChartFormat format;
  std::string title;
  // Tests raise this by hand after changing the document; RefreshReports runs no writer for the
  // same document at the same revision.
  std::uint64_t revision = 1;
};

struct PortDoc : QObject {
  PortDoc() {
    portreporttest::BuildMemberTables(portfolio);
  }
  ResultsSource source() {
    // Title and revision are constants here, so a refresh would see no change through them.
    return PortfolioResultsSource(this, portfolio, format, [] { return std::string("Futures"); }, [] { return 1u; });
  }
  Portfolio portfolio;
  PortChartFormat format;
};

class ResultsDialogTest : public ::testing::Test {
 protected:
  // The fixed clock keeps the reports independent of the day the tests run; TearDown puts an empty
  // function in its place so that it does not reach later tests.
  void SetUp() override { platform::setLocalClock([] { return portreporttest::kFixedNow; }); }
  void TearDown() override { platform::setLocalClock({}); }

  // A market-system window whose active document is `*active` (none while null).
  std::unique_ptr<SimResultsDialog> openMarketWindow() {
    // The lambda looks at `active` on each call, so a test switches documents by assigning the
    // pointer and then calling RefreshReports.
    model.setActiveSource([this]() -> std::optional<ResultsSource> {
      if (!active) return std::nullopt;
      return active->source();
    });
    auto dialog = std::make_unique<SimResultsDialog>(model, [this](int code) { closeRequests.push_back(code); });
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function returns the
    // dialog.
    EXPECT_TRUE(dialog->CreateModeless());
    return dialog;
  }

  RecordingUiServices ui;
  ResultsWindowModel model{ResultsKind::MarketSystem};
  // Not owned. It must be cleared or moved on before its document is destroyed if the source may
  // be asked for again.
  MarketDoc* active = nullptr;
  // The codes in the order they arrived: 1 for OK or Enter, 2 for Escape or the close box.
  // Recording them is all the callback does, so the window stays open.
  std::vector<int> closeRequests;
};

std::vector<QString> TabTexts(const QTabWidget& tabs) {
  std::vector<QString> texts;
  for (int k = 0; k < tabs.count(); ++k) texts.push_back(tabs.tabText(k));
  return texts;
}

TEST_F(ResultsDialogTest, MarketSystemWindowShowsFiveTabsAndItsTitle) {
  MarketDoc doc(40);
  active = &doc;
  auto dialog = openMarketWindow();
  // Comparing whole lists checks number and order together; the tab indices used below (3 for
  // Dependency) depend on this order.
  EXPECT_EQ(TabTexts(*dialog->tabs()), (std::vector<QString>{"Settings", "Summary", "Return Tables", "Dependency",
                                                              "Significance Test"}));
  EXPECT_EQ(dialog->windowTitle(), "Performance Results: Market System");
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_FALSE(dialog->isModal());
  for (int k = 0; k < 5; ++k) {
    // Compares addresses: each view shows the model's own report, not a copy.
    EXPECT_EQ(dialog->view(k)->report(), &model.report(k));
    EXPECT_GT(model.report(k).lineCount(), 0) << k;
  }
  // The dependency tab holds the runs test, the significance tab the t-test.
  ReportMarkup dependency;
  // The expected text comes from the same writer run on the same document, so this checks which
  // writer fills the tab, not its wording.
  WriteDependencyReport(dependency, doc.ms);
  EXPECT_EQ(model.lines(3), dependency);

  // With the automatic title off, the window takes m_strTitle. The euro sign shows that the string
  // is read as UTF-8, and the raised revision makes the refresh see a changed document.
  doc.format.m_bAutoTitle = 0;
  doc.format.m_strTitle = "My € System";
  ++doc.revision;
  dialog->RefreshReports();
  EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8("Performance Results: My € System"));
}

TEST_F(ResultsDialogTest, PortfolioWindowHasSixTabsEndingWithCorrelation) {
  PortDoc doc;
  // The fixture's model is of the market-system kind, so the portfolio window needs its own.
  ResultsWindowModel portModel(ResultsKind::Portfolio);
  portModel.setActiveSource([&doc]() -> std::optional<ResultsSource> { return doc.source(); });
  PortResultsDialog dialog(portModel, {});
  ASSERT_TRUE(dialog.CreateModeless());
  EXPECT_EQ(TabTexts(*dialog.tabs()), (std::vector<QString>{"Settings", "Summary", "Return Tables", "Dependency",
                                                             "Significance Test", "Correlation Table"}));
  EXPECT_EQ(dialog.windowTitle(), "Performance Results: Portfolio");
  EXPECT_EQ(dialog.objectName(), "PortResultsDialog");
  ReportMarkup correlation;
  WritePortfolioCorrelationTable(doc.portfolio, correlation);
  EXPECT_EQ(portModel.lines(5), correlation);
}

TEST_F(ResultsDialogTest, OkAndEnterAskToCloseWithOneCancelEscapeAndCloseBoxWithTwo) {
  MarketDoc doc(5);
  active = &doc;
  auto dialog = openMarketWindow();
  QTest::keyClick(dialog.get(), Qt::Key_Return);
  QTest::keyClick(dialog.get(), Qt::Key_Enter, Qt::KeypadModifier);
  QTest::keyClick(dialog.get(), Qt::Key_Escape);
  dialog->close();
  EXPECT_EQ(closeRequests, (std::vector<int>{1, 1, 2, 2}));
  // The main frame, not the window, ends it.
  EXPECT_TRUE(dialog->isVisible());
}

TEST_F(ResultsDialogTest, RebindsToAnotherDocumentAndSkipsAnUnchangedOne) {
  MarketDoc first(20, "first");
  MarketDoc second(30, "second");
  active = &first;
  auto dialog = openMarketWindow();
  // One run covers all five tabs: the count goes up per rebuild, not per report.
  EXPECT_EQ(model.writerRuns(), 1);

  // A window switch back and forth with no change runs no writer.
  dialog->RefreshReports();
  EXPECT_EQ(model.writerRuns(), 1);

  // Both documents stand at revision 1, so the revision alone could not tell them apart; the skip
  // has to notice the different document too.
  active = &second;
  dialog->RefreshReports();
  EXPECT_EQ(model.writerRuns(), 2);
  ReportMarkup settings;
  WriteSettingsReport(settings, "second", second.ms, second.format);
  EXPECT_EQ(model.lines(0), settings);

  ++second.revision;  // a recalculation
  dialog->RefreshReports();
  EXPECT_EQ(model.writerRuns(), 3);
}

TEST_F(ResultsDialogTest, ClosingTheBoundDocumentUnbindsTheWindow) {
  auto doc = std::make_unique<MarketDoc>(25);
  active = doc.get();
  auto dialog = openMarketWindow();
  // Another kind becomes active: the main frame does not rebuild this window. Then the bound
  // document is closed.
  active = nullptr;
  // Taken while the document still exists, to compare with what Copy gives after it is gone.
  const std::string before = model.copyText();
  // Destroying the document is enough to unbind the model; no refresh comes in between.
  doc.reset();
  EXPECT_FALSE(model.isBound());

  bool chooserAsked = false;
  // The chooser is global, so the previous one is kept and put back. This one only notes that it
  // was asked: printing an unbound window must stop before choosing a printer.
  const ReportPrinterChooser previous = setReportPrinterChooser([&](QWidget*) {
    chooserAsked = true;
    return std::unique_ptr<QPrinter>();
  });
  dialog->OnPrintReport();
  setReportPrinterChooser(previous);
  EXPECT_FALSE(chooserAsked);

  dialog->OnEditCopy();
  // Copy still works after the unbinding, because the reports keep their lines until the next
  // refresh.
  EXPECT_EQ(ui.clipboard, before);

  dialog->RefreshReports();  // no document of its kind: the views show nothing
  for (int k = 0; k < 5; ++k) EXPECT_EQ(dialog->view(k)->report(), nullptr);
}

TEST_F(ResultsDialogTest, CopyJoinsTheTabsWithOneLineBreak) {
  MarketDoc doc(12);
  active = &doc;
  auto dialog = openMarketWindow();
  dialog->OnEditCopy();
  std::string expected;
  for (int k = 0; k < 5; ++k) {
    // Breaks go between tabs only: four for five tabs, none at the end.
    if (k > 0) expected += "\r\n";
    model.report(k).ToText(expected);
  }
  EXPECT_EQ(ui.clipboard, expected);
  EXPECT_EQ(ui.clipboard.find('\0'), std::string::npos);
}

// A German account reads the runs test's and the t-test's percentages with its decimal comma,
// as it reads the amounts beside them.
TEST_F(ResultsDialogTest, AGermanAccountReadsItsPercentagesInItsOwnNumberForm) {
  MarketDoc doc(40);
  doc.ms.m_info.displayLcid = 0x0407;
  // The constructor made its pass under 0x0409, so both analyses are run again under the new
  // setting before the window writes its reports.
  doc.ms.RunDependencyAnalysis(false);
  doc.ms.m_analysis.RunSignificanceTest();
  active = &doc;
  auto dialog = openMarketWindow();
  ASSERT_EQ(dialog->tabs()->tabText(3), "Dependency");
  ASSERT_EQ(dialog->tabs()->tabText(4), "Significance Test");
  std::string text;
  // ToText appends, so both tabs end up in one string and a pattern may match in either.
  for (int tab : {3, 4}) dialog->view(tab)->report()->ToText(text);
  const QString shown = QString::fromStdString(text);
  EXPECT_TRUE(shown.contains(QStringLiteral("Confidence level for confidence intervals around average trade: 95,00%")))
      << text;
  for (const char* line : {"Probability that average trade is greater than zero: (> )?[0-9]+,[0-9]{2}%",
                           "Confidence Level: [0-9]+,[0-9]{2,4}%", "Average Length of Winning Runs: [0-9]+,[0-9]"}) {
    EXPECT_TRUE(shown.contains(QRegularExpression(QString::fromLatin1(line)))) << line;
  }
  // Finds a percentage still written with a decimal point, such as 95.00%. A grouped figure like
  // 1.234,50% does not match, since a comma and not the percent sign follows its digits.
  EXPECT_FALSE(shown.contains(QRegularExpression(QStringLiteral("[0-9]\\.[0-9]+%")))) << text;
}

TEST_F(ResultsDialogTest, SaveWritesEveryTabInTabOrderIntoOneCsv) {
  MarketDoc doc(12);
  active = &doc;
  auto dialog = openMarketWindow();
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("results.csv"));
  ui.scriptFileChoice(path.toStdString());
  dialog->OnSaveToFile();
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const std::string text = file.readAll().toStdString();
  std::size_t from = 0;
  for (int k = 0; k < 5; ++k) {
    const std::string section = model.report(k).ExportText(ReportExportFormat::CommaSeparated);
    // Each search starts where the previous section ended, so a section written out of order is
    // not found.
    const std::size_t at = text.find(section, from);
    ASSERT_NE(at, std::string::npos) << "tab " << k;
    from = at + section.size();
  }

  ui.scriptFileChoice(std::nullopt);  // cancelled: nothing written
  // The file from the first save is removed, so if it exists afterwards the cancelled save wrote
  // it.
  QFile::remove(path);
  dialog->OnSaveToFile();
  EXPECT_FALSE(QFile::exists(path));
}

TEST_F(ResultsDialogTest, PrintIsOneJobWithPagesContinuingAcrossTabs) {
  MarketDoc doc(400);
  active = &doc;
  auto dialog = openMarketWindow();
  QTemporaryDir dir;
  const QString pdf = dir.filePath(QStringLiteral("results.pdf"));
  const ReportPrinterChooser previous = setReportPrinterChooser([pdf](QWidget*) {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(pdf);
    printer->setPageSize(QPageSize(QPageSize::Letter));
    return printer;
  });
  // Read before printing, to check at the end that the screen's line height is back.
  const int screenLineHeight = model.report(0).m_nLineHeight;
  dialog->OnPrintReport();
  setReportPrinterChooser(previous);

  // After the job each report holds the page number it reached, and numbering runs on from tab to
  // tab, so the last tab's number is the job's page total.
  const int lastPage = model.report(4).m_nPage;
  EXPECT_GT(lastPage, model.report(0).m_nPage);
  // Equal numbers are allowed; only a number that falls back would show that a tab restarted the
  // count.
  for (int k = 1; k < 5; ++k) EXPECT_GE(model.report(k).m_nPage, model.report(k - 1).m_nPage);
  QFile file(pdf);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // Reads the page count from the PDF's own page tree. Were each tab a job of its own, this count
  // would not equal the last page number.
  const QRegularExpression count(QStringLiteral("/Type\\s*/Pages\\s*/Kids\\s*\\[[^\\]]*\\]\\s*/Count (\\d+)"));
  const QRegularExpressionMatch match = count.match(QString::fromLatin1(file.readAll()));
  ASSERT_TRUE(match.hasMatch());
  EXPECT_EQ(match.captured(1).toInt(), lastPage);
  // Back on screen afterwards.
  EXPECT_FALSE(model.report(0).m_bPrinting);
  EXPECT_EQ(model.report(0).m_nLineHeight, screenLineHeight);
}

TEST_F(ResultsDialogTest, EachTabKeepsItsScrollPosition) {
  MarketDoc doc(400);
  active = &doc;
  auto dialog = openMarketWindow();
  // A small window leaves the 400-trade report taller than its view, so there is something to
  // scroll; the wait lets pending events be handled first.
  dialog->resize(500, 300);
  QTest::qWait(0);
  dialog->tabs()->setCurrentIndex(2);
  ReportView* returns = dialog->view(2);
  returns->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
  const int scrolled = model.report(2).m_nScrollY;
  // Without this, a report that never scrolled would pass the later comparison as 0 equal to 0.
  ASSERT_GT(scrolled, 0);
  dialog->tabs()->setCurrentIndex(1);
  EXPECT_EQ(model.currentTab, 1);
  dialog->tabs()->setCurrentIndex(2);
  EXPECT_EQ(model.report(2).m_nScrollY, scrolled);
  EXPECT_EQ(model.report(1).m_nScrollY, 0);
}

}  // namespace
