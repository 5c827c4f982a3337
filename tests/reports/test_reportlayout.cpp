// Layout, drawing and scrolling with the fixed-width measurer: a character is half the font
// height wide (bold 11/20), the text height is the font height. With font 12 and spacing 5 a
// normal line is 17 high, a heading 12 + 2 x 5, a spacer 10, and the unit width is 6.
#include <gtest/gtest.h>

#include "recordingreportcanvas.h"
#include "reports/report.h"
#include "support/fixedtextmeasurer.h"

namespace {

FixedTextMeasurer g_measurer;

ReportMarkup numberedLines(int count) {
  ReportMarkup lines;
  for (int i = 0; i < count; ++i) lines.push_back("Line " + std::to_string(i));
  return lines;
}

struct RecordingHost : ReportScrollHost {
  void setScrollInfo(ReportScrollBar bar, const ReportScrollInfo& info) override {
    (bar == ReportScrollBar::Vertical ? vert : horz) = info;
  }
  void showScrollBar(ReportScrollBar bar, bool show) override {
    (bar == ReportScrollBar::Vertical ? vertShown : horzShown) = show;
  }
  ReportScrollInfo vert, horz;
  bool vertShown = false, horzShown = false;
};

}  // namespace

TEST(ReportLayout, HeadingLineIsAGreyBarWithWhiteText) {
  Report report;
  report.Layout({"\\hAccount Settings"}, 400, 500, g_measurer);
  EXPECT_EQ(report.m_nLineHeight, 17);
  EXPECT_EQ(report.m_nUnitWidth, 6);
  EXPECT_EQ(report.m_nContentHeight, 45 + 5 + 17 + 12 + 2 * 5);
  const int textWidth = 16 * 6;  // bold
  EXPECT_EQ(report.m_nContentWidth, 15 + 2 * 6 + textWidth);
  EXPECT_EQ(report.m_nWidth, report.m_nContentWidth);

  RecordingReportCanvas canvas;
  report.Draw(canvas, 0, report.m_nTop, 400, 500);
  ASSERT_EQ(canvas.rects.size(), 1u);
  const auto& bar = canvas.rects[0];
  EXPECT_EQ(std::tie(bar.left, bar.top, bar.right, bar.bottom), std::make_tuple(15, 45, report.m_nContentWidth, 45 + 12));
  EXPECT_EQ(bar.color, (ReportColor{150, 150, 150}));
  ASSERT_EQ(canvas.texts.size(), 1u);
  EXPECT_EQ(canvas.texts[0].color, (ReportColor{255, 255, 255}));
  EXPECT_TRUE(canvas.texts[0].font.bold);
  EXPECT_EQ(canvas.texts[0].x, 15);
}

TEST(ReportLayout, LinesAdvanceByTheirStyle) {
  Report report;
  report.Layout({"\\hHead", "\\nNormal", "\\bBold", "\\s", "\\sSpaced", "Last"}, 400, 500, g_measurer);
  std::vector<int> ys;
  for (const ReportLine& l : report.lines()) ys.push_back(l.y);
  EXPECT_EQ(ys, (std::vector<int>{0, 22, 39, 56, 66, 76}));

  // A spacer carrying text is drawn like a normal line in the previous line's font.
  RecordingReportCanvas canvas;
  report.Draw(canvas, 0, 0, 400, 500);
  const auto* spaced = canvas.find("Spaced");
  ASSERT_NE(spaced, nullptr);
  EXPECT_TRUE(spaced->font.bold);
  EXPECT_EQ(spaced->color, (ReportColor{0, 0, 0}));
  EXPECT_FALSE(canvas.find("Normal")->font.bold);
}

TEST(ReportLayout, TableColumnsFollowTheWidestCellWithTextAfterIt) {
  Report report;
  report.Layout({"\\t\\bName\\fValue\\f", "\\nNet Profit\\f1,234\\f", "Average Trade (Expectation)\\f5\\f",
                 "A note that runs on\\f\\f", "\\s\\e", "Outside\\fnot placed"},
                400, 500, g_measurer);
  const int col1 = 27 * 6 + 2 * 6;  // the longest first cell followed by text, then two units
  EXPECT_EQ(report.cellXs(0), (std::vector<int>{0, col1}));
  EXPECT_EQ(report.cellXs(1), (std::vector<int>{0, col1}));
  EXPECT_EQ(report.cellXs(3), (std::vector<int>{0, col1}));
  // Outside a table only the first cell is placed and drawn.
  EXPECT_EQ(report.cellXs(5), (std::vector<int>{0, 0}));
  RecordingReportCanvas canvas;
  report.Draw(canvas, 0, 0, 400, 500);
  EXPECT_EQ(canvas.find("not placed"), nullptr);
  EXPECT_EQ(canvas.find("1,234")->x, 15 + col1);
  EXPECT_EQ(report.m_nWidest, col1 + 5 * 6);  // the bold "Value" ends the widest row
}

TEST(ReportLayout, EmptySecondColumnDoesNotWidenTheFirst) {
  Report report;
  report.Layout({"\\tLong first cell\\f\\fC\\f", "X\\f\\fD\\f\\e"}, 400, 500, g_measurer);
  EXPECT_EQ(report.cellXs(0), (std::vector<int>{0, 12, 24}));  // third column 4 units in
  EXPECT_EQ(report.cellXs(1), (std::vector<int>{0, 12, 24}));
}

TEST(ReportLayout, ScreenModeSetsTheScrollRecords) {
  Report report;
  report.Layout(numberedLines(100), 170, 120, g_measurer);
  EXPECT_EQ(report.m_nContentHeight, 45 + 5 + 17 + 100 * 17);
  EXPECT_EQ(report.m_siVert, (ReportScrollInfo{1, report.m_nContentHeight / 17, 10, 1}));
  EXPECT_EQ(report.m_nContentWidth, 15 + 12 + 7 * 6);  // "Line 10" to "Line 99" are the widest
  EXPECT_EQ(report.m_siHorz.page, 120 / 6);
}

TEST(ReportScroll, MovesPositionAndOffsetByCode) {
  Report report;
  report.Layout(numberedLines(100), 170, 500, g_measurer);
  const int content = report.m_nContentHeight;  // 1767
  const int limit = report.m_siVert.limit();    // 103 - 10 + 1
  ASSERT_EQ(limit, 94);
  RecordingHost host;
  struct Step {
    ReportScrollCode code;
    int thumb;
    int pos;
    int offset;
  };
  const Step steps[] = {
      {ReportScrollCode::LineUp, 0, 1, 0},                           // not below the first position
      {ReportScrollCode::ThumbPosition, 500, 94, content - 170},     // thumb past the end, clamped
      {ReportScrollCode::LineDown, 0, 94, content - 170},            // not past the limit
      {ReportScrollCode::LineUp, 0, 93, 1597 - 17},                  // 1597 / 93, truncated
      {ReportScrollCode::PageUp, 0, 83, 1580 - 171},                 // 1580 / 92 x 10, truncated
      {ReportScrollCode::PageDown, 0, 93, 1409 + 170},               // (1767-1409-170) / 11 x 10
      {ReportScrollCode::EndScroll, 0, 93, 1579},
      {ReportScrollCode::Top, 0, 1, 0},
      {ReportScrollCode::LineDown, 0, 2, 17},                        // 1597 / 93
      {ReportScrollCode::ThumbTrack, 1, 1, 0},
      {ReportScrollCode::Bottom, 0, 94, content - 170},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(static_cast<int>(s.code));
    report.OnVScroll(s.code, s.thumb, 170, &host);
    EXPECT_EQ(report.m_siVert.pos, s.pos);
    EXPECT_EQ(report.m_nScrollY, s.offset);
    EXPECT_EQ(host.vert.pos, s.pos);
  }
}

TEST(ReportScroll, HorizontalScrollUsesUnitWidths) {
  Report report;
  report.Layout({std::string(200, 'x')}, 300, 120, g_measurer);
  report.OnHScroll(ReportScrollCode::Bottom, 0, 120, nullptr);
  EXPECT_EQ(report.m_nScrollX, report.m_nContentWidth - 120);
  RecordingReportCanvas canvas;
  report.Draw(canvas, report.m_nScrollX, report.m_nTop, 300, 120);
  EXPECT_EQ(canvas.texts[0].x, 15 - report.m_nScrollX);
}

TEST(ReportScroll, ResizeKeepsTheOffsetInsideTheContent) {
  Report report;
  report.Layout(numberedLines(100), 170, 500, g_measurer);
  report.OnVScroll(ReportScrollCode::Bottom, 0, 170, nullptr);
  const int content = report.m_nContentHeight;

  // Taller, still smaller than the content: the offset is cut to the new largest one.
  report.UpdateScrollRanges(340, 500);
  EXPECT_EQ(report.m_nScrollY, content - 340);
  EXPECT_EQ(report.m_siVert.page, 20);
  EXPECT_EQ(report.m_siVert.pos, report.m_siVert.limit());

  // Enlarged from the bottom until the content fits: back to the top, bar hidden.
  report.UpdateScrollRanges(content + 10, 500);
  EXPECT_EQ(report.m_nScrollY, 0);
  RecordingHost host;
  report.ShowScrollBars(content + 10, 500, &host);
  EXPECT_FALSE(host.vertShown);
  EXPECT_FALSE(host.horzShown);
  report.ShowScrollBars(100, 20, &host);
  EXPECT_TRUE(host.vertShown);
  EXPECT_TRUE(host.horzShown);
}

TEST(ReportScroll, ANewShorterLayoutIsNotLeftScrolledIntoBlankSpace) {
  Report report;
  report.Layout(numberedLines(100), 170, 500, g_measurer);
  report.OnVScroll(ReportScrollCode::Bottom, 0, 170, nullptr);
  report.Layout(numberedLines(20), 170, 500, g_measurer);
  EXPECT_EQ(report.m_nScrollY, report.m_nContentHeight - 170);
  EXPECT_LE(report.m_siVert.pos, report.m_siVert.limit());

  // The same layout again keeps the place.
  const int offset = report.m_nScrollY;
  report.Layout(numberedLines(20), 170, 500, g_measurer);
  EXPECT_EQ(report.m_nScrollY, offset);

  report.Layout(numberedLines(3), 170, 500, g_measurer);
  EXPECT_EQ(report.m_nScrollY, 0);
  EXPECT_EQ(report.m_siVert.pos, 1);
}

TEST(ReportDraw, OnlyTheVisibleBandIsDrawn) {
  Report report;
  report.Layout(numberedLines(100000), 170, 500, g_measurer);
  report.OnVScroll(ReportScrollCode::ThumbPosition, report.m_siVert.limit() / 2, 170, nullptr);
  RecordingReportCanvas canvas;
  report.Draw(canvas, 0, report.m_nTop - report.m_nScrollY, 170, 500);
  // 170 pixels show ten lines, with a part line at each end.
  ASSERT_GE(canvas.texts.size(), 10u);
  ASSERT_LE(canvas.texts.size(), 12u);
  for (const auto& t : canvas.texts) {
    EXPECT_GT(t.y, -17);
    EXPECT_LT(t.y, 170);
  }
  // A clipped repaint stops at the clip's bottom.
  RecordingReportCanvas clipped;
  clipped.clip = 40;
  report.Draw(clipped, 0, report.m_nTop - report.m_nScrollY, 170, 500);
  EXPECT_LT(clipped.texts.size(), canvas.texts.size());
  for (const auto& t : clipped.texts) EXPECT_LT(t.y, 40);
}

TEST(ReportDraw, ASpacerFirstInTheBandKeepsTheFontOfTheLineBefore) {
  ReportMarkup lines;
  for (int i = 0; i < 50; ++i) lines.push_back("\\bBold " + std::to_string(i));
  lines.push_back("\\sSpacer text");
  lines.push_back("\\nNormal");
  Report report;
  report.Layout(lines, 100, 500, g_measurer);
  const int spacerY = report.lines()[50].y;
  RecordingReportCanvas canvas;
  report.Draw(canvas, 0, -spacerY, 100, 500);
  ASSERT_NE(canvas.find("Spacer text"), nullptr);
  EXPECT_TRUE(canvas.find("Spacer text")->font.bold);
}
