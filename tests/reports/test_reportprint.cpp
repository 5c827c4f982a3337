// Printing through a recording printer with the fixed-width measurer: at the print font of 200
// twips a normal character is 100 twips wide and a normal line 72 + 200 high.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/oledate.h"
#include "recordingreportcanvas.h"
#include "reports/reportprint.h"
#include "support/recordinguiservices.h"

namespace {

// Fixes the local time for one scope, because the page header prints the current date and time.
// The clock is global, so the destructor has to replace the function or later tests would still
// see 2007.
class FixedClock {
 public:
  FixedClock() {
    platform::setLocalClock([] { return platform::OleDate::fromCivil(2007, 3, 6, 14, 30, 0).value(); });
  }
  ~FixedClock() { platform::setLocalClock({}); }
};

// Text height 203 instead of the font height, so that line tops fall on odd twips.
class OddHeightMeasurer final : public platform::TextMeasurer {
 public:
  platform::TextExtent measure(const platform::FontSpec& font, std::string_view text) const override {
    // Widths still come from the fixed measurer, so only vertical positions differ from those of
    // the other print tests.
    return {m_fixed.measure(font, text).width, 203};
  }

 private:
  FixedTextMeasurer m_fixed;
};

ReportMarkup rows(const std::string& prefix, int count) {
  ReportMarkup lines;
  for (int i = 0; i < count; ++i) lines.push_back(prefix + std::to_string(i));
  return lines;
}

// A report with screen settings that printing must give back. The top of 15 differs from the 1152
// used on paper, so a value that was not restored shows up. The locale 1033 decides the date and
// time form that the header test expects.
struct ScreenReport {
  ScreenReport() {
    report.m_nTop = 15;
    report.m_lcid = 1033;
  }
  Report report;
};

}  // namespace

TEST(ReportPrint, PageHeaderShowsDateTimeAndPageAtTheRightEdge) {
  FixedClock clock;
  RecordingUiServices ui;
  ScreenReport s;
  const ReportMarkup lines = rows("Row ", 80);  // 80 x 272 twips: two pages
  RecordingPrinter printer;
  ASSERT_TRUE(PrintReports({{&s.report, &lines}}, printer, "Monte Carlo Results: Market System"));
  EXPECT_EQ(printer.documentName, "Monte Carlo Results: Market System");
  EXPECT_TRUE(printer.ended);

  const auto* header = printer.canvas.find("3/6/2007 2:30:00 PM Page 1");
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->page, 1);
  // The header has 26 characters of 100 twips, so its right edge is its x plus 2600. That edge,
  // 11160, lies 10080 twips or 7 inches right of the rows' left edge at 1080.
  EXPECT_EQ(header->x + 26 * 100, 11160);
  // The header text ends at 864, which leaves 288 twips before the first row at 1152.
  EXPECT_EQ(header->y + 200, 864);
  EXPECT_EQ(header->font.height, 200);
  const auto* second = printer.canvas.find("3/6/2007 2:30:00 PM Page 2");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->page, 2);
  EXPECT_EQ(printer.canvas.page, 2);

  const auto* first = printer.canvas.find("Row 0");
  EXPECT_EQ(std::make_tuple(first->x, first->y, first->page), std::make_tuple(1080, 1152, 1));
}

TEST(ReportPrint, ALineBelowThePageBottomStaysAndTheNextStartsPageTwo) {
  FixedClock clock;
  RecordingUiServices ui;
  // The sums put "Target" one twip past the bottom: 11 x 275 = 3025 and 71 x 144 = 10224, which
  // with the top of 1152 give 14401. Text 200 high would make each step even, and 14401 could not
  // be reached.
  ReportMarkup lines = rows("Row ", 11);  // 11 x 275
  for (int i = 0; i < 71; ++i) lines.push_back("\\s");  // 71 x 144
  lines.push_back("Target");
  lines.push_back("Next");
  ScreenReport s;
  OddHeightMeasurer measurer;
  RecordingPrinter printer(measurer);  // Letter: page bottom 14400
  ASSERT_TRUE(PrintReports({{&s.report, &lines}}, printer, "Report"));
  const auto* target = printer.canvas.find("Target");
  EXPECT_EQ(std::make_tuple(target->y, target->page), std::make_tuple(14401, 1));
  const auto* next = printer.canvas.find("Next");
  // The new page takes the top of "Target" as its own 1152, so "Next" lies one line of 275 lower,
  // at 1427, and not at 1152 itself.
  EXPECT_EQ(std::make_tuple(next->y, next->page), std::make_tuple(1152 + 275, 2));
}

TEST(ReportPrint, AWideReportPrintsInASmallerFont) {
  struct Case {
    int chars;
    int fontHeight;
  };
  // The page holds 10080 twips across. 100 characters take 10000 and keep the font of 200; 108
  // take 10800, and 200 x 10080 / 10800 = 186.67 is cut to 186.
  for (const Case c : {Case{100, 200}, Case{108, 186}}) {  // 7 inches fits; 7.5 gives 7 / 7.5 x 200
    SCOPED_TRACE(c.chars);
    FixedClock clock;
    RecordingUiServices ui;
    ScreenReport s;
    const ReportMarkup lines = {std::string(static_cast<std::size_t>(c.chars), 'x')};
    RecordingPrinter printer;
    PrintReports({{&s.report, &lines}}, printer, "Report");
    EXPECT_EQ(printer.canvas.texts.back().font.height, c.fontHeight);
    // The screen settings are back and printing mode is over.
    EXPECT_EQ(s.report.m_nFontHeight, 12);
    EXPECT_EQ(s.report.m_nTop, 15);
    EXPECT_FALSE(s.report.m_bPrinting);
  }
}

TEST(ReportPrint, ASecondReportContinuesOnTheSamePage) {
  FixedClock clock;
  RecordingUiServices ui;
  ScreenReport a, b;
  const ReportMarkup first = {"\\hFirst", "\\nA1", "A2"};
  const ReportMarkup second = {"\\hSecond", "\\nB1"};
  RecordingPrinter printer;
  ASSERT_TRUE(PrintReports({{&a.report, &first}, {&b.report, &second}}, printer, "Results"));
  const auto* a2 = printer.canvas.find("A2");
  const auto* heading = printer.canvas.find("Second");
  ASSERT_NE(heading, nullptr);
  EXPECT_EQ(heading->page, 1);
  // The second report starts exactly one normal line of 272 below the last line of the first, with
  // no gap added between them.
  EXPECT_EQ(heading->y, a2->y + 272);
  int headers = 0;
  // Each match adds one. A single page header shows that the second report neither started a page
  // nor drew a header of its own.
  for (const auto& t : printer.canvas.texts) headers += t.text.find(" Page ") != std::string::npos;
  EXPECT_EQ(headers, 1);
}

TEST(ReportPrint, AReportAfterOneThatEndedAPageStartsAtTheTopOfTheNewPage) {
  FixedClock clock;
  RecordingUiServices ui;
  ReportMarkup first = rows("Row ", 11);
  for (int i = 0; i < 71; ++i) first.push_back("\\s");
  first.push_back("Last of first");  // at 14401: the page ends after it
  ScreenReport a, b;
  const ReportMarkup second = {"Second"};
  OddHeightMeasurer measurer;
  RecordingPrinter printer(measurer);
  PrintReports({{&a.report, &first}, {&b.report, &second}}, printer, "Results");
  const auto* next = printer.canvas.find("Second");
  // The first report adds up to 14401 as in the test above, so the second one begins where that
  // report's next line would have been, at 1427 on page 2.
  EXPECT_EQ(std::make_tuple(next->y, next->page), std::make_tuple(1152 + 275, 2));
  // The page number is handed on from report to report, so the second one does not count from 1
  // again.
  EXPECT_EQ(b.report.m_nPage, 2);
}

// Under the progress window a print is looked at once a page, and the pages printed move the bar:
// it stays within two pages of them (the pages are estimated from the layout's heights), whatever
// share the layout took.
TEST(ReportPrint, ThePagesPrintedMoveTheBar) {
  FixedClock clock;
  // Notes which page is being drawn whenever progress is reported. The bounds below pair pages[i]
  // with progressShares[i], so the override has to add exactly one page for each call it passes
  // on.
  struct PagesSeen : RecordingUiServices {
    const RecordingPrinter* printer = nullptr;
    std::vector<int> pages;  // the page being drawn at each report
    bool progress(double done) override {
      pages.push_back(printer->canvas.page);
      return RecordingUiServices::progress(done);
    }
  } ui;
  ScreenReport s;
  const ReportMarkup lines = rows("Row ", 2000);  // 2000 x 272 twips: 40 pages
  RecordingPrinter printer;
  // Must be set before the work starts, since progress() reads the page through this pointer.
  ui.printer = &printer;
  constexpr double kPagesShare = 0.9;
  ASSERT_TRUE(RunReportWork(
      "Printing Report...", 4.0 * 2000, [&] { return PrintReports({{&s.report, &lines}}, printer, "Report"); },
      kPagesShare));
  const int total = printer.canvas.page;
  ASSERT_GE(total, 35);
  ui.expectProgressForwardToTheEnd(static_cast<std::size_t>(total));
  for (int page = 1; page <= total; ++page)
    EXPECT_NE(std::find(ui.pages.begin(), ui.pages.end(), page), ui.pages.end()) << "no look at page " << page;
  // The last report is left out, as it marks the end of the work. For 40 pages with page 21 being
  // drawn, printed is 20 / 40 = 0.5, and the bar must lie between 0.1 + 0.9 x 0.45 = 0.505 and 0.1
  // + 0.9 x 0.55 = 0.595.
  for (std::size_t i = 0; i + 1 < ui.pages.size(); ++i) {
    const double printed = static_cast<double>(ui.pages[i] - 1) / total;
    EXPECT_LE(ui.progressShares[i], 1 - kPagesShare + kPagesShare * (printed + 2.0 / total) + 1e-9) << i;
    // Reports made while the canvas is still on page 1 can come from the layout, when the bar is
    // below the share kept for pages, so they have no lower bound.
    if (ui.pages[i] > 1) {
      EXPECT_GE(ui.progressShares[i], 1 - kPagesShare + kPagesShare * (printed - 2.0 / total) - 1e-9) << i;
    }
  }
}

TEST(ReportPrint, FailuresShowTheirMessageAndLeaveTheReportsAsTheyWere) {
  enum class Fail { Begin, FirstPage, LaterPage };
  struct Case {
    Fail fail;
    const char* message;
    bool aborted;
  };
  // A printer that fails to begin has no document to abort. Once begun, a failed page must abort
  // it, whether it is the first page or a later one.
  const Case cases[] = {{Fail::Begin, "Printer wouldn't initalize", false},
                        {Fail::FirstPage, "Could not start page", true},
                        {Fail::LaterPage, "Could not start page", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    FixedClock clock;
    RecordingUiServices ui;
    ui.expectMessage(c.message);
    ScreenReport s;
    // 200 rows of 272 make 54400 twips, several pages long, so the later-page case does reach a
    // second page.
    const ReportMarkup lines = rows("Row ", 200);
    RecordingPrinter printer;
    printer.failBegin = c.fail == Fail::Begin;
    printer.failFirstPage = c.fail == Fail::FirstPage;
    printer.canvas.failNewPage = c.fail == Fail::LaterPage;
    EXPECT_FALSE(PrintReports({{&s.report, &lines}}, printer, "Report"));
    EXPECT_EQ(printer.aborted, c.aborted);
    EXPECT_FALSE(printer.ended);
    EXPECT_FALSE(s.report.m_bPrinting);
    EXPECT_EQ(s.report.m_nTop, 15);
    EXPECT_EQ(s.report.m_nFontHeight, 12);
    // The first two failures come before anything is drawn. In the third, page 1 is already on the
    // canvas, so only the rows after it can be checked for absence.
    if (c.fail != Fail::LaterPage) {
      EXPECT_TRUE(printer.canvas.texts.empty());
    } else {
      // Nothing is drawn after the page that could not be started.
      EXPECT_EQ(printer.canvas.find("Row 199"), nullptr);
    }
  }
}
