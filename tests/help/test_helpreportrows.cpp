// The rows the performance report page describes against the rows the report writes: each row
// of the page's row tables is marked "all only" (one value, for all trades, even with Long and
// Short columns) and "dated" (left out for trades without usable dates) as the writer marks it,
// and every row the writer writes is on the page.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "reports/marketsystemreports.h"

namespace {

// Reads the help page's HTML from the source tree, reduces its row tables to names and two flags,
// and compares them in both directions with what PerformanceRowTable returns. Markup passes
// through Contents and PlainText into PageRow values, while the writer's labels pass through
// ShownLabel, so both sides meet as plain text. LabelsOfPageRows bridges them, because one row of
// the page can stand for several labels of the report. A renamed label therefore has to change in
// the writer, on the page and in that map together.
const std::filesystem::path kPage = std::filesystem::path(QVX_SOURCE_DIR) / "resources" / "help" / "performance_report.htm";

// Strips tags, then decodes entities, then collapses blanks. Decoding comes before collapsing so
// that a non-breaking space counts as an ordinary blank: "<b>Gross&nbsp;Profit</b>,  Gross Loss"
// becomes "Gross Profit, Gross Loss".
std::string PlainText(std::string html) {
  html = std::regex_replace(html, std::regex("<[^>]*>"), "");
  // Any other entity stays in the text as written, and a row name that holds one has to be spelled
  // the same way in LabelsOfPageRows.
  const std::pair<const char*, const char*> entities[] = {{"&amp;", "&"}, {"&minus;", "-"}, {"&nbsp;", " "}};
  // The search restarts from the beginning after each replacement; it ends because every
  // replacement is shorter than its entity.
  for (const auto& [entity, text] : entities)
    for (std::size_t at; (at = html.find(entity)) != std::string::npos;) html.replace(at, std::string(entity).size(), text);
  html = std::regex_replace(html, std::regex(R"(\s+)"), " ");
  const auto first = html.find_first_not_of(' ');
  // Blank or empty text has no first character to cut from, and substr with npos would throw.
  if (first == std::string::npos) return std::string();
  return html.substr(first, html.find_last_not_of(' ') - first + 1);
}

struct PageRow {
  // Has to equal a key of LabelsOfPageRows exactly, commas and blanks included.
  std::string name;
  // The opposite of the writer's allColumns, so the test compares it with the negated flag.
  bool allOnly = false;
  bool dated = false;
};

// The contents of each element of `html` that opens with `open` and closes with `close`. Plain
// searches: a regular expression that spans a whole table recurses once a character and runs
// past the stack on a long page.
std::vector<std::string> Contents(const std::string& html, const std::string& open, const std::string& close) {
  std::vector<std::string> found;
  for (std::size_t at = html.find(open); at != std::string::npos; at = html.find(open, at)) {
    // `open` may be just the beginning of a tag, so the contents start after the next '>'. For
    // "<td>ab</td>" with "<td>" and "</td>", at is 0, begin 3 and end 6; "ab" is kept and the
    // search goes on at 11.
    const std::size_t begin = html.find('>', at);
    // The first closing tag ends the element, so elements of the same kind must not be nested.
    const std::size_t end = begin == std::string::npos ? begin : html.find(close, begin);
    // Also reached when the opening tag has no '>'. An unclosed element is dropped and the scan
    // stops, keeping what was found before it.
    if (end == std::string::npos) break;
    found.push_back(html.substr(begin + 1, end - begin - 1));
    at = end + close.size();
  }
  return found;
}

// The rows of the page's tables of report rows (class "reportrows"): the row's name, what it
// measures, and its marks.
std::vector<PageRow> PageRows() {
  // If the page cannot be opened, the text stays empty and no rows come back, which the test
  // reports as a page without a table.
  std::ifstream in(kPage);
  std::stringstream text;
  text << in.rdbuf();
  std::vector<PageRow> rows;
  // The pattern leaves out the closing '>', so more attributes may follow the class, but the class
  // has to be the first attribute.
  for (const std::string& table : Contents(text.str(), "<table class=\"reportrows\"", "</table>")) {
    // Rows and cells are matched as bare tags; one that carries an attribute is not picked up.
    for (const std::string& row : Contents(table, "<tr>", "</tr>")) {
      std::vector<std::string> texts;
      for (const std::string& cell : Contents(row, "<td>", "</td>")) texts.push_back(PlainText(cell));
      if (texts.empty()) continue;  // the heading row
      PageRow p;
      p.name = texts[0];
      // The marks stand in the third cell; a row with fewer cells counts as unmarked.
      const std::string marks = texts.size() > 2 ? texts[2] : std::string();
      // Searching for substrings lets one cell carry both marks, so "all only, dated" sets both
      // flags.
      p.allOnly = marks.find("all only") != std::string::npos;
      p.dated = marks.find("dated") != std::string::npos;
      rows.push_back(p);
    }
  }
  return rows;
}

// The report labels each row of the page stands for.
const std::map<std::string, std::vector<std::string>>& LabelsOfPageRows() {
  // Keys are names as PlainText leaves them, values are labels as ShownLabel leaves them. A label
  // may stand under several keys: "/Percent of Equity" belongs to the largest win, the largest
  // loss and the worst drawdown, so the marks of all three page rows are checked against each
  // written row with that label.
  static const std::map<std::string, std::vector<std::string>> labels{
      {"Total Net Profit", {"Total Net Profit"}},
      {"Gross Profit, Gross Loss", {"Gross Profit", "Gross Loss"}},
      {"Profit Factor", {"Profit Factor"}},
      {"Pessimistic Return Ratio", {"Pessimistic Return Ratio"}},
      {"Trading Period", {"Trading Period"}},
      {"Starting Account Equity", {"Starting Account Equity"}},
      {"Highest Closed Trade Equity", {"Highest Closed Trade Equity"}},
      {"Lowest Closed Trade Equity", {"Lowest Closed Trade Equity"}},
      {"Additions to Equity, Withdrawals From Equity", {"Additions to Equity", "Withdrawals From Equity"}},
      {"Final Account Equity", {"Final Account Equity"}},
      {"Return on Starting Equity", {"Return on Starting Equity"}},
      {"Total Number of Trades", {"Total Number of Trades"}},
      {"Number of Winning Trades, Number of Losing Trades, Trades Not Taken",
       {"Number of Winning Trades", "Number of Losing Trades", "Trades Not Taken"}},
      {"Percent Profitable", {"Percent Profitable"}},
      {"Max, Minimum, Average Number of Contracts (Shares)",
       {"Max Number of Contracts", "Minimum Number of Contracts", "Average Number of Contracts"}},
      {"Largest Winning Trade, /Percent of Equity", {"Largest Winning Trade", "/Percent of Equity"}},
      {"Largest Winning Trade (%), /Trade Value", {"Largest Winning Trade (%)", "/Trade Value"}},
      {"Average Winning Trade, Average Winning Trade (%)", {"Average Winning Trade", "Average Winning Trade (%)"}},
      {"Average R-Multiple, Wins", {"Average R-Multiple, Wins"}},
      {"Average Length of Wins", {"Average Length of Wins"}},
      {"Max Number Consecutive Wins", {"Max Number Consecutive Wins"}},
      {"Largest Losing Trade, /Percent of Equity", {"Largest Losing Trade", "/Percent of Equity"}},
      {"Largest Losing Trade (%), /Trade Value", {"Largest Losing Trade (%)", "/Trade Value"}},
      {"Average Losing Trade, Average Losing Trade (%)", {"Average Losing Trade", "Average Losing Trade (%)"}},
      {"Average R-Multiple, Losses", {"Average R-Multiple, Losses"}},
      {"Average Length of Losses", {"Average Length of Losses"}},
      {"Max Number Consecutive Losses", {"Max Number Consecutive Losses"}},
      {"Average Trade (Expectation), Average Trade (%)", {"Average Trade (Expectation)", "Average Trade (%)"}},
      {"Trade Standard Deviation, Trade Standard Deviation (%)", {"Trade Standard Deviation", "Trade Standard Deviation (%)"}},
      {"Win/Loss Ratio, Win/Loss Ratio (%/%)", {"Win/Loss Ratio", "Win/Loss Ratio (%/%)"}},
      {"Return/Drawdown Ratio", {"Return/Drawdown Ratio"}},
      {"Modified Sharpe Ratio", {"Modified Sharpe Ratio"}},
      {"Sharpe Ratio", {"Sharpe Ratio"}},
      {"Average Risk, Average Risk (%)", {"Average Risk", "Average Risk (%)"}},
      {"Average R-Multiple (Expectancy), R-Multiple Standard Deviation",
       {"Average R-Multiple (Expectancy)", "R-Multiple Standard Deviation"}},
      {"Average Margin, Average Margin (%), Max Margin (%), /Margin Value",
       {"Average Margin", "Average Margin (%)", "Max Margin (%)", "/Margin Value"}},
      {"Date of Max Margin", {"Date of Max Margin"}},
      {"Average Leverage", {"Average Leverage"}},
      {"Risk of Ruin", {"Risk of Ruin"}},
      {"Average Annual (Monthly, Weekly, Daily) Profit/Loss",
       {"Average Annual Profit/Loss", "Average Monthly Profit/Loss", "Average Weekly Profit/Loss", "Average Daily Profit/Loss"}},
      {"Ave Annual (Monthly, Weekly, Daily) Compounded Return",
       {"Ave Annual Compounded Return", "Ave Monthly Compounded Return", "Ave Weekly Compounded Return",
        "Ave Daily Compounded Return"}},
      {"Number of Drawdowns", {"Number of Drawdowns"}},
      {"Average Drawdown, Average Drawdown (%)", {"Average Drawdown", "Average Drawdown (%)"}},
      {"Average Length of Drawdowns", {"Average Length of Drawdowns"}},
      {"Average Trades in Drawdowns", {"Average Trades in Drawdowns"}},
      {"Worst Case Drawdown, /Percent of Equity", {"Worst Case Drawdown", "/Percent of Equity"}},
      {"Worst Case Drawdown (%), /Equity Value", {"Worst Case Drawdown (%)", "/Equity Value"}},
      {"Date at Trough, Length of Drawdown", {"Date at Trough", "Length of Drawdown"}},
      {"Trade Number at Trough, Trades in Drawdown", {"Trade Number at Trough", "Trades in Drawdown"}},
      {"Longest Drawdown, Start of Drawdown, End of Drawdown", {"Longest Drawdown", "Start of Drawdown", "End of Drawdown"}},
      {"Percent of Equity", {"Percent of Equity"}},
  };
  return labels;
}

// A writer's label as the report shows it: without the line markup and the leading blanks.
std::string ShownLabel(std::string label) {
  // The markup is two characters, a backslash and a letter, not a control character, hence the
  // doubled backslash and the erase of two.
  if (label.rfind("\\n", 0) == 0) label.erase(0, 2);
  // The size test keeps size() - 2 from wrapping round on a label shorter than two characters.
  if (label.size() >= 2 && label.compare(label.size() - 2, 2, "\\f") == 0) label.erase(label.size() - 2);
  // For a label of blanks alone the search gives npos; taking the smaller value turns that into an
  // empty result instead of an exception.
  return label.substr(std::min(label.find_first_not_of(' '), label.size()));
}

}  // namespace

TEST(HelpReportRows, ThePageMarksEachRowAsTheReportWritesIt) {
  // The caller supplies the three contract labels, here with the trailing markup that ShownLabel
  // removes again.
  const std::vector<PerformanceRow> written = PerformanceRowTable(
      "Max Number of Contracts\\f", "Minimum Number of Contracts\\f", "Average Number of Contracts\\f");
  // A multimap keeps every row when a label occurs more than once. The pointers refer to elements
  // of `written`, which must outlive the map and stay unchanged.
  std::multimap<std::string, const PerformanceRow*> byLabel;
  // Spacers and drawdown headings are left out; otherwise the last check would demand them on the
  // page.
  for (const PerformanceRow& r : written)
    if (r.kind != PerformanceRow::Kind::Spacer && r.kind != PerformanceRow::Kind::DrawdownHeading)
      byLabel.emplace(ShownLabel(r.label), &r);

  const std::vector<PageRow> page = PageRows();
  // Stops here with one clear message, where an empty page would otherwise fail once for each
  // written row at the end.
  ASSERT_FALSE(page.empty()) << "the page has no table of report rows";
  std::set<std::string> described;
  for (const PageRow& p : page) {
    SCOPED_TRACE(p.name);
    const auto labels = LabelsOfPageRows().find(p.name);
    // The remaining rows are still compared after an unknown name, but this one has no labels to
    // go on with.
    if (labels == LabelsOfPageRows().end()) {
      ADD_FAILURE() << "the page describes a row the report does not have";
      continue;
    }
    for (const std::string& label : labels->second) {
      // For a label that is not written the range is empty: the expectation fails and the loop
      // below does nothing.
      const auto [first, last] = byLabel.equal_range(label);
      EXPECT_NE(first, last) << label << " is not a row of the report";
      for (auto it = first; it != last; ++it) {
        // A page row marked "all only" passes when allColumns is false. The message is picked by
        // the page's mark, so on failure it tells what the report does instead.
        EXPECT_EQ(p.allOnly, !it->second->allColumns) << label << (p.allOnly ? " has a value per column" : " has the all-trades value only");
        EXPECT_EQ(p.dated, it->second->dated) << label << (p.dated ? " shows without dates too" : " needs dates");
      }
      // Recorded even when a mark was wrong, so that one mistake is not reported again below as a
      // missing row.
      described.insert(label);
    }
  }
  for (const auto& [label, row] : byLabel) EXPECT_TRUE(described.count(label)) << label << " is written but not on the page";
}
