// What the Trades menu's commands do to a market system: trades from statistics, risks, the data
// source, import and reload.
#include <gtest/gtest.h>

#include "app/documentstate.h"
#include "app/tradecommands.h"
#include "engine/model/tradefilereader.h"
#include "model/tradefilefixture.h"

namespace {

using Code = TradeColumnCode;

// Tests drive the command functions directly on the system that state was built from. A command
// edits the trades and the data source; voiding the results is a second step, state.TradesChanged.
// So a test that checks validity flags runs the command first, then TradesChanged with the
// matching TradeEdit, and reads the flags after both.
class TradeCommandsTest : public TradeFileTest {
 protected:
  // Three profit/loss trades from a file.
  void readThree() {
    const std::string file = write("three.csv", "10\n-20\n30\n");
    // The layout is stored in the data source before the read because the same object is passed to
    // the reader on the next line. Replace mode lets a test call readThree again to get back to
    // 10, -20, 30. A failed ASSERT here leaves this helper but not the test that called it.
    system.DataSource().format = columns({Code::ProfitLoss});
    ASSERT_EQ(ReadTradesFile(system, file, system.DataSource().format, TradeReadMode::Replace | TradeReadMode::Quiet),
              1);
  }
  // Stands in for the question whether new trades replace, append or are ignored. With asked
  // given, each call adds one to it, so a test can prove that the question was or was not put. The
  // lambda keeps the bare pointer, so the counter must outlive it.
  static AskReplace answer(ReplaceChoice choice, int* asked = nullptr) {
    return [choice, asked] {
      if (asked) ++*asked;
      return choice;
    };
  }
  static std::vector<double> profits(const MarketSystem& ms) {
    std::vector<double> pl;
    for (int i = 0; i < ms.m_sequence.m_tradeCount; ++i) pl.push_back(ms.m_sequence.m_trades[i].m_profitLoss);
    return pl;
  }
  // Must stay above state: members are initialised in the order of their declaration, and state is
  // built from this object.
  QVX2ChartFormat format;
  // The document's state voids the results of each edit.
  MarketSystemState state{system, format};
  // Raises the flags so that a 0 found later can come from nothing but the voiding under test.
  // Call it after the trades are read and before the command.
  void markAllValid() {
    system.m_analysis.m_mcValid = 1;
    system.m_analysis.m_tTestDone = 1;
    system.m_analysis.m_dependencyDone = 1;
    for (OptimData& r : system.m_analysis.m_optimData) r.m_valid = 1;
  }
};

}  // namespace

TEST_F(TradeCommandsTest, CreatedTradesReplaceOrAppend) {
  MakeTradesValues v;
  v.unitsPerTrade = 3;
  // The return value tells whether the system was empty before the call: true here, false for the
  // append below, when two trades are already held.
  EXPECT_TRUE(CreateTradesFromValues(system, v, {5, -2}));  // held nothing before
  EXPECT_EQ(profits(system), (std::vector<double>{5, -2}));
  const Trade& t = system.m_sequence.m_trades[1];
  EXPECT_EQ(t.m_size, 3);
  EXPECT_EQ(t.m_hasProfitLoss, 1);
  EXPECT_EQ(t.m_hasRisk, 0);
  EXPECT_EQ(system.m_sequence.m_hasDates, 0);
  // Creating trades also extends the layout by the codes the new trades carry, profit/loss and
  // then size, so the column count goes from 0 to 2.
  EXPECT_EQ(system.DataSource().format.m_columnCount, 2);
  EXPECT_EQ(system.DataSource().format.m_columns[0], static_cast<int>(Code::ProfitLoss));
  EXPECT_EQ(system.DataSource().format.m_columns[1], static_cast<int>(Code::Size));
  EXPECT_EQ(system.DataSource().dirty, 1);

  // An applyIndex of 1 appends: 5, -2 and the new 7 make three trades, and the order length has to
  // grow with them. Back at 0, further down, the single new trade takes the place of all three.
  v.applyIndex = 1;
  markAllValid();
  EXPECT_FALSE(CreateTradesFromValues(system, v, {7}));
  state.TradesChanged(TradeEdit::Generated);
  EXPECT_EQ(profits(system), (std::vector<double>{5, -2, 7}));
  EXPECT_EQ(system.m_sequence.m_orderLength, 3);
  EXPECT_EQ(system.DataSource().format.m_columnCount, 2);  // no second copy of the codes
  EXPECT_EQ(system.m_analysis.m_mcValid, 0);
  EXPECT_EQ(system.m_analysis.m_optimData[30].m_valid, 0);

  v.applyIndex = 0;
  CreateTradesFromValues(system, v, {1});
  EXPECT_EQ(profits(system), (std::vector<double>{1}));
}

// AddColumnCode leaves a layout alone in two cases: when it already has kMaxColumns columns, and
// when the code is already in it. Adding Risk and then Size to ExitDate, Risk therefore gives 3
// columns, not 4.
TEST_F(TradeCommandsTest, AFullLayoutTakesNoFurtherCode) {
  TradeFileFormat full;
  full.m_columnCount = TradeFileFormat::kMaxColumns;
  AddColumnCode(full, Code::Risk);
  EXPECT_EQ(full.m_columnCount, TradeFileFormat::kMaxColumns);
  TradeFileFormat some = columns({Code::ExitDate, Code::Risk});
  AddColumnCode(some, Code::Risk);
  AddColumnCode(some, Code::Size);
  EXPECT_EQ(some.m_columnCount, 3);
}

TEST_F(TradeCommandsTest, ARiskChangeVoidsOnlyWhatReadsRisks) {
  // The same edit is made under a sizing method that ignores risks and one that uses them. The
  // optimisation results fall the same way in both passes; the Monte Carlo, t-test and dependency
  // flags follow the method in use.
  for (int method : {int(kSizingFixedUnits), int(kSizingFixedRisk)}) {
    readThree();
    system.m_analysis.m_sizingMethod = method;
    markAllValid();
    system.DataSource().dirty = 0;
    RecordRiskChange(system);
    state.TradesChanged(TradeEdit::RisksChanged);
    const Analysis& a = system.m_analysis;
    EXPECT_EQ(system.DataSource().dirty, 1);
    // readThree leaves a layout of one column, so the risk code added by RecordRiskChange lands at
    // index 1.
    EXPECT_EQ(system.DataSource().format.m_columns[1], static_cast<int>(Code::Risk));
    // The array holds two runs of kSizingMethodCount results, one after the other, so method m is
    // found at m and again at kSizingMethodCount + m. In both runs the fixed risk and profit risk
    // entries are voided and the others stay valid.
    for (int m = 0; m < kSizingMethodCount; ++m) {
      const int expected = m == kSizingFixedRisk || m == kSizingProfitRisk ? 0 : 1;
      EXPECT_EQ(a.m_optimData[m].m_valid, expected) << m;
      EXPECT_EQ(a.m_optimData[kSizingMethodCount + m].m_valid, expected) << m;
    }
    // With fixed risk selected, these results were computed from the risks and must go (0). With
    // fixed units they do not depend on them and stay (1).
    const int others = method == kSizingFixedRisk ? 0 : 1;
    EXPECT_EQ(a.m_mcValid, others);
    EXPECT_EQ(a.m_tTestDone, others);
    EXPECT_EQ(a.m_dependencyDone, others);
  }
}

TEST_F(TradeCommandsTest, DataSourceReadsReplacesAppendsOrIgnores) {
  readThree();
  const std::string other = write("other.csv", "1\n2\n");
  SetupTradesValues values;
  values.dataSource = 1;
  values.path = other;
  values.format = columns({Code::ProfitLoss});
  values.fileHasData = 1;
  values.parseLcid = 0x0409;

  struct Case {
    ReplaceChoice choice;
    std::vector<double> after;
    TradeCommandResult result;
  } cases[] = {
      {ReplaceChoice::Ignore, {10, -20, 30}, TradeCommandResult::Changed},
      {ReplaceChoice::Append, {10, -20, 30, 1, 2}, TradeCommandResult::NewTrades},
      {ReplaceChoice::Replace, {1, 2}, TradeCommandResult::NewTrades},
  };
  for (const Case& c : cases) {
    // Each case needs the three original trades again, since the pass before may have appended to
    // or replaced them.
    readThree();
    int asked = 0;
    // Ignore gives Changed and not NewTrades: the link to the file is new, but the trades are the
    // old ones.
    EXPECT_EQ(ApplyDataSource(system, values, answer(c.choice, &asked)), c.result);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(profits(system), c.after);
    EXPECT_EQ(system.DataSource().path, other);  // Ignore still links the file
    EXPECT_EQ(system.DataSource().tradesInFile, 1);
  }

  // A file without data: the trades go into it at the next save, nothing is read.
  readThree();
  system.DataSource().dirty = 0;
  values.fileHasData = 0;
  int asked = 0;
  EXPECT_EQ(ApplyDataSource(system, values, answer(ReplaceChoice::Replace, &asked)), TradeCommandResult::Changed);
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(system.DataSource().dirty, 1);
}

// The trade file chosen again, its trades taking the document's place: a deletion the document
// saved in a copy beside it is not among them, and the user is told where it is.
TEST_F(TradeCommandsTest, ReplacingTheTradesFromAFileNamesTheEditsSavedBesideIt) {
  readThree();
  const std::string file = write("trades.csv", "1\n2\n3\n");
  // The copy shares the stem of the trade file and stands in the same folder. It lacks the record
  // 2 of the file's 1, 2, 3, which is the one deletion the message counts.
  const std::string copy = write("trades_121720261000_451.csv", "1\n3\n");
  SetupTradesValues values;
  values.dataSource = 1;
  values.path = file;
  values.format = columns({Code::ProfitLoss});
  values.fileHasData = 1;
  values.parseLcid = 0x0409;
  ui.expectMessageStartingWith("The trades are read from " + file + ", which does not hold the changes saved in " +
                               copy + " (1 record of the file deleted there)");
  EXPECT_EQ(ApplyDataSource(system, values, answer(ReplaceChoice::Replace)), TradeCommandResult::NewTrades);
  // The message does not stop the command: the trades come from the chosen file, so the record
  // deleted in the copy is back.
  EXPECT_EQ(profits(system), (std::vector<double>{1, 2, 3}));
}

// File > Open of a trade file with a heading line makes QVX's own copy of its trades, written
// without the heading. Data Source > Replace, nothing edited, reading the copy or the file itself
// in its own layout: neither holds an edit the other lacks, and nothing is said.
TEST_F(TradeCommandsTest, AFileWithAHeadingAndQvxsOwnCopyOfItHoldNoEditsOfEachOther) {
  const std::string file = write("trades.csv", "P/L\n1\n2\n3\n");
  const std::string copy = write("trades_121720261000_451.csv", "1\r\n2\r\n3\r\n");
  // Both fields are needed to pass over the "P/L" line: m_skipLines turns skipping on and
  // m_linesToSkip gives the number of lines.
  TradeFileFormat headed = columns({Code::ProfitLoss});
  headed.m_skipLines = 1;
  headed.m_linesToSkip = 1;
  const struct {
    const char* what;
    std::string path;
    TradeFileFormat layout;
  } cases[] = {
      {"the copy the document reads, chosen again", copy, columns({Code::ProfitLoss})},
      {"the file itself, in its layout", file, headed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Puts the document in the state it has after such an Open: linked to the copy, with the plain
    // layout, and holding the copy's unedited trades. It is set up again for each case because
    // ApplyDataSource changes the link.
    system.DataSource().tradesInFile = 1;
    system.DataSource().path = copy;
    system.DataSource().format = columns({Code::ProfitLoss});
    ASSERT_EQ(ReadTradesFile(system, copy, system.DataSource().format, TradeReadMode::Replace | TradeReadMode::Quiet),
              1);
    SetupTradesValues values;
    values.dataSource = 1;
    values.path = c.path;
    values.format = c.layout;
    values.fileHasData = 1;
    values.parseLcid = 0x0409;
    EXPECT_EQ(ApplyDataSource(system, values, answer(ReplaceChoice::Replace)), TradeCommandResult::NewTrades);
    EXPECT_EQ(profits(system), (std::vector<double>{1, 2, 3}));
  }
}

// A failed read has to leave path, layout and locale together as they were. The values offered
// differ from the document's in all three (another path, two columns for one, 0x0407 for 0x0409),
// so any one carried over would show.
TEST_F(TradeCommandsTest, ADataSourceThatCannotBeReadLeavesTheOldLink) {
  readThree();
  system.DataSource().tradesInFile = 1;
  system.DataSource().path = path("three.csv");
  system.m_info.parseLcid = 0x0409;
  SetupTradesValues values;
  values.dataSource = 1;
  values.path = path("missing.csv");
  values.format = columns({Code::ProfitLoss, Code::Size});
  values.fileHasData = 1;
  values.parseLcid = 0x0407;
  ui.expectMessage("Can't read trades from " + values.path + ". Please try another trades file.");
  EXPECT_EQ(ApplyDataSource(system, values, answer(ReplaceChoice::Replace)), TradeCommandResult::Changed);
  EXPECT_EQ(system.DataSource().path, path("three.csv"));
  EXPECT_EQ(system.DataSource().format.m_columnCount, 1);
  EXPECT_EQ(system.m_info.parseLcid, 0x0409u);
  EXPECT_EQ(profits(system), (std::vector<double>{10, -20, 30}));
}

TEST_F(TradeCommandsTest, ImportAndReload) {
  const std::string file = write("more.csv", "4;5\n");
  TradeFileFormat layout = columns({Code::ProfitLoss, Code::Size});
  // The separators are separate switches, so comma is turned off as well as semicolon on. "4;5"
  // then reads as profit 4 and size 5.
  layout.m_commaSeparated = 0;
  layout.m_semicolonSeparated = 1;

  // Nothing held: no question, the trades replace; the document's own layout stays.
  EXPECT_EQ(ImportTrades(system, file, layout, 0x0409, false, answer(ReplaceChoice::Ignore)),
            TradeCommandResult::NewTrades);
  EXPECT_EQ(profits(system), (std::vector<double>{4}));
  EXPECT_EQ(system.m_sequence.m_trades[0].m_size, 5);
  EXPECT_EQ(system.DataSource().format.m_columnCount, 0);
  EXPECT_EQ(system.DataSource().dirty, 1);
  // With trades held the answer counts, and Ignore ends the import with Nothing. The first call
  // was given the same answer and still read the file.
  EXPECT_EQ(ImportTrades(system, file, layout, 0x0409, true, answer(ReplaceChoice::Ignore)),
            TradeCommandResult::Nothing);
  ui.expectMessage("Can't import trades from " + path("none.csv") + ". Please try another file.");
  EXPECT_EQ(ImportTrades(system, path("none.csv"), layout, 0x0409, true, answer(ReplaceChoice::Append)),
            TradeCommandResult::Nothing);

  // Reload: only a linked, idle system; success leaves the trades equal to the file.
  readThree();
  // Set to 1 so that the 0 after the successful reload shows that the reload clears it.
  system.DataSource().dirty = 1;
  EXPECT_EQ(ReloadTrades(system), TradeCommandResult::Nothing);  // not linked
  system.DataSource().tradesInFile = 1;
  system.DataSource().path = file;
  system.DataSource().format = layout;
  system.Control().busy = 1;
  EXPECT_EQ(ReloadTrades(system), TradeCommandResult::Nothing);  // the automatic reload waits
  EXPECT_EQ(profits(system).size(), 3u);
  system.Control().busy = 0;
  EXPECT_EQ(ReloadTrades(system), TradeCommandResult::NewTrades);
  EXPECT_EQ(profits(system), (std::vector<double>{4}));
  EXPECT_EQ(system.DataSource().dirty, 0);
  system.DataSource().path = path("gone.csv");
  ui.expectMessage("Can't reload trades from trades file: " + path("gone.csv"));
  EXPECT_EQ(ReloadTrades(system), TradeCommandResult::Nothing);
}

// The locale passed to ImportTrades serves the reading at once but reaches the document just when
// the trades do. An ignored or failed import must leave the document's 0x0409, or its own file
// would later be read by the wrong rules.
TEST_F(TradeCommandsTest, AnImportReadsInTheFilesLocaleWhichTheDocumentKeepsOnlyWhenTradesCameIn) {
  // "1.234,5" is 1234.5 in German (Germany) and no number in English (United States).
  const std::string german = write("german.csv", "1.234,5\n");
  TradeFileFormat layout = columns({Code::ProfitLoss});
  layout.m_commaSeparated = 0;
  layout.m_semicolonSeparated = 1;
  struct Case {
    const char* name;
    std::string file;
    ReplaceChoice choice;
    TradeCommandResult result;
    std::uint32_t lcidAfter;
    std::vector<double> after;
  } cases[] = {
      {"read", german, ReplaceChoice::Replace, TradeCommandResult::NewTrades, 0x0407, {1234.5}},
      {"ignored", german, ReplaceChoice::Ignore, TradeCommandResult::Nothing, 0x0409, {10, -20, 30}},
      {"unreadable", path("none.csv"), ReplaceChoice::Replace, TradeCommandResult::Nothing, 0x0409, {10, -20, 30}},
  };
  // One expectation is enough for the loop, as the last case alone names a file that does not
  // exist.
  ui.expectMessage("Can't import trades from " + path("none.csv") + ". Please try another file.");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    readThree();
    // Set in each pass, because the first case leaves the document at 0x0407.
    system.m_info.parseLcid = 0x0409;
    EXPECT_EQ(ImportTrades(system, c.file, layout, 0x0407, true, answer(c.choice)), c.result);
    EXPECT_EQ(system.m_info.parseLcid, c.lcidAfter);
    EXPECT_EQ(profits(system), c.after);
  }
}

TEST_F(TradeCommandsTest, ClearAllEmptiesTheSequence) {
  readThree();
  markAllValid();
  system.m_analysis.m_startingEquity = 1234;
  // Clearing removes the trades and marks the data source dirty, but is no reset of the analysis
  // settings: the starting equity of 1234 stays while the Monte Carlo result is voided.
  ClearAllTrades(system);
  state.TradesChanged(TradeEdit::Cleared);
  EXPECT_FALSE(HoldsTrades(system));
  EXPECT_EQ(system.m_analysis.m_startingEquity, 1234);
  EXPECT_EQ(system.m_analysis.m_mcValid, 0);
  EXPECT_EQ(system.DataSource().dirty, 1);
}
