// The equity table windows with real widgets: they open on the active document, a heading click
// sorts, Enter and Escape ask for the close with 1 and 2, and the right-click commands write the
// document's report.
#include <QApplication>
#include <QHeaderView>
#include <QTableView>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "app/equitytabledialogs.h"
#include "app/portfoliodocument.h"
#include "app/marketsystemdocument.h"
#include "calc/portfoliofixture.h"
#include "support/recordinguiservices.h"
#include "support/widgetlookup.h"

namespace {

class EquityTableWindow : public ::testing::Test {
 protected:
  EquityTableWindow() : m_scoped(ui) {
    calctest::LoadPl(doc.m_system, {120, -80, 40, -10});
    doc.m_system.m_info.displayLcid = 0x0409;
    calctest::Pass(doc.m_system);
    doc.setTitle(QStringLiteral("Trend"));
  }

  std::unique_ptr<TradeViewDialog> open() {
    auto dialog = std::make_unique<TradeViewDialog>(
        [this](int code) { closeCodes.push_back(code); }, nullptr, &sort, [this] {
          return active ? EquityTableSourceOf(*active) : EquityTableSource{};
        });
    EXPECT_TRUE(dialog->CreateModeless());
    return dialog;
  }
  std::vector<int> positions(const EquityTableDialog& d) {
    std::vector<int> out;
    for (int r = 0; r < d.model().rowCount(); ++r) out.push_back(d.model().positionAt(r));
    return out;
  }
  void clickHeading(EquityTableDialog& d, int column) {
    QHeaderView* header = d.table()->horizontalHeader();
    const QPoint at(header->sectionViewportPosition(column) + 5, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
  }

  RecordingUiServices ui;
  MarketSystemDocument doc;
  MarketSystemDocument* active = &doc;
  EquityTableSort sort;
  std::vector<int> closeCodes;

 private:
  platform::ScopedUi m_scoped;
};

TEST_F(EquityTableWindow, OpensOnTheDocumentAndSortsOnAHeadingClick) {
  auto dialog = open();
  EXPECT_EQ(dialog->windowTitle(), "Equity Table: Market System");
  ASSERT_EQ(dialog->model().rowCount(), 4);
  EXPECT_EQ(dialog->table()->columnWidth(0), 70);
  EXPECT_EQ(dialog->table()->columnWidth(15), 120);
  EXPECT_EQ(dialog->table()->selectionBehavior(), QAbstractItemView::SelectRows);

  clickHeading(*dialog, 12);  // Pos PL ascending
  EXPECT_EQ(positions(*dialog), (std::vector<int>{1, 3, 2, 0}));
  clickHeading(*dialog, 12);
  EXPECT_EQ(positions(*dialog), (std::vector<int>{0, 2, 3, 1}));

  // Another market system becomes active: the window follows it in trade order.
  MarketSystemDocument other;
  calctest::LoadPl(other.m_system, {5, 6});
  calctest::Pass(other.m_system);
  active = &other;
  dialog->RefreshTable();
  EXPECT_EQ(positions(*dialog), (std::vector<int>{0, 1}));
  // No document of its kind: the rows go, and a click does nothing.
  active = nullptr;
  dialog->RefreshTable();
  EXPECT_EQ(dialog->model().rowCount(), 0);
  const bool direction = sort.ascending;
  clickHeading(*dialog, 0);
  EXPECT_EQ(sort.ascending, direction);
}

TEST_F(EquityTableWindow, EnterAndEscapeAskForTheCloseWithOneAndTwo) {
  auto dialog = open();
  QApplication::setActiveWindow(dialog.get());
  dialog->table()->setFocus();
  QTest::keyClick(dialog->table(), Qt::Key_Return);
  QTest::keyClick(dialog->table(), Qt::Key_Escape);
  dialog->close();
  EXPECT_EQ(closeCodes, (std::vector<int>{1, 2, 2}));
  EXPECT_TRUE(dialog->isVisible());  // the main frame deletes it
}

TEST_F(EquityTableWindow, SaveAndCopyWriteTheDocumentsEquityTable) {
  auto dialog = open();
  ReportMarkup lines;
  doc.WriteEquityTable(lines);
  Report expected;
  expected.LayoutText(lines);

  QTemporaryDir dir;
  const std::string path = dir.filePath(QStringLiteral("table.txt")).toStdString();
  ui.scriptFileChoice(path);
  dialog->OnSaveToFile();
  ASSERT_EQ(ui.fileChoices.size(), 1u);
  EXPECT_EQ(ui.fileChoices[0].title, "Export Equity Table: Market System");
  // The document's name, not a bare ".txt" that would save as a hidden file.
  EXPECT_EQ(ui.fileChoices[0].initialPath, "Trend equity table.txt");
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
            expected.ExportText(ReportExportFormat::TabDelimited));

  dialog->OnEditCopy();
  std::string text;
  expected.ToText(text);
  EXPECT_EQ(ui.clipboard, text);
}

// Every value shows whole in its column, the widest of them included: a drawdown of millions
// with its percentage ("17,929,650 (…" hid how deep it went), equity and P/L in the billions.
TEST_F(EquityTableWindow, EveryValueShowsWhole) {
  calctest::LoadPl(doc.m_system, {2'500'000'000.25, -17'929'650.5, 40, -1'234'567'890.75});
  calctest::Pass(doc.m_system);
  auto dialog = open();
  ASSERT_EQ(dialog->model().rowCount(), 4);
  for (int row = 0; row < 4; ++row) EXPECT_EQ(widgettest::cutCells(*dialog->table(), row), "") << row;
}

// Save to File and Copy of a long table move the bar with the work, each step of it (making the
// report, parsing it, writing it, putting the file in place) its share: the bar never stands still
// over a stretch of the work, never leaps, and reaches its end once, last. (A bar that counted a
// table's lines more than once stood at 89 % for the last third of a save.)
TEST_F(EquityTableWindow, SaveToFileAndCopyMoveTheBarEvenly) {
  std::vector<Trade> trades;
  for (int i = 0; i < 40000; ++i) trades.push_back(calctest::PlTrade(i % 3 ? 120.0 + i % 7 : -80.0 - i % 5));
  calctest::Load(doc.m_system, trades);
  calctest::Pass(doc.m_system);
  auto dialog = open();
  QTemporaryDir dir;
  const struct {
    const char* what;
    QString file;  // none: Copy
  } cases[] = {
      {"Save to File, tab-delimited", QStringLiteral("table.txt")},
      {"Save to File, comma-separated", QStringLiteral("table.csv")},
      {"Save to File, HTML", QStringLiteral("table.htm")},
      {"Copy", QString()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ui.progressShares.clear();
    if (c.file.isEmpty()) {
      dialog->OnEditCopy();
      EXPECT_FALSE(ui.clipboard.empty());
    } else {
      ui.scriptFileChoice(dir.filePath(c.file).toStdString());
      dialog->OnSaveToFile();
      EXPECT_TRUE(QFile::exists(dir.filePath(c.file)));
    }
    const std::vector<double>& bar = ui.progressShares;
    ui.expectProgressForwardToTheEnd(20);
    int standing = 0;
    for (std::size_t k = 1; k < bar.size(); ++k) {
      EXPECT_LE(bar[k] - bar[k - 1], 0.1) << "a leap at report " << k << " from " << bar[k - 1];
      standing = bar[k] > bar[k - 1] ? 0 : standing + 1;
      // A report or two that only look at the user, as the parse's stores are set up.
      EXPECT_LE(standing, 2) << "the bar stands at " << bar[k] << " at report " << k;
    }
  }
}

TEST(PortEquityTableWindow, OpensOnThePortfolio) {
  PortfolioDocument doc;
  porttest::Build(doc.m_portfolio, {porttest::Undated({100, -40}), porttest::Undated({25})});
  porttest::Pass(doc.m_portfolio);
  EquityTableSort sort;
  PortTradeViewDlg dialog([](int) {}, nullptr, &sort, [&doc] { return EquityTableSourceOf(doc); });
  ASSERT_TRUE(dialog.CreateModeless());
  EXPECT_EQ(dialog.windowTitle(), "Equity Table: Portfolio");
  EXPECT_EQ(dialog.model().rowCount(), 3);
  EXPECT_EQ(dialog.model().columnCount(), 17);
  EXPECT_EQ(dialog.table()->columnWidth(10), 120);

  // Save to File proposes a file beside the saved portfolio, named after it.
  QTemporaryDir dir;
  doc.setPathName(dir.filePath(QStringLiteral("Metals.qvxport")), false);
  dialog.RefreshTable();
  RecordingUiServices ui;
  platform::ScopedUi scoped(ui);
  ui.scriptFileChoice(std::nullopt);
  dialog.OnSaveToFile();
  ASSERT_EQ(ui.fileChoices.size(), 1u);
  EXPECT_EQ(ui.fileChoices[0].initialPath, dir.filePath(QStringLiteral("Metals equity table.txt")).toStdString());
}

}  // namespace
