/*
 * Checks how Report turns marked-up strings into lines with a style, cells and table flags, using
 * LayoutText, which takes no measurer. A table of cases pairs input strings with the lines
 * expected from them, and one test runs each case and compares it line by line. The remaining
 * tests cover escaped text, codes placed at each offset of a long text, and a second layout
 * replacing the first.
 */
#include <gtest/gtest.h>

#include "reports/report.h"

namespace {

// The flags default to false, so a case outside a table gives only a style and its cells. inTable
// is also true on the lines that start and end the table, not just on those between them.
struct Expected {
  ReportStyle style;
  std::vector<std::string> cells;
  bool tableStart = false;
  bool tableEnd = false;
  bool inTable = false;
};

struct ParseCase {
  const char* name;
  ReportMarkup markup;
  std::vector<Expected> lines;
};

using S = ReportStyle;

// Style and open table carry over from line to line within a case, so the order of its strings
// matters. In "\\b", "Text", "\\nPlain" the first line has no cells but sets bold, "Text" inherits
// it, and the third line goes back to normal.
const ParseCase kCases[] = {
    {"cell code at the end adds no cell",
     {"\\tAll Trades\\f", "\\e"},
     {{S::Normal, {"All Trades"}, true, false, true}, {S::Normal, {}, false, true, true}}},
    {"label, cell code, value",
     {"Net Profit\\f$1,234"},
     {{S::Normal, {"Net Profit", "$1,234"}}}},
    {"two cell codes give an empty cell; a lone cell code one empty cell",
     {"A\\f\\fB", "\\f", "\\s", "\\e", ""},
     {{S::Normal, {"A", "", "B"}},
      {S::Normal, {""}},
      {S::Spacer, {}},
      {S::Normal, {}},
      {S::Normal, {}}}},
    {"bold code alone makes later lines bold",
     {"\\b", "Text", "\\nPlain"},
     {{S::Bold, {}}, {S::Bold, {"Text"}}, {S::Normal, {"Plain"}}}},
    {"spacer gives the style back",
     {"\\bBold", "\\s", "After"},
     {{S::Bold, {"Bold"}}, {S::Spacer, {}}, {S::Bold, {"After"}}}},
    {"spacer then heading code is a heading that holds",
     {"\\sTitle\\h", "Next"},
     {{S::Heading, {"Title"}}, {S::Heading, {"Next"}}}},
    {"a style code after the text governs the line",
     {"Text\\b", "\\n\\bLast wins\\h"},
     {{S::Bold, {"Text"}}, {S::Heading, {"Last wins"}}}},
    {"escapes",
     {"C:\\\\Data\\\\trades.txt", "\\T\\B\\x\\\\n"},
     {{S::Normal, {"C:\\Data\\trades.txt"}}, {S::Normal, {"TBx\\n"}}}},
    {"table with a bold header row of four cells",
     {"\\t\\bWindow\\fTrades\\fDependency\\fConfidence(%)\\f", "\\n5\\f120\\f", "\\s\\e", "After"},
     {{S::Bold, {"Window", "Trades", "Dependency", "Confidence(%)"}, true, false, true},
      {S::Normal, {"5", "120"}, false, false, true},
      {S::Spacer, {}, false, true, true},
      {S::Normal, {"After"}}}},
    {"one line carrying both codes is a one-row table",
     {"\\tA\\fB\\f\\e"},
     {{S::Normal, {"A", "B"}, true, true, true}}},
    {"a lone backslash at the end is text",
     {"100%\\"},
     {{S::Normal, {"100%\\"}}}},
    {"an end without an open table is an ordinary line",
     {"\\e", "Text\\e"},
     {{S::Normal, {}}, {S::Normal, {"Text"}}}},
    {"a table start inside an open table closes it at the line before",
     {"\\tA\\fB\\f", "C\\fD\\f", "\\tE\\fF\\f", "\\e"},
     {{S::Normal, {"A", "B"}, true, false, true},
      {S::Normal, {"C", "D"}, false, true, true},
      {S::Normal, {"E", "F"}, true, false, true},
      {S::Normal, {}, false, true, true}}},
    {"a table never closed ends at the last line",
     {"Before", "\\tA\\fB\\f", "C\\fD\\f"},
     {{S::Normal, {"Before"}}, {S::Normal, {"A", "B"}, true, false, true}, {S::Normal, {"C", "D"}, false, true, true}}},
    {"multibyte characters after a backslash stay whole",
     {"\\€ 5"},
     {{S::Normal, {"€ 5"}}}},
};

}  // namespace

TEST(ReportMarkup, ParsesStylesCellsAndTables) {
  for (const ParseCase& c : kCases) {
    SCOPED_TRACE(c.name);
    Report report;
    report.LayoutText(c.markup);
    // This has to stop the test on a mismatch, because the loop below indexes the report's lines
    // by the expected count.
    ASSERT_EQ(report.lineCount(), static_cast<int>(c.lines.size()));
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      SCOPED_TRACE("line " + std::to_string(i));
      const ReportLine& got = report.lines()[i];
      const Expected& want = c.lines[i];
      EXPECT_EQ(got.style, want.style);
      EXPECT_EQ(report.cellTexts(static_cast<int>(i)), want.cells);
      EXPECT_EQ(got.tableStart, want.tableStart);
      EXPECT_EQ(got.tableEnd, want.tableEnd);
      EXPECT_EQ(got.inTable, want.inTable);
    }
  }
}

TEST(ReportMarkup, EscapedTextReadsBackUnchanged) {
  // The path holds "\\t" before "rades", which would open a table if it were not escaped; the
  // colon and the other backslashes must come through as well.
  const std::string path = "C:\\Users\\me\\trades\\ES.txt";
  Report report;
  report.LayoutText({"Trade file: " + EscapeMarkup(path), EscapeMarkup("\\t\\e\\f")});
  EXPECT_EQ(report.cellTexts(0), std::vector<std::string>{"Trade file: " + path});
  EXPECT_EQ(report.cellTexts(1), std::vector<std::string>{"\\t\\e\\f"});
  EXPECT_FALSE(report.lines()[1].tableStart);
}

// Text is copied several bytes at a time between codes: a code at any offset of a long text,
// and a lone backslash at its end, are still found.
TEST(ReportMarkup, CodesAtEveryOffsetOfALongText) {
  const std::string text = "abcdefghijklmnopqrstuvw";
  Report report;
  // The bound is inclusive: at 0 the code stands before the first character, and at 23 it follows
  // the last one.
  for (std::size_t k = 0; k <= text.size(); ++k) {
    SCOPED_TRACE(k);
    const std::string head = text.substr(0, k), tail = text.substr(k);
    report.LayoutText({head + "\\f" + tail, head + "\\\\" + tail, head + "\\b" + tail, text + head + "\\"});
    // With k = 0 the first cell is empty and the second holds the whole text. With k = 23 nothing
    // follows the cell code, so only one cell is expected.
    EXPECT_EQ(report.cellTexts(0), (tail.empty() ? std::vector<std::string>{head} : std::vector<std::string>{head, tail}));
    EXPECT_EQ(report.cellTexts(1), std::vector<std::string>{head + "\\" + tail});
    EXPECT_EQ(report.cellTexts(2), std::vector<std::string>{text});
    EXPECT_EQ(report.lines()[2].style, ReportStyle::Bold);
    // This line is 24 to 47 bytes long as k grows, so the closing backslash also falls on changing
    // offsets.
    EXPECT_EQ(report.cellTexts(3), std::vector<std::string>{text + head + "\\"});
  }
}

TEST(ReportMarkup, ANewLayoutReplacesTheLines) {
  Report report;
  report.LayoutText({"a", "b", "c"});
  report.LayoutText({"\\hOne"});
  ASSERT_EQ(report.lineCount(), 1);
  EXPECT_EQ(report.lines()[0].style, ReportStyle::Heading);
  report.Clear();
  EXPECT_EQ(report.lineCount(), 0);
}
