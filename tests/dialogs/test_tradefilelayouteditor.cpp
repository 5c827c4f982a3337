// The rules of the trade-file format dialog, without a display.
#include <gtest/gtest.h>

#include "dialogs/tradefilelayouteditor.h"

namespace {

// Cast once here because m_columns holds plain ints, not TradeColumnCode values.
constexpr int kSkip = static_cast<int>(TradeColumnCode::Skip);

// Puts the codes in m_columns from index 0 and sets the count to match, so layout({6, 7}) gives
// two columns. Everything else keeps the TradeFileFormat defaults. There is no bounds check: the
// list must not be longer than m_columns.
TradeFileFormat layout(std::initializer_list<int> codes) {
  TradeFileFormat f;
  int i = 0;
  for (int c : codes) f.m_columns[i++] = c;
  f.m_columnCount = i;
  return f;
}

}  // namespace

TEST(TradeFileLayoutEditor, StartsFromTheExtensionOrTheGivenLayout) {
  // In these rows only the csv extension, in either case, starts with a comma; another extension,
  // none at all or an empty path starts with a tab. The title keeps the file name's own case and
  // loses its colon when there is no path.
  struct Case {
    const char* path;
    bool tab, comma;
    const char* title;
  } cases[] = {
      {"/data/ES.csv", false, true, "Trades File Format: ES.csv"},
      {"/data/ES.CSV", false, true, "Trades File Format: ES.CSV"},
      {"/data/dax.txt", true, false, "Trades File Format: dax.txt"},
      {"/data/list", true, false, "Trades File Format: list"},
      {"", true, false, "Trades File Format"},
  };
  const TradeFileFormat given = layout({6, 7});
  for (const Case& c : cases) {
    // With false as the third argument the given layout is ignored: `given` has two columns, yet
    // the working copy starts with none.
    TradeFileLayoutEditor e(c.path, given, false, 0x0407);
    SCOPED_TRACE(c.path);
    EXPECT_EQ(e.working().m_tabSeparated == 1, c.tab);
    EXPECT_EQ(e.working().m_commaSeparated == 1, c.comma);
    EXPECT_EQ(e.working().m_semicolonSeparated + e.working().m_spaceSeparated, 0);
    EXPECT_EQ(e.working().m_columnCount, 0);
    EXPECT_EQ(e.title(), c.title);
    EXPECT_EQ(e.presetIndex(), TradeFileLayoutEditor::kGeneralText);
    EXPECT_EQ(e.parseLcid(), 0x0407u);
  }

  // With true the layout wins over the extension: the path ends in .csv, but the separator stays
  // the semicolon set here.
  TradeFileFormat start = layout({10, 6});
  start.m_semicolonSeparated = 1;
  start.m_commaSeparated = 0;
  start.m_skipLines = 1;
  start.m_linesToSkip = 3;
  start.m_columns[5] = 2;  // past the count: not copied
  TradeFileLayoutEditor e("/data/ES.csv", start, true, 0x0409);
  EXPECT_EQ(e.separators(), ";");
  EXPECT_EQ(e.working().m_linesToSkip, 3);
  EXPECT_EQ(e.working().m_columns[1], 6);
  EXPECT_EQ(e.working().m_columns[5], kSkip);
  EXPECT_EQ(e.saved(), e.working());
}

TEST(TradeFileLayoutEditor, SeparatorSetKeepsItsOrder) {
  TradeFileLayoutEditor e("a.txt", {}, false, 0x0409);
  // Switched on as semicolon, space, comma on top of the tab that .txt starts with; the string
  // still comes out as tab, comma, space, semicolon.
  e.setSeparator(TradeFileLayoutEditor::kSemicolon, true);
  e.setSeparator(TradeFileLayoutEditor::kSpace, true);
  e.setSeparator(TradeFileLayoutEditor::kComma, true);
  EXPECT_EQ(e.separators(), "\t, ;");
  e.setSeparator(TradeFileLayoutEditor::kTab, false);
  EXPECT_EQ(e.separators(), ", ;");
}

TEST(TradeFileLayoutEditor, PresetsAndTheRoundTripThroughGeneralText) {
  TradeFileFormat mine = layout({10, kSkip, 6});
  mine.m_tabSeparated = 1;
  mine.m_commaSeparated = 0;
  mine.m_skipLines = 1;
  mine.m_linesToSkip = 2;
  TradeFileLayoutEditor e("a.txt", mine, true, 0x0407);
  e.setPercent(true);
  // A copy, not a reference, since the presets below change the working layout. It is taken after
  // setPercent so that the percent flag is part of what must come back.
  const TradeFileFormat before = e.working();

  e.applyPreset(TradeFileLayoutEditor::kClearFormat);
  EXPECT_EQ(e.working().m_columnCount, 0);
  EXPECT_EQ(e.working().m_skipLines + e.working().m_linesToSkip + e.working().m_valuesInPercent, 0);
  EXPECT_EQ(e.separators(), "\t");  // unchanged
  e.applyPreset(TradeFileLayoutEditor::kTradeStation);
  EXPECT_EQ(e.working().m_columnCount, 26);
  EXPECT_EQ(e.working().m_linesToSkip, 4);
  EXPECT_EQ(e.working().m_mergeLines, 1);
  // Column numbers here count from 1, hence the column - 1 below: LongShort in column 2 is read
  // from m_columns[1].
  const std::pair<int, TradeColumnCode> tradeStation[] = {
      {2, TradeColumnCode::LongShort}, {3, TradeColumnCode::EntryDate},   {5, TradeColumnCode::EntryPrice},
      {7, TradeColumnCode::Size},      {8, TradeColumnCode::ProfitLoss},  {17, TradeColumnCode::ExitDate},
      {19, TradeColumnCode::ExitPrice}};
  int labelled = 0;
  // Counting the labels shows that the other 19 of the 26 columns are skipped, which checking the
  // seven pairs alone would not.
  for (int c = 0; c < 26; ++c) labelled += e.working().m_columns[c] != kSkip;
  EXPECT_EQ(labelled, 7);
  for (auto [column, code] : tradeStation) EXPECT_EQ(e.working().m_columns[column - 1], static_cast<int>(code));

  // Back to the user's own layout: labels, separators, skip settings and the percent flag.
  e.applyPreset(TradeFileLayoutEditor::kGeneralText);
  EXPECT_EQ(e.working(), before);
  EXPECT_EQ(e.parseLcid(), 0x0407u);

  // This preset brings its own separator and parse locale: the editor was opened with tab and
  // 0x0407.
  e.applyPreset(TradeFileLayoutEditor::kKestrow3);
  EXPECT_EQ(e.separators(), ",");
  EXPECT_EQ(e.parseLcid(), 0x0409u);
  EXPECT_EQ(e.working().m_columnCount, 12);
  // Code 9 is left out, so from index 9 on the code is one more than the index.
  const int kestrow[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(e.working().m_columns[i], kestrow[i]);
  EXPECT_EQ(e.working().m_columns[12], kSkip);
}

TEST(TradeFileLayoutEditor, PickerOffersFreeLabelsAndOkFollowsTheLabels) {
  TradeFileLayoutEditor e("a.csv", layout({0, kSkip, kSkip}), true, 0x0409);
  std::vector<int> offered = e.pickerCodes();
  EXPECT_EQ(offered.front(), 1);  // Entry Date is taken by column 1
  // Skip stays on offer although two columns already have it; only real labels are used up.
  EXPECT_NE(std::find(offered.begin(), offered.end(), kSkip), offered.end());
  EXPECT_EQ(offered.size(), 15u);

  // assignLabel counts columns from 1, so this labels the first of the two skipped columns.
  e.assignLabel(2, static_cast<int>(TradeColumnCode::ProfitLoss));
  offered = e.pickerCodes();
  EXPECT_EQ(std::count(offered.begin(), offered.end(), 6), 0);
  // Relabelling column 2 frees Profit/Loss again.
  e.assignLabel(2, static_cast<int>(TradeColumnCode::Risk));
  offered = e.pickerCodes();
  EXPECT_EQ(std::count(offered.begin(), offered.end(), 6), 1);
  EXPECT_EQ(std::count(offered.begin(), offered.end(), 7), 0);

  EXPECT_TRUE(e.okEnabled());
  // OK needs at least one label in any column: Risk in column 2 still counts here, and OK goes off
  // only once that is skipped too.
  e.assignLabel(1, kSkip);
  EXPECT_TRUE(e.okEnabled());
  e.assignLabel(2, kSkip);
  EXPECT_FALSE(e.okEnabled());
  e.assignLabel(3, static_cast<int>(TradeColumnCode::Size));
  EXPECT_TRUE(e.okEnabled());

  EXPECT_EQ(TradeColumnPickerText(kSkip), "No Label/Skip");
  EXPECT_EQ(TradeColumnHeading(kSkip), " ");
  EXPECT_EQ(TradeColumnHeading(12), "Currency Conv");
}

TEST(TradeFileLayoutEditor, OkDropsTrailingSkipColumns) {
  // The last label is at index 3, so the five skips after it go and 9 columns become 4. The skip
  // at index 1 stays, as dropping it would shift the later labels onto the wrong columns.
  TradeFileLayoutEditor e("a.csv", layout({0, kSkip, 6, 7, kSkip, kSkip, kSkip, kSkip, kSkip}), true, 0x0409);
  const TradeFileFormat& result = e.accept();
  EXPECT_EQ(result.m_columnCount, 4);
  EXPECT_EQ(result.m_columns[1], kSkip);
  // Compares addresses: accept returns the saved layout itself, not a copy.
  EXPECT_EQ(&result, &e.saved());

  TradeFileLayoutEditor onlyPercent("a.csv", layout({6}), true, 0x0409);
  onlyPercent.setPercent(true);
  EXPECT_EQ(onlyPercent.accept().m_valuesInPercent, 1);

  // With no label at all every column is trailing, so the count falls to 0.
  TradeFileLayoutEditor none("a.csv", layout({kSkip, kSkip}), true, 0x0409);
  EXPECT_EQ(none.accept().m_columnCount, 0);
}
