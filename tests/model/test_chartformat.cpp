/*
 * Checks how the system and portfolio chart format records are read from and written to an
 * archive, and which title they show. A set of sample items goes through the stream builders,
 * which lay out the bytes as a given file version holds them. The load helper reads those bytes
 * into a record, and the fields are compared with the same items. In the other direction a record
 * is stored at version 35000 and its bytes are compared with a built stream. Further cases cover
 * truncated streams and values out of range, and the last test covers the titles.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/model/chartformat.h"
#include "engine/model/sequence.h"
#include "support/streambuilder.h"

namespace {

using platform::ArchiveError;

// The shared items of the stored form, in stored order, with values that differ from the
// defaults so that a field read into the wrong place shows.
struct Items {
  std::int32_t labelSize = 11, titleSize = 14;
  std::string title = "My system", labelFace = "DejaVu Sans", titleFace = "Liberation Serif";
  std::int32_t grid = 0, markers = 0;
  std::uint32_t equity = 0x00FF00, sizeBars = 0x123456;
  std::int32_t movingAverage = 1;
  std::uint32_t maColour = 0x654321;
  std::int32_t equityWidth = 45, maWidth = 15, autoTitle = 0, scale = 1, plotBy = 3;
  std::int32_t splitUserSet = 1, sizePane = 2400, ideal = 0;
  std::uint32_t idealColour = 0xABCDEF;
  std::int32_t idealWidth = 60, areaFill = 0;
  // portfolio only
  std::int32_t plotPortfolio = 0, member = 2;
  std::int32_t newHighs = 1;
  std::uint32_t newHighColour = 0x0000AA;
  std::int32_t curveMode = 1;
};

// The order of the calls is the stored layout, so moving one shifts everything after it. Every
// record built here begins with these items, and for version 10000 they are the whole record.
void addThroughMovingAverageWidth(StreamBuilder& b, const Items& i) {
  b.i32(i.labelSize).i32(i.titleSize).str(i.title).str(i.labelFace).str(i.titleFace);
  b.i32(i.grid).i32(i.markers).u32(i.equity).u32(i.sizeBars).i32(i.movingAverage).u32(i.maColour);
  b.i32(i.equityWidth).i32(i.maWidth);
}
void addSplitThroughAreaFill(StreamBuilder& b, const Items& i) {
  b.i32(i.splitUserSet).i32(i.sizePane).i32(i.ideal).u32(i.idealColour).i32(i.idealWidth).i32(i.areaFill);
}

// The market-system record as a file of version v holds it.
StreamBuilder systemRecord(int v, const Items& i = {}) {
  StreamBuilder b;
  addThroughMovingAverageWidth(b, i);
  // Among versions below 30000 just 20000 goes on past the moving average width. A stream for
  // 10000 ends here.
  if (v < 30000 && v != 20000) return b;
  b.i32(i.autoTitle).i32(i.scale);
  // Version 20000 goes straight from the scale to the split flag. Writing the plot-by item for it
  // would push each later item four bytes along.
  if (v >= 30000) b.i32(i.plotBy);
  addSplitThroughAreaFill(b, i);
  if (v < 30000) return b;
  b.i32(i.newHighs).u32(i.newHighColour);
  if (v > 32000) b.i32(i.curveMode);
  return b;
}

// Has no branch for versions below 30000, so callers must pass 30000 or later. The two portfolio
// items stand between the area fill and the new highs, not at the end.
StreamBuilder portfolioRecord(int v, const Items& i = {}) {
  StreamBuilder b;
  addThroughMovingAverageWidth(b, i);
  b.i32(i.autoTitle).i32(i.scale).i32(i.plotBy);
  addSplitThroughAreaFill(b, i);
  b.i32(i.plotPortfolio).i32(i.member).i32(i.newHighs).u32(i.newHighColour);
  if (v > 32000) b.i32(i.curveMode);
  return b;
}

// Pass false for withTitleAndIdeal when the stream ends at the moving average width. The remaining
// fields then hold values the loader chose, which the calling test checks itself.
void expectSharedItems(const ChartFormatFields& f, const Items& i, bool withTitleAndIdeal) {
  EXPECT_EQ(f.m_nLabelPointSize, i.labelSize);
  EXPECT_EQ(f.m_nTitlePointSize, i.titleSize);
  EXPECT_EQ(f.m_strTitle, i.title);
  EXPECT_EQ(f.m_strLabelFace, i.labelFace);
  EXPECT_EQ(f.m_strTitleFace, i.titleFace);
  EXPECT_EQ(f.m_bGrid, i.grid);
  EXPECT_EQ(f.m_bMarkers, i.markers);
  EXPECT_EQ(f.m_crEquity, i.equity);
  EXPECT_EQ(f.m_crSizeBars, i.sizeBars);
  EXPECT_EQ(f.m_bMovingAverage, i.movingAverage);
  EXPECT_EQ(f.m_crMovingAverage, i.maColour);
  EXPECT_EQ(f.m_nEquityWidth, i.equityWidth);
  EXPECT_EQ(f.m_nMovingAverageWidth, i.maWidth);
  if (!withTitleAndIdeal) return;
  EXPECT_EQ(f.m_bAutoTitle, i.autoTitle);
  EXPECT_EQ(f.m_nScale, i.scale);
  EXPECT_EQ(f.m_bSplitUserSet, i.splitUserSet);
  EXPECT_EQ(f.m_nSizePaneHeight, i.sizePane);
  EXPECT_EQ(f.m_bIdealCurve, i.ideal);
  EXPECT_EQ(f.m_crIdeal, i.idealColour);
  EXPECT_EQ(f.m_nIdealWidth, i.idealWidth);
  EXPECT_EQ(f.m_bAreaFill, i.areaFill);
}

// Reads one record and also checks that the stream is used up. A loader that skips an item could
// still fill the earlier fields correctly, but it would leave bytes behind. The archive must also
// report the same version after the read as before it.
template <class Record>
void load(Record& r, const StreamBuilder& b, int v) {
  auto ar = b.loader(v);
  r.Serialize(ar);
  EXPECT_EQ(ar.remaining(), 0u);
  EXPECT_EQ(ar.version(), v);
}

// Takes the record by non-const reference because the same Serialize member both loads and stores.
// The archive is opened at 35000, so the result can be compared with streams built for that
// version.
template <class Record>
std::vector<std::uint8_t> store(Record& r) {
  auto ar = platform::Archive::forStoring(35000);
  r.Serialize(ar);
  return ar.bytes();
}

// Sets the order length and nothing else, which is enough to tell an empty sequence from one with
// trades in the title tests.
Sequence sequenceWithPositions(int n) {
  Sequence s;
  s.m_orderLength = n;
  return s;
}

}  // namespace

TEST(ChartFormatSavedForm, NewRecordsStoreTheDefaultsInStoredOrder) {
  QVX2ChartFormat system;
  const auto bytes = store(system);
  // The count is 8 for the two point sizes, 4 for the empty title, 14 for each "Arial" (4 of
  // marker and length, 10 of text), then 20 items of 4 bytes: 8 + 4 + 28 + 80 = 120. It is
  // asserted first because the slice below needs at least 12 bytes.
  ASSERT_EQ(bytes.size(), 120u);
  // The empty title in the Unicode text form: marker, then length 0.
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 8, bytes.begin() + 12),
            (std::vector<std::uint8_t>{0xFF, 0xFE, 0xFF, 0x00}));
  StreamBuilder expected;
  expected.i32(9).i32(9).str("").str("Arial").str("Arial").i32(1).i32(1).u32(0x800000).u32(0x808080);
  expected.i32(0).u32(0x00FF00).i32(30).i32(30).i32(1).i32(0).i32(0).i32(0).i32(0).i32(1).u32(0x0000FF);
  expected.i32(30).i32(1);
  // Both records agree up to the area fill, so the common 108 bytes are built once and copied. The
  // system tail adds 3 items (120 bytes), the portfolio tail 5 (128 bytes).
  StreamBuilder systemTail = expected, portfolioTail = expected;
  systemTail.i32(0).u32(0x808080).i32(0);
  EXPECT_EQ(bytes, systemTail.bytes());

  PortChartFormat portfolio;
  const auto portfolioBytes = store(portfolio);
  ASSERT_EQ(portfolioBytes.size(), 128u);
  portfolioTail.i32(1).i32(0).i32(0).u32(0x808080).i32(0);
  EXPECT_EQ(portfolioBytes, portfolioTail.bytes());
}

TEST(ChartFormatSavedForm, CurrentFormsReadEveryItemAndRoundTrip) {
  const Items items;
  // The pairs 30300/30301, 31100/31101 and 32000/32001 sit on either side of possible version
  // limits. In the built stream just the last pair differs, by the curve mode.
  for (int v : {30000, 30300, 30301, 31100, 31101, 32000, 32001, 35000}) {
    SCOPED_TRACE(v);
    QVX2ChartFormat f;
    load(f, systemRecord(v, items), v);
    expectSharedItems(f, items, true);
    EXPECT_EQ(f.m_nPlotBy, items.plotBy);
    EXPECT_EQ(f.m_bNewHighs, items.newHighs);
    EXPECT_EQ(f.m_crNewHigh, items.newHighColour);
    // Up to version 32000 there is no curve mode: the record keeps current-sequence mode.
    EXPECT_EQ(f.m_nCurveMode, v > 32000 ? items.curveMode : kCurveCurrentSequence);

    // A record read from an older version is written in the newest form and read again. Values the
    // loader filled in, such as the curve mode for 30000, must survive that as well as the stored
    // ones.
    QVX2ChartFormat again;
    auto ar = platform::Archive::forLoading(store(f), 35000);
    again.Serialize(ar);
    EXPECT_EQ(again, f);
  }
  // Stores always write the newest form.
  QVX2ChartFormat f;
  load(f, systemRecord(35000, items), 35000);
  EXPECT_EQ(store(f), systemRecord(35000, items).bytes());
}

TEST(ChartFormatSavedForm, Version20000HasNoPlotByNewHighsOrCurveMode) {
  Items items;  // equity colour 0x00FF00
  QVX2ChartFormat f;
  // These are set before loading so that the checks can tell a field the loader resets from one it
  // leaves alone.
  f.m_nPlotBy = kPlotByMonth;
  f.m_bNewHighs = 1;
  f.m_nCurveMode = kCurveMonteCarloBands;
  load(f, systemRecord(20000, items), 20000);
  expectSharedItems(f, items, true);
  EXPECT_EQ(f.m_nPlotBy, kPlotByTrade);
  EXPECT_EQ(f.m_bNewHighs, 0);
  EXPECT_EQ(f.m_crNewHigh, 0xFF00FFu);  // each colour byte inverted
  EXPECT_EQ(f.m_nCurveMode, kCurveMonteCarloBands);  // not stored: kept
}

TEST(ChartFormatSavedForm, OldestFormSwitchesTheNewerCurvesOff) {
  Items items;
  items.equity = 0x800000;
  QVX2ChartFormat f;
  load(f, systemRecord(10000, items), 10000);
  expectSharedItems(f, items, false);
  EXPECT_EQ(f.m_bAutoTitle, 0);  // the stored title is shown as it is
  EXPECT_EQ(f.m_bIdealCurve, 0);
  EXPECT_EQ(f.m_bAreaFill, 0);
  // The stream has no ideal curve items, so colour and width come from the equity curve just read,
  // here 0x800000 and 45. The new-high colour is again the inverted equity colour, 0x7FFFFF.
  EXPECT_EQ(f.m_crIdeal, items.equity);
  EXPECT_EQ(f.m_nIdealWidth, items.equityWidth);
  EXPECT_EQ(f.m_crNewHigh, 0x7FFFFFu);
  Sequence withTrades = sequenceWithPositions(5);
  EXPECT_EQ(f.GetTitle(withTrades), "My system");
}

TEST(ChartFormatSavedForm, EightBitTextsAreRead) {
  StreamBuilder b;
  // The other version 10000 streams carry Unicode texts, so the loader has to tell the text form
  // from the bytes and not from the version.
  b.i32(8).i32(12).str8("Old title").str8("Arial").str8("Courier").i32(1).i32(1).u32(1).u32(2).i32(0).u32(3);
  b.i32(30).i32(30);
  QVX2ChartFormat f;
  load(f, b, 10000);
  EXPECT_EQ(f.m_strTitle, "Old title");
  EXPECT_EQ(f.m_strTitleFace, "Courier");
}

TEST(ChartFormatSavedForm, ShortRecordsFailAndLeaveTheRecordUnchanged) {
  const struct {
    int version;
    StreamBuilder stream;
  } cases[] = {{35000, systemRecord(35000)}, {32000, systemRecord(32000)}, {20000, systemRecord(20000)},
               {10000, systemRecord(10000)}};
  for (const auto& c : cases) {
    const auto& full = c.stream.bytes();
    // Each proper prefix is tried, from no bytes to one byte short, so the data runs out inside
    // every item in turn.
    for (std::size_t cut = 0; cut < full.size(); ++cut) {
      SCOPED_TRACE(testing::Message() << c.version << " cut at " << cut);
      auto ar = platform::Archive::forLoading(std::vector<std::uint8_t>(full.begin(), full.begin() + cut), c.version);
      QVX2ChartFormat f;
      EXPECT_THROW(f.Serialize(ar), ArchiveError);
      // The loader may not leave a half-read record: items read before the failure must not show
      // in the fields.
      EXPECT_EQ(f, QVX2ChartFormat());
      EXPECT_EQ(ar.version(), c.version);
    }
  }
  const auto full = portfolioRecord(35000).bytes();
  auto ar = platform::Archive::forLoading(std::vector<std::uint8_t>(full.begin(), full.end() - 1), 35000);
  PortChartFormat p;
  EXPECT_THROW(p.Serialize(ar), ArchiveError);
  EXPECT_EQ(p, PortChartFormat());
}

TEST(ChartFormatSavedForm, PortfolioRecordKeepsTheMemberChoice) {
  const Items items;  // whole portfolio off, third member
  for (int v : {30000, 32000, 32001, 35000}) {
    SCOPED_TRACE(v);
    PortChartFormat f;
    load(f, portfolioRecord(v, items), v);
    expectSharedItems(f, items, true);
    EXPECT_EQ(f.m_nPlotBy, items.plotBy);
    EXPECT_EQ(f.m_bPlotPortfolio, 0);
    EXPECT_EQ(f.m_nMember, 2);
    EXPECT_EQ(f.m_bNewHighs, items.newHighs);
    EXPECT_EQ(f.m_crNewHigh, items.newHighColour);
    EXPECT_EQ(f.m_nCurveMode, v > 32000 ? items.curveMode : kCurveCurrentSequence);
    // A stream for 30000 or 32000 has no curve mode, so storing the record gives four bytes more
    // than were read. The byte comparison is therefore made for 35000.
    if (v == 35000) {
      EXPECT_EQ(store(f), portfolioRecord(35000, items).bytes());
    }
  }
}

TEST(ChartFormatSavedForm, ValuesOutOfRangeAreClampedOnLoad) {
  // A damaged or foreign file: a point size of 0 would make the label count infinite, unknown
  // modes would leave the x axis unscaled, negative widths and heights are no sizes.
  Items bad;
  bad.labelSize = 0;
  bad.titleSize = -3;
  bad.scale = 7;
  bad.plotBy = 9;
  bad.curveMode = -1;
  bad.equityWidth = -30;
  bad.maWidth = -1;
  bad.idealWidth = -5;
  bad.sizePane = -2400;
  QVX2ChartFormat f;
  load(f, systemRecord(35000, bad), 35000);
  // Point sizes and modes out of range fall back to their defaults, not to the nearest allowed
  // value: -3 becomes 9 and scale 7 becomes linear.
  EXPECT_EQ(f.m_nLabelPointSize, 9);
  EXPECT_EQ(f.m_nTitlePointSize, 9);
  EXPECT_EQ(f.m_nScale, kScaleLinear);
  EXPECT_EQ(f.m_nPlotBy, kPlotByTrade);
  EXPECT_EQ(f.m_nCurveMode, kCurveCurrentSequence);
  // Negative widths and heights become 0 instead, not the default width of 30.
  EXPECT_EQ(f.m_nEquityWidth, 0);
  EXPECT_EQ(f.m_nMovingAverageWidth, 0);
  EXPECT_EQ(f.m_nIdealWidth, 0);
  EXPECT_EQ(f.m_nSizePaneHeight, 0);
  EXPECT_EQ(f.m_crEquity, bad.equity);  // colours need no check

  PortChartFormat p;
  bad.member = -4;  // kept: the chart checks the member index where it uses it
  load(p, portfolioRecord(35000, bad), 35000);
  EXPECT_EQ(p.m_nLabelPointSize, 9);
  EXPECT_EQ(p.m_nPlotBy, kPlotByTrade);
  EXPECT_EQ(p.m_nMember, -4);
}

TEST(ChartFormat, AutomaticTitleFollowsTheTradesInTheOrder) {
  const Sequence empty = sequenceWithPositions(0), one = sequenceWithPositions(1);
  QVX2ChartFormat system;
  EXPECT_EQ(system.GetTitle(empty), "TO START: Enter, create, or import trades or open qvx file");
  EXPECT_EQ(system.GetTitle(one), "Equity Curve (Edit this title with View->Format Chart)");
  // GetTitle writes the automatic text into the record, so this check depends on the call with one
  // trade coming last.
  EXPECT_EQ(system.m_strTitle, "Equity Curve (Edit this title with View->Format Chart)");  // what is saved

  PortChartFormat portfolio;
  EXPECT_EQ(portfolio.GetTitle(empty), "TO START: Define portfolio in Setup or open qvxport file");
  EXPECT_EQ(portfolio.GetTitle(one), "Equity Curve (Edit this title with View->Format Chart)");

  // With the flag off GetTitle must return the stored text whatever the sequence holds, and must
  // not replace it.
  system.m_bAutoTitle = 0;
  system.m_strTitle.clear();
  EXPECT_EQ(system.GetTitle(one), "");  // the user's title, also when empty
  system.m_strTitle = "Breakout, ES";
  EXPECT_EQ(system.GetTitle(empty), "Breakout, ES");
}
