// What the help pages name and state, held against what the program produces: the columns, tabs,
// headings and order of its reports, the titles of its windows, its shortcuts, and the rules of
// its fields and dialogs. A page that names something the program does not show fails here.
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>

#include "app/menus.h"
#include "charts/chartfixture.h"
#include "app/resultswindowmodel.h"
#include "charts/viewcommands.h"
#include "dialogs/setupdialog.h"
#include "dialogs/tradefilelayouteditor.h"
#include "dialogs/tradestatistics.h"
#include "engine/calc/portfolio.h"
#include "engine/model/chartformat.h"
#include "engine/model/tradefilereader.h"
#include "help/helpfixture.h"
#include "reports/marketsystemreports.h"
#include "reports/reportfixture.h"
#include "support/recordingchartcanvas.h"
#include "support/recordinguiservices.h"

using namespace helptest;
using reporttest::Cells;

namespace {

// Report text is std::string and page text is QString; every comparison here is made in QString.
QString Q(const std::string& s) { return QString::fromStdString(s); }

// The text of a report line's first cell; empty for a line without cells.
QString FirstCell(const std::string& line) {
  // A line may have no cells, and reading cells[0] of an empty vector would be undefined.
  const std::vector<std::string> cells = Cells(line);
  return cells.empty() ? QString() : Q(cells[0]);
}

// The first cell of every body row of a page's table, as a reader reads it.
QStringList FirstCells(const QString& page, const QString& table) {
  // Keeps the page's row order and any duplicates, so comparing the result with a list from the
  // program also checks order and number.
  QStringList names;
  for (const QStringList& row : HelpTableRows(page, table)) names << ReadText(row.value(0));
  return names;
}

// The report's headings ("\h" lines), in order.
QStringList Headings(const ReportMarkup& lines) {
  // rfind with position 0 matches only at the start of the line, so a "\h" further along does not
  // make a line a heading.
  QStringList headings;
  for (const std::string& line : lines)
    if (line.rfind("\\h", 0) == 0) headings << FirstCell(line).trimmed();
  return headings;
}

// The trades of the futures sample file, recalculated as the program does on opening it.
std::unique_ptr<MarketSystem> FuturesSample() {
  // The locale ids and the layout are set before the file is read, and the starting equity before
  // CalcEquity, which works on the trades just read. The caller owns the result.
  auto ms = std::make_unique<MarketSystem>();
  ms->m_info.parseLcid = 0x0409;
  ms->m_info.displayLcid = 0x0409;
  TradeFileFormat layout;
  layout.SetDefault();
  ReadTradesFile(*ms, QVX_SOURCE_DIR "/examples/es-futures-default.csv", layout,
                 TradeReadMode::Replace | TradeReadMode::Quiet);
  ms->m_analysis.m_startingEquity = 100000;
  int missing = 0;
  ms->CalcEquity(missing);
  return ms;
}

}  // namespace

// Compares the page with two reports: one of an empty market system, which is enough to get the
// table headers, and one of the sample file, which has the rows needed to check their order.
TEST(HelpClaims, ReturnTablesNameTheReportsColumnsAndRunNewestFirstWithAveAndSdLast) {
  // The columns as the report writes them: each table's first column, then the columns of the
  // annual table, which has every column of the others and Sharpe.
  MarketSystem undated;
  ReportMarkup lines;
  WriteReturnsReport(lines, undated);
  QStringList labels, columns;
  for (const std::string& line : lines) {
    // Lines starting with "\t" are the header lines of the tables; the others are skipped.
    if (line.rfind("\\t", 0) != 0) continue;
    const std::vector<std::string> cells = Cells(line);
    labels << Q(cells.at(0));
    // Only the first table fills `columns`, since the list is no longer empty when the next header
    // comes.
    if (columns.isEmpty())
      for (std::size_t i = 1; i < cells.size(); ++i) columns << Q(cells[i]);
  }
  ASSERT_EQ(labels.size(), 4);
  // The page's table must give the four first-column labels and then the shared columns, in
  // exactly this order.
  EXPECT_EQ(FirstCells(QStringLiteral("period_returns.htm"), QStringLiteral("columns")), labels + columns);
  const QString page = HelpPageText(QStringLiteral("period_returns.htm"));
  for (const QString& heading : Headings(lines)) EXPECT_TRUE(page.contains(heading)) << heading.toStdString();

  // Newest first, then "Ave" and "SD": the annual table of the futures sample.
  std::unique_ptr<MarketSystem> ms = FuturesSample();
  WriteReturnsReport(lines, *ms);
  // The first table runs from its "\t" header to the next "\s" line, with one row for each year in
  // between.
  const auto header = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("\\t", 0) == 0; });
  const auto spacer = std::find(header, lines.end(), "\\s");
  // A distance over 2 means at least two rows: with the header at 3 and the spacer at 6, the rows
  // are 4 and 5. With a single row, newest and oldest would be the same.
  ASSERT_GT(spacer - header, 2) << "the sample spans more than one year";
  // The first and the last row are compared, not each neighbouring pair. stoi throws if a cell
  // does not start with a number.
  const int newest = std::stoi(Cells(*(header + 1)).at(0)), oldest = std::stoi(Cells(*(spacer - 1)).at(0));
  EXPECT_GT(newest, oldest);
  EXPECT_TRUE(page.contains(QStringLiteral("newest first")));
  // The two lines after the spacer are read next, so this makes sure that both exist.
  ASSERT_LT(spacer + 2, lines.end());
  EXPECT_EQ(Cells(*(spacer + 1)).at(0), "Ave");
  EXPECT_EQ(Cells(*(spacer + 2)).at(0), "SD");
}

// Checks the two results pages in three steps: the tab names, the headings of the Settings tab,
// and the window titles.
TEST(HelpClaims, ResultsWindowPagesNameItsTabsSettingsHeadingsAndTitles) {
  const ResultsWindowModel system(ResultsKind::MarketSystem), portfolio(ResultsKind::Portfolio);
  QStringList tabs;
  for (const std::string& caption : system.tabCaptions()) tabs << Q(caption);
  const std::vector<QStringList> rows = HelpTableRows(QStringLiteral("results_window.htm"), QStringLiteral("tabs"));
  EXPECT_EQ(FirstCells(QStringLiteral("results_window.htm"), QStringLiteral("tabs")), tabs);
  // The portfolio's window: the same tabs, then the ones its page names besides.
  QStringList portfolioTabs;
  for (const std::string& caption : portfolio.tabCaptions()) portfolioTabs << Q(caption);
  const QString portPage = HelpPageHtml(QStringLiteral("port_results_window.htm"));
  const QRegularExpression extra(QStringLiteral("<ul id=\"extra-tabs\">(.*?)</ul>"), QRegularExpression::DotMatchesEverythingOption);
  // The portfolio page lists only its additional tabs, in bold. The market system's tabs followed
  // by these must give the portfolio window's tabs in order.
  EXPECT_EQ(tabs + BoldTexts(extra.match(portPage).captured(1)), portfolioTabs);

  // The headings of the Settings tab, as its row names them.
  MarketSystem ms;
  QVX2ChartFormat format;
  ReportMarkup lines;
  WriteSettingsReport(lines, "Doc", ms, format);
  ASSERT_FALSE(rows.empty());
  // The first row of the table describes the Settings tab, and the bold words in its second cell
  // must be the report's headings, in the same order.
  EXPECT_EQ(BoldTexts(rows[0].value(1)), Headings(lines));

  // The window titles with an automatic chart title.
  QObject document;
  // The source callback refers to `document`, `ms` and `format`, so they are declared before the
  // model and outlive it.
  ResultsWindowModel bound(ResultsKind::MarketSystem);
  bound.setActiveSource([&]() -> std::optional<ResultsSource> {
    return MarketSystemResultsSource(&document, ms, format, [] { return std::string("Doc"); }, [] { return std::uint64_t(1); });
  });
  // The title is read only after this call, once the model has gone through its source.
  bound.RefreshReports();
  // The page must quote the whole title between straight double quotes, so a partial match inside
  // a longer title does not count.
  EXPECT_TRUE(HelpPageText(QStringLiteral("results_window.htm")).contains(QStringLiteral("\"%1\"").arg(Q(bound.title()))))
      << bound.title();
  Portfolio combined;
  PortChartFormat portFormat;
  ResultsWindowModel boundPortfolio(ResultsKind::Portfolio);
  boundPortfolio.setActiveSource([&]() -> std::optional<ResultsSource> {
    return PortfolioResultsSource(&document, combined, portFormat, [] { return std::string("Doc"); },
                                  [] { return std::uint64_t(1); });
  });
  boundPortfolio.RefreshReports();
  EXPECT_TRUE(HelpPageText(QStringLiteral("port_results_window.htm"))
                  .contains(QStringLiteral("\"%1\"").arg(Q(boundPortfolio.title()))))
      << boundPortfolio.title();
}

// Compares the list of sections with the report's headings, then the quoted sentence for each
// mode, then the titles of both kinds of window.
TEST(HelpClaims, MonteCarloResultsPageGivesTheReportsSectionsInOrderAndTheWindowsTitles) {
  MarketSystem ms;
  ms.m_info.displayLcid = 0x0409;
  ms.m_analysis.m_mcConfidence = 95;
  ms.m_analysis.m_mcFallTestOn = 1;
  QVX2ChartFormat format;
  ReportMarkup lines;
  WriteMonteCarloReport(lines, "Doc", ms, format);
  const QRegularExpression sections(QStringLiteral("<ol id=\"sections\">(.*?)</ol>"), QRegularExpression::DotMatchesEverythingOption);
  // Takes only the bold words that open a list item. BoldTexts would also pick up words in bold
  // later in the item's description.
  static const QRegularExpression item(QStringLiteral("<li><b>(.*?)</b>"), QRegularExpression::DotMatchesEverythingOption);
  QStringList named;
  for (auto m = item.globalMatch(sections.match(HelpPageHtml(QStringLiteral("monte_carlo_results.htm"))).captured(1));
       m.hasNext();)
    named << ReadText(m.next().captured(1));
  EXPECT_EQ(named, Headings(lines));
  const QString page = HelpPageText(QStringLiteral("monte_carlo_results.htm"));
  // The report says which trades were resampled, in the words the page quotes.
  for (const int mode : {0, 1}) {
    // The sentence is searched for word for word on the page, so the settings made here have to
    // agree with the example the page quotes.
    ms.m_analysis.m_mcMode = mode;
    ms.m_analysis.m_mcPredictTrades = 30;
    WriteMonteCarloReport(lines, "Doc", ms, format);
    const std::string said = MonteCarloModeLine(ms.m_analysis);
    // The sentence must stand as a complete line of the report, which ties MonteCarloModeLine to
    // what the report really contains.
    EXPECT_NE(std::find(lines.begin(), lines.end(), said), lines.end()) << said;
    EXPECT_TRUE(page.contains(QStringLiteral("\"%1\"").arg(Q(said)))) << said;
  }
  for (const bool portfolio : {false, true}) {
    const QString title = Q(ResultsTitle("Monte Carlo Results: ", true, "My chart", portfolio));
    EXPECT_TRUE(page.contains(QStringLiteral("\"%1\"").arg(title))) << title.toStdString();
  }
}

// Draws a chart onto a canvas that records its texts and compares the legend found there with the
// page's table. No simulation is run: the result is marked valid and the curves are filled in by
// hand.
TEST(HelpClaims, MonteCarloPageUsesTheChartLegendsWords) {
  // The bands of a 95% analysis, as the chart draws them.
  MarketSystem ms;
  charttest::Fill(ms, charttest::kFiveEquity, charttest::kFiveSizes);
  ms.m_analysis.m_mcValid = 1;
  ms.m_analysis.m_mcConfidence = 95;
  // All three curves have six points and start at 10000, and from the second point on the median
  // lies between the low and the high one.
  ms.WritableCurve().mcHighEquity = {10000, 10900, 11400, 11900, 12400, 12900};
  ms.WritableCurve().mcLowEquity = {10000, 9800, 9600, 9400, 9200, 9000};
  ms.WritableCurve().mcMedianEquity = {10000, 10300, 10500, 10700, 10900, 11100};
  QVX2ChartFormat format;
  format.m_nCurveMode = kCurveMonteCarloBands;
  charttest::ChartOf chart(ms, format);
  RecordingChartCanvas canvas;
  chart.chart.Draw(canvas);
  QStringList legend;
  // The canvas records other chart texts too, so only the confidence bands and the current
  // sequence are kept as legend entries.
  for (const std::string& text : canvas.texts())
    if (text.find("Confidence") != std::string::npos || text == "Current Sequence") legend << Q(text);
  QStringList named = FirstCells(QStringLiteral("monte_carlo.htm"), QStringLiteral("legend"));
  // Both lists are sorted because the page need not follow the drawing order. A missing, extra or
  // repeated entry still makes them differ.
  legend.sort();
  named.sort();
  EXPECT_EQ(named, legend);
}

// Works through the page's example with the dialog's model: the average loss in two variants, then
// the risk before and after Calculate.
TEST(HelpClaims, TradeRisksExampleAndOkWithoutCalculate) {
  const QString page = HelpPageText(QStringLiteral("trade_risks.htm"));
  // Losses of 100, 200 and 300 per contract, and a win; then with a break-even trade besides,
  // which counts as a loss of 0.
  const struct {
    std::initializer_list<double> results;
    double average;
    const char* says;
  } averages[] = {{{-100, 500, -200, -300}, 200, "an average of 200"},
                  {{-100, 500, -200, 0, -300}, 150, "(100 + 200 + 300 + 0) / 4 = 150"}};
  for (const auto& c : averages) {
    SCOPED_TRACE(c.says);
    MarketSystem ms;
    calctest::LoadPl(ms, c.results);
    TradeRisksModel model;
    model.LoadLossStatistics(ms);
    // The largest loss is 300 in both cases; a break-even trade can't change it.
    EXPECT_DOUBLE_EQ(model.m_largestLoss, 300);
    EXPECT_DOUBLE_EQ(model.m_averageLoss, c.average);
    EXPECT_TRUE(page.contains(QString::fromLatin1(c.says)));
  }
  MarketSystem ms;
  ms.m_info.displayLcid = 0x0409;
  calctest::LoadPl(ms, {-100, 500, -200, -300});
  TradeRisksModel model;
  model.LoadLossStatistics(ms);
  // The mean loss is 200, the squared differences are 10000, 0 and 10000, and 20000 / (3 - 1) =
  // 10000 has the root 100. Dividing by 3 would give about 81.6 instead.
  EXPECT_DOUBLE_EQ(model.m_standardDeviation, 100);
  // Typing X chooses the deviation risk; OK before Calculate applies the plain average loss.
  model.m_deviations = 1;
  model.m_option = TradeRisksModel::Deviations;
  // RiskValue gives the risk as a negative amount, so it is negated for the comparison with the
  // page's positive figures.
  EXPECT_DOUBLE_EQ(-model.RiskValue(), 200);
  EXPECT_TRUE(page.contains(QStringLiteral("without Calculate would give every contract a risk of 200")));
  model.Calculate();
  // Now the deviation counts: the average of 200 plus 1 times the standard deviation of 100.
  EXPECT_DOUBLE_EQ(-model.RiskValue(), 300);
  EXPECT_TRUE(page.contains(QStringLiteral("Calculate shows a risk of 300")));
}

// Covers results in which the runs test finds no dependency. The report still prints a direction,
// and the page has to explain that direction together with the confidence of zero.
TEST(HelpClaims, RunsTestWithoutAFindingReadsAsThePageSays) {
  // The first case has three runs (win, two losses, win), and the standard runs test expects just
  // as many: 2 x 2 x 2 / 4 + 1 = 3. The second has wins only, so there is a single run and nothing
  // to compare it with.
  const struct {
    std::vector<double> results;
    const char* dependency;  // as the page quotes the report
  } cases[] = {{{100, -100, -100, 100}, "Dependency: Positive"}, {{100, 200, 300}, "Dependency: Negative"}};
  const QString page = HelpPageText(QStringLiteral("runs_test.htm"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dependency);
    MarketSystem ms;
    std::vector<Trade> trades;
    for (double pl : c.results) trades.push_back(calctest::PlTrade(pl, 1));
    calctest::Load(ms, trades);
    // The starting equity has to be set before CalcEquity, and the equity is calculated before the
    // dependency analysis is run.
    ms.m_analysis.m_startingEquity = 10000;
    int missing = 0;
    ms.CalcEquity(missing);
    ms.RunDependencyAnalysis();
    ReportMarkup lines;
    WriteDependencyReport(lines, ms);
    QStringList shown;
    // Collapsing the white space lets the checks compare whole cells without knowing how the
    // report indents them.
    for (const std::string& line : lines) shown << FirstCell(line).simplified();
    EXPECT_TRUE(shown.contains(QString::fromLatin1(c.dependency))) << shown.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Confidence Level: 0.00%")));
    EXPECT_TRUE(page.contains(QStringLiteral("\"%1\" with a confidence of").arg(QString::fromLatin1(c.dependency))));
  }
}

// Types each text into the starting equity field of a German account and accepts the dialog. Only
// a plain number with a decimal point gets through; a comma is refused with a message.
TEST(HelpClaims, SetupFieldsReadADecimalPointWhateverTheAccountsLocale) {
  const struct {
    const char* typed;
    // The optional also selects the checks below: with a value the dialog must close and hold it,
    // without one it must stay open.
    std::optional<double> read;  // nothing: refused with the message
  } cases[] = {{"1234.5", 1234.5}, {"100.000", 100.0}, {"100,000", std::nullopt}};
  const QString page = HelpPageText(QStringLiteral("analysis_setup.htm"));
  EXPECT_TRUE(page.contains(QStringLiteral("with a German account, 100.000 is read as one hundred")));
  EXPECT_FALSE(page.contains(QStringLiteral("typed in the account's locale")));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // New for each case, so the count of messages starts at zero.
    RecordingUiServices ui;
    MarketSystem ms;
    calctest::LoadPl(ms, {100, -50});
    // German notation uses the point to group thousands, so "100.000" shows which rule applies: it
    // must be read as 100 and not as a hundred thousand.
    ms.m_info.displayLcid = 0x0407;  // German (Germany)
    SetupDialog dialog(SetupValues::From(ms, 1));
    // The dialog must be visible before accept, or the later check that it remained open would
    // mean nothing.
    dialog.show();
    auto* starting = dialog.findChild<QLineEdit*>(QStringLiteral("startingEdit"));
    ASSERT_TRUE(starting);
    starting->setText(QString::fromLatin1(c.typed));
    // The message has to be announced before accept, which is the call that raises it.
    if (!c.read) ui.expectMessage("Enter a number.");
    dialog.accept();
    if (c.read) {
      ASSERT_EQ(dialog.result(), QDialog::Accepted);
      EXPECT_DOUBLE_EQ(dialog.values().analysis.m_startingEquity, *c.read);
    } else {
      EXPECT_TRUE(dialog.isVisible());
      // Exactly one message: the refusal must not be reported twice.
      EXPECT_EQ(ui.messages.size(), 1u);
      EXPECT_TRUE(page.contains(QStringLiteral("such as %1, is refused with \"Enter a number.\"").arg(QString::fromLatin1(c.typed))));
    }
  }
}

// Starts the layout editor with nothing but a file name and an empty format, and checks which
// separator it chooses.
TEST(HelpClaims, TradesFileFormatStartsImportAndAFirstDataSourceFromTheFilesExtension) {
  // File > Open is held in the running program (test_helpapp); here the other row of the table.
  const std::vector<QStringList> rows = HelpTableRows(QStringLiteral("trades_file_format.htm"), QStringLiteral("start"));
  // The fixed number of rows makes rows[1] below a valid index and notices when a starting point
  // is added to or dropped from the page.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_TRUE(ReadText(rows[1].value(1)).contains(QStringLiteral("Comma for a .csv file, Tab for any other file")));
  const struct {
    // These are names only; the test creates no such files. The choice is expected to rest on the
    // extension, whether written in small or capital letters for the text file.
    const char* file;
    bool tab, comma;
  } cases[] = {{"trades.csv", false, true}, {"trades.txt", true, false}, {"trades.TXT", true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const TradeFileLayoutEditor editor(c.file, TradeFileFormat(), false, 0x0409);
    // Both flags are checked, so a layout with the two separators switched on together would fail.
    EXPECT_EQ(editor.working().m_tabSeparated != 0, c.tab);
    EXPECT_EQ(editor.working().m_commaSeparated != 0, c.comma);
    EXPECT_EQ(editor.working().m_columnCount, 0) << "no labels";
  }
}

// Compares both ways: every key of the program must be in the right table of the page with its
// command's caption, and every key on the page must exist in the program.
TEST(HelpClaims, KeyboardPageListsEveryShortcutInTheTableOfTheWindowsWhereItWorks) {
  // Brings keys from the page and from the program to one spelling, so they can serve as map keys:
  // "Shift+Insert" and "Shift+Ins" both become "Shift+Ins".
  const auto portable = [](QString keys) {
    keys.replace(QStringLiteral("Insert"), QStringLiteral("Ins")).replace(QStringLiteral("Delete"), QStringLiteral("Del"));
    return QKeySequence::fromString(keys.trimmed(), QKeySequence::PortableText).toString(QKeySequence::PortableText);
  };
  // Where the program has each key: in which of the main window's, the market system's and the
  // portfolio's sets, and for which command in each.
  struct Live {
    // From the shortcut set to the command the key runs there, since one key may run different
    // commands in different sets.
    std::map<int, int> commandBySet;
  };
  std::map<QString, Live> live;
  for (int set : {menus::kMainSet, menus::kMarketSystemSet, menus::kPortfolioSet})
    for (const menus::Shortcut& s : menus::Shortcuts(set)) live[portable(Q(s.keys))].commandBySet[set] = s.id;
  const auto tableFor = [](const Live& l) {
    const bool main = l.commandBySet.count(menus::kMainSet), market = l.commandBySet.count(menus::kMarketSystemSet),
               port = l.commandBySet.count(menus::kPortfolioSet);
    // The main set is asked first: a key in it belongs to the table for every window, even though
    // the document sets have it as well.
    if (main) return QStringLiteral("every-window");
    if (market && port) return QStringLiteral("documents");
    // Every key in `live` comes from at least one set, so a key that is in neither the main nor
    // the market system's set must be the portfolio's.
    return market ? QStringLiteral("market-system") : QStringLiteral("portfolio");
  };

  // Filled from all four tables together, so a key repeated in another table is noticed as well as
  // one repeated in the same table.
  std::map<QString, std::pair<QString, QString>> listed;  // key: table, command text
  for (const QString& table : {QStringLiteral("every-window"), QStringLiteral("documents"), QStringLiteral("market-system"),
                              QStringLiteral("portfolio")}) {
    const std::vector<QStringList> rows = HelpTableRows(QStringLiteral("keyboard.htm"), table);
    EXPECT_FALSE(rows.empty()) << table.toStdString();
    for (const QStringList& row : rows)
      for (const QString& keys : ReadText(row.value(0)).split(QStringLiteral(", ")))
        EXPECT_TRUE(listed.emplace(portable(keys), std::make_pair(table, ReadText(row.value(1)))).second)
            << keys.toStdString() << " listed twice";
  }
  for (const auto& [key, where] : live) {
    SCOPED_TRACE(key.toStdString());
    const auto it = listed.find(key);
    // Records the failure and goes on, so one run reports every key the page lacks.
    if (it == listed.end()) {
      ADD_FAILURE() << "the page does not list this key";
      continue;
    }
    EXPECT_EQ(it->second.first, tableFor(where));
    if (where.commandBySet.count(menus::kMainSet)) {
      // A key of the main window must also be in both document sets; otherwise it would stop
      // working once a document is active, against what the table promises.
      EXPECT_EQ(where.commandBySet.size(), 3u) << "live in every window";
    }
    for (const auto& [set, command] : where.commandBySet) {
      // Captions mark their access key with "&", which the page does not show: "&Undo" has to be
      // looked for as "Undo".
      const QString caption = Q(menus::Caption(command)).remove(QLatin1Char('&'));
      // A command without a caption gives nothing to look for, so only its table is checked.
      if (!caption.isEmpty()) {
        EXPECT_TRUE(it->second.second.contains(caption))
            << it->second.second.toStdString() << " / " << caption.toStdString();
      }
    }
  }
  // The other direction: a key on the page that no set contains is reported here.
  for (const auto& [key, where] : listed) EXPECT_TRUE(live.count(key)) << key.toStdString() << " is no shortcut of the program";
}

// Follows a reader's path: look up a row's name in the index, go to the page the entry links to,
// and find the words of the name there.
TEST(HelpClaims, EveryRowOfThePerformanceReportHasAnIndexEntryOnAPageThatExplainsIt) {
  // The index entries: text and page.
  std::vector<std::pair<QString, QString>> entries;
  // The first group is the page with its optional anchor, the second the text of the link. Links
  // whose targets contain digits or capitals are not matched and so give no entry.
  static const QRegularExpression link(QStringLiteral("<a href=\"([a-z_]+\\.htm(?:#[a-z_-]+)?)\">(.*?)</a>"));
  for (auto m = link.globalMatch(HelpPageHtml(QStringLiteral("help_index.htm"))); m.hasNext();) {
    const QRegularExpressionMatch e = m.next();
    entries.emplace_back(ReadText(e.captured(2)), e.captured(1));
  }
  // The rows a trader looks up: every row name of the report with either unit word, and the
  // terms traders search for; the sub-rows that start with "/" qualify the row above them.
  QStringList names{QStringLiteral("Expectancy"), QStringLiteral("Walk-forward"), QStringLiteral("Student t table"),
                    QStringLiteral("Stop Price"), QStringLiteral("Closed Trade Drawdowns")};
  // The rows are built once with each unit word. Rows that do not mention the unit come up both
  // times, and the `contains` check keeps them from being listed twice.
  for (const char* unit : {"Contracts", "Shares"})
    for (const PerformanceRow& row : PerformanceRowTable(std::string("Max Number of ") + unit + "\\f",
                                                        std::string("Minimum Number of ") + unit + "\\f",
                                                        std::string("Average Number of ") + unit + "\\f")) {
      const QString name = FirstCell(row.label).trimmed();
      if (!name.isEmpty() && !name.startsWith(QLatin1Char('/')) && !names.contains(name)) names << name;
    }
  // Makes sure the rows were really collected; with an almost empty list the loop below would pass
  // without proving much.
  ASSERT_GT(names.size(), 70);
  static const QRegularExpression wordSplit(QStringLiteral("[^A-Za-z0-9]+"));
  for (const QString& name : names) {
    SCOPED_TRACE(name.toStdString());
    // The entry must begin with the name and the name must end at a word's end: "Expectancy per
    // trade" fits "Expectancy", while "Expectancies" does not. The sizes are compared first
    // because at() must not be asked for a position past the end.
    const auto entry = std::find_if(entries.begin(), entries.end(), [&](const auto& e) {
      return e.first.startsWith(name, Qt::CaseInsensitive) &&
             (e.first.size() == name.size() || !e.first.at(name.size()).isLetterOrNumber());
    });
    if (entry == entries.end()) {
      ADD_FAILURE() << "no index entry";
      continue;
    }
    // Drops the anchor, since the page is read as a whole: "a.htm#b" gives "a.htm".
    const QString page = entry->second.section(QLatin1Char('#'), 0, 0);
    const QString text = HelpPageText(page).toLower();
    // HelpPageHtml gives an empty string for a page that can't be opened, so a dead link ends the
    // test here.
    ASSERT_FALSE(text.isEmpty()) << page.toStdString();
    // The words are looked for one by one, in any order and also inside longer words, so the page
    // need not repeat the name as a phrase.
    for (const QString& word : name.toLower().split(wordSplit, Qt::SkipEmptyParts))
      EXPECT_TRUE(text.contains(word)) << entry->second.toStdString() << " does not say \"" << word.toStdString() << "\"";
  }
}
