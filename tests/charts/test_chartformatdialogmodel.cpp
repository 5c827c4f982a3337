/*
 * Checks the models behind two chart dialogs without opening a window: the format sheet and the
 * choice of equity curve. Each test loads a model from a format record, changes it as a user
 * would, and compares either the model's state or the record that Store fills. Lists work by
 * index, so the colour and width tables are checked first and the sheet tests build on them. Edits
 * stay in the model until Store is called, and loading a stored record again must show the same
 * sheet.
 */
#include <gtest/gtest.h>

#include <string>

#include "charts/chartformatdialogmodel.h"

namespace {

// 1440 twips to the inch divided by 96 gives 15, so whole pixels convert to whole twips and the
// expected widths are exact.
constexpr double kTwips96 = 15.0;  // twips per pixel at 96 dots per inch

TEST(ChartFormatDialogModel, ColourTableBothWays) {
  // Values hold blue in the high byte and red in the low one, so 0x800000 at index 8 is "Dark
  // blue". The order must match the names list, since one index serves both.
  const ChartColor named[] = {0x000000, 0xFFFFFF, 0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFFFF00,
                              0xFF00FF, 0x800000, 0x008000, 0x000080, 0x008080, 0xC0C0C0, 0x808080};
  for (int i = 0; i < kNamedColorCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ColorIndexToColor(i), named[i]);
    EXPECT_EQ(ColorToColorIndex(named[i]), i);
  }
  // 0x000001 and 0xFEFFFF are one step from black and white: a colour matches a name exactly or
  // not at all, never the nearest one.
  for (ChartColor unnamed : {0x000001u, 0x123456u, 0x7F7F7Fu, 0xFEFFFFu})
    EXPECT_EQ(ColorToColorIndex(unnamed), kOtherColorIndex) << std::hex << unnamed;
  EXPECT_STREQ(ChartColorNames()[8], "Dark blue");
  EXPECT_STREQ(ChartColorNames()[14], "other...");
}

TEST(ChartFormatDialogModel, WidthIndexFromPixelsAndBack) {
  struct Case {
    int pixels;
    const char* shown;
  };
  // The list offers 1 to 10 and then even numbers to 20. A width between entries shows the lower
  // one, so 13 pixels (195 twips) shows "12"; 0 shows "1", and widths past 20 show "2".
  const Case cases[] = {{0, "1"},   {1, "1"},   {2, "2"},   {7, "7"},   {10, "10"}, {11, "10"},
                        {12, "12"}, {13, "12"}, {14, "14"}, {19, "18"}, {20, "20"}, {21, "2"}, {25, "2"}};
  for (const Case& c : cases) {
    const int index = LineWidthIndexFromTwips(static_cast<std::int32_t>(c.pixels * kTwips96), kTwips96);
    EXPECT_STREQ(ChartLineWidthNames()[static_cast<std::size_t>(index)], c.shown) << c.pixels << " pixels";
  }
  // Every entry gives the pixels its text says.
  for (int i = 0; i < 15; ++i)
    EXPECT_EQ(LineWidthTwipsFromIndex(i, kTwips96), std::stoi(ChartLineWidthNames()[std::size_t(i)]) * 15) << i;
  EXPECT_EQ(LineWidthTwipsFromIndex(-1, kTwips96), 15);  // no selection: one pixel
  // Index 1 is the 2 pixel entry: 2 * 14.4 = 28.8, stored as 28.
  EXPECT_EQ(LineWidthTwipsFromIndex(1, 14.4), 28);       // truncated
}

// 25 is the moving average length the sheet starts with; the length test expects it back whenever
// a text is refused.
ChartFormatSheetModel loaded(const ChartFormatFields& f = {}, const std::string& title = "Equity Curve") {
  ChartFormatSheetModel m;
  m.Load(f, title, 25, kTwips96);
  return m;
}

TEST(ChartFormatDialogModel, NewFormatShowsFirstSchemeNamedColoursAndWidthTwo) {
  const ChartFormatSheetModel m = loaded();
  EXPECT_EQ(m.lines.m_nSchemeIndex, 0);
  EXPECT_STREQ(ChartColorSchemes()[0].name, "Dark Blue");
  // An index below kNamedColorCount means that no curve of a new format starts on "other...".
  for (int i = 0; i < kCurveColorCount; ++i) EXPECT_LT(m.lines.colorIndexes[std::size_t(i)], kNamedColorCount);
  for (int i = 0; i < kCurveWidthCount; ++i) EXPECT_EQ(m.lines.widthIndexes[std::size_t(i)], 1);
}

TEST(ChartFormatDialogModel, SchemesAndUnnamedColours) {
  ChartFormatFields f;
  // A width of 0 has no entry of its own. The list shows "1" for it, but the stored 0 must survive
  // until the user picks a width.
  f.m_nEquityWidth = 0;
  ChartFormatSheetModel m = loaded(f);

  // A scheme sets the five colours, never a width.
  m.selectScheme(3);
  EXPECT_EQ(m.lines.colors, ChartColorSchemes()[3].colors);
  EXPECT_EQ(m.colorIndex(CurveColor::Equity), 6);  // "Cyan"
  EXPECT_EQ(m.width(CurveWidth::Equity), 0);
  EXPECT_EQ(m.widthIndex(CurveWidth::Equity), 0);
  EXPECT_EQ(m.width(CurveWidth::Ideal), 30);

  // "NA" and no selection keep the scheme.
  m.selectScheme(kColorSchemeCount);
  m.selectScheme(-1);
  EXPECT_EQ(m.lines.m_nSchemeIndex, 3);
  EXPECT_EQ(m.lines.colors, ChartColorSchemes()[3].colors);

  // A named colour that breaks the scheme gives "NA"; putting it back finds the scheme again.
  EXPECT_FALSE(m.selectColor(CurveColor::SizeBars, 0));
  // The scheme index follows from the five colours together, so one changed colour is enough to
  // leave scheme 3.
  EXPECT_EQ(m.lines.m_nSchemeIndex, kColorSchemeCount);
  m.selectColor(CurveColor::SizeBars, 11);  // "Dark yellow"
  EXPECT_EQ(m.lines.m_nSchemeIndex, 3);

  // "other...": an unnamed colour keeps the entry; a cancelled dialog shows the old colour's.
  ASSERT_TRUE(m.selectColor(CurveColor::Equity, kOtherColorIndex));
  // A true result from selectColor means a colour is still to be picked. colorChosen then
  // completes the choice, with nullopt standing for a cancelled dialog.
  m.colorChosen(CurveColor::Equity, 0x123456);
  EXPECT_EQ(m.color(CurveColor::Equity), 0x123456u);
  EXPECT_EQ(m.colorIndex(CurveColor::Equity), kOtherColorIndex);
  EXPECT_EQ(m.lines.m_nSchemeIndex, kColorSchemeCount);
  ASSERT_TRUE(m.selectColor(CurveColor::Ideal, kOtherColorIndex));
  m.colorChosen(CurveColor::Ideal, std::nullopt);
  EXPECT_EQ(m.colorIndex(CurveColor::Ideal), ColorToColorIndex(m.color(CurveColor::Ideal)));
  EXPECT_EQ(m.color(CurveColor::Ideal), ChartColorSchemes()[3].colors[3]);

  // Reopening shows "other..." again for the unnamed colour.
  ChartFormatFields stored;
  m.Store(stored);
  EXPECT_EQ(loaded(stored).colorIndex(CurveColor::Equity), kOtherColorIndex);
  EXPECT_EQ(loaded(stored).lines.m_nSchemeIndex, kColorSchemeCount);
}

TEST(ChartFormatDialogModel, FontsPageFlagsEnableLinesControls) {
  struct Case {
    int movingAverage, ideal, newHighs;
  };
  for (const Case c : {Case{0, 0, 0}, Case{1, 0, 1}, Case{0, 1, 0}, Case{1, 1, 1}}) {
    ChartFormatSheetModel m = loaded();
    m.fonts.m_bMovingAverage = c.movingAverage;
    m.fonts.m_bIdealCurve = c.ideal;
    m.fonts.m_bNewHighs = c.newHighs;
    EXPECT_TRUE(m.colorEnabled(CurveColor::Equity));
    EXPECT_TRUE(m.colorEnabled(CurveColor::SizeBars));
    EXPECT_TRUE(m.widthEnabled(CurveWidth::Equity));
    EXPECT_EQ(m.colorEnabled(CurveColor::MovingAverage), c.movingAverage != 0);
    EXPECT_EQ(m.widthEnabled(CurveWidth::MovingAverage), c.movingAverage != 0);
    EXPECT_EQ(m.colorEnabled(CurveColor::Ideal), c.ideal != 0);
    EXPECT_EQ(m.widthEnabled(CurveWidth::Ideal), c.ideal != 0);
    EXPECT_EQ(m.colorEnabled(CurveColor::NewHigh), c.newHighs != 0);
  }
}

TEST(ChartFormatDialogModel, MovingAverageLengthCheck) {
  struct Case {
    const char* text;
    const char* message;  // nullptr: accepted
    int value;
  };
  const Case cases[] = {{"abc", "Enter an integer.", 25},
                        {"", "Enter an integer.", 25},
                        {"12x", "Enter an integer.", 25},
                        {"100001", "Enter an integer between 0 and 100000.", 25},
                        {"-1", "Enter an integer between 0 and 100000.", 25},
                        {" 100000 ", nullptr, 100000},
                        {"0", nullptr, 0}};
  // Blanks around a number are accepted, letters after it are not, and both limits are allowed. A
  // refused text leaves the previous length in place.
  for (const Case& c : cases) {
    ChartFormatSheetModel m = loaded();
    const auto error = m.setMovingAverageLengthText(c.text);
    EXPECT_EQ(error.value_or(""), c.message ? c.message : "") << '"' << c.text << '"';
    EXPECT_EQ(m.movingAverageLength(), c.value) << '"' << c.text << '"';
  }
}

TEST(ChartFormatDialogModel, TitleIsStoredOnlyWhenEdited) {
  ChartFormatFields f;
  f.m_strTitle = "old";
  ChartFormatFields out = f;
  // The title shown can differ from the stored one. Storing an untouched sheet must not copy the
  // shown text over "old" or switch the automatic title off.
  loaded(f, "Shown title").Store(out);
  EXPECT_EQ(out.m_strTitle, "old");
  EXPECT_EQ(out.m_bAutoTitle, 1);

  ChartFormatSheetModel m = loaded(f, "Shown title");
  // The field is written directly with no call to announce an edit, so Store has to notice the
  // change itself.
  m.fonts.m_strTitle = "My chart";
  m.Store(out);
  EXPECT_EQ(out.m_strTitle, "My chart");
  EXPECT_EQ(out.m_bAutoTitle, 0);
}

// Every field on the sheet reaches both records; the fields the sheet does not edit stay.
template <class Format>
void roundTrip() {
  Format f;
  // No step below edits these two, so they must come out of Store as they went in.
  f.m_nScale = kScaleLogarithmic;
  f.m_nSizePaneHeight = 1200;
  ChartFormatSheetModel m = loaded(f);
  // Point sizes are cut to whole numbers, not rounded: 13.9 is stored as 13 and 7.2 as 7.
  m.setTitleFont("Title Face", 13.9);
  m.setLabelFont("Label Face", 7.2);
  m.fonts.m_strTitle = "T";
  m.fonts.m_bMarkers = 0;
  m.fonts.m_bGrid = 0;
  m.fonts.m_bNewHighs = 1;
  m.fonts.m_bMovingAverage = 1;
  m.fonts.m_bIdealCurve = 0;
  m.fonts.m_bAreaFill = 0;
  m.selectScheme(5);
  // These are list positions, not pixels: index 14 is "20" (300 twips), 0 is "1" (15) and 10 is
  // "12" (180).
  m.selectWidth(CurveWidth::Equity, 14);
  m.selectWidth(CurveWidth::MovingAverage, 0);
  m.selectWidth(CurveWidth::Ideal, 10);
  Format out = f;
  m.Store(out);
  EXPECT_EQ(out.m_strTitleFace, "Title Face");
  EXPECT_EQ(out.m_nTitlePointSize, 13);
  EXPECT_EQ(out.m_strLabelFace, "Label Face");
  EXPECT_EQ(out.m_nLabelPointSize, 7);
  EXPECT_EQ(out.m_strTitle, "T");
  EXPECT_EQ(out.m_bMarkers, 0);
  EXPECT_EQ(out.m_bGrid, 0);
  EXPECT_EQ(out.m_bNewHighs, 1);
  EXPECT_EQ(out.m_bMovingAverage, 1);
  EXPECT_EQ(out.m_bIdealCurve, 0);
  EXPECT_EQ(out.m_bAreaFill, 0);
  // Scheme colours are held in the order equity, size bars, moving average, ideal, new high;
  // changing that order would give curves each other's colours.
  const auto& grey = ChartColorSchemes()[5].colors;
  EXPECT_EQ(out.m_crEquity, grey[0]);
  EXPECT_EQ(out.m_crSizeBars, grey[1]);
  EXPECT_EQ(out.m_crMovingAverage, grey[2]);
  EXPECT_EQ(out.m_crIdeal, grey[3]);
  EXPECT_EQ(out.m_crNewHigh, grey[4]);
  EXPECT_EQ(out.m_nEquityWidth, 20 * 15);
  EXPECT_EQ(out.m_nMovingAverageWidth, 15);
  EXPECT_EQ(out.m_nIdealWidth, 12 * 15);
  EXPECT_EQ(out.m_nScale, kScaleLogarithmic);
  EXPECT_EQ(out.m_nSizePaneHeight, 1200);

  // Loading what was stored shows the same sheet.
  const ChartFormatSheetModel again = loaded(out, "T");
  EXPECT_EQ(again.lines.colors, m.lines.colors);
  EXPECT_EQ(again.lines.widthIndexes, m.lines.widthIndexes);
  EXPECT_EQ(again.lines.m_nSchemeIndex, 5);
  EXPECT_EQ(again.fonts.m_bNewHighs, 1);
}

TEST(ChartFormatDialogModel, EveryFieldRoundTripsIntoBothRecords) {
  roundTrip<QVX2ChartFormat>();
  roundTrip<PortChartFormat>();
}

TEST(EqCurveSelectModel, StepClampsToMembers) {
  PortChartFormat f;
  EqCurveSelectModel m;
  m.Load(f, 5);
  // The step is added first and the result then held within 1 to 5: 99 - 1 = 98 gives 5, and -7 +
  // 1 = -6 gives 1. Clamping first would give 4 and 2.
  EXPECT_EQ(m.step(1, -1), 1);
  EXPECT_EQ(m.step(5, 1), 5);
  EXPECT_EQ(m.step(3, 1), 4);
  EXPECT_EQ(m.step(99, -1), 5);
  EXPECT_EQ(m.step(-7, 1), 1);
}

TEST(EqCurveSelectModel, LoadShowsAnExistingMember) {
  struct Case {
    int plotPortfolio, member, count, selection, number;
  };
  // The number shown is the stored index plus one, held within 1 to the member count: index 3
  // shows 4, index 7 of 3 members gives 8 and shows 3, and -4 shows 1.
  const Case cases[] = {{1, 0, 5, EqCurveSelectModel::kPortfolioCurve, 1},
                        {0, 3, 5, EqCurveSelectModel::kMemberCurve, 4},
                        {1, 7, 3, EqCurveSelectModel::kPortfolioCurve, 3},  // members removed since
                        {0, 7, 3, EqCurveSelectModel::kMemberCurve, 3},
                        {1, -4, 3, EqCurveSelectModel::kPortfolioCurve, 1}};
  for (const Case& c : cases) {
    PortChartFormat f;
    f.m_bPlotPortfolio = c.plotPortfolio;
    f.m_nMember = c.member;
    EqCurveSelectModel m;
    m.Load(f, c.count);
    EXPECT_EQ(m.m_nSelection, c.selection) << c.member;
    EXPECT_EQ(m.m_nSystemNumber, c.number) << c.member;
  }
}

TEST(EqCurveSelectModel, TypedNumberChoosesTheMember) {
  PortChartFormat f;
  f.m_nMember = 4;
  EqCurveSelectModel m;
  m.Load(f, 5);
  // Editing the number selects the member curve at once, before any text has been checked.
  m.numberEdited();
  EXPECT_EQ(m.m_nSelection, EqCurveSelectModel::kMemberCurve);
  // The upper limit in the message is the member count given to Load.
  EXPECT_EQ(m.setNumberText("6").value_or(""), "Enter an integer between 1 and 5.");
  EXPECT_EQ(m.setNumberText("x").value_or(""), "Enter an integer.");
  EXPECT_FALSE(m.setNumberText("3"));
  m.Store(f);
  EXPECT_EQ(f.m_bPlotPortfolio, 0);
  // The typed 3 counts from one, the stored index from zero.
  EXPECT_EQ(f.m_nMember, 2);

  // The portfolio curve keeps the stored member index.
  m.m_nSelection = EqCurveSelectModel::kPortfolioCurve;
  // Number 1 would be index 0 if it were stored, so the 2 found below shows that Store left the
  // index alone.
  m.m_nSystemNumber = 1;
  m.Store(f);
  EXPECT_EQ(f.m_bPlotPortfolio, 1);
  EXPECT_EQ(f.m_nMember, 2);
}

}  // namespace
