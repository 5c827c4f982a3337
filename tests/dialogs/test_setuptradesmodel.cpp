// The rules of the data-source dialog, without a display.
#include <gtest/gtest.h>

#include "dialogs/setuptradesmodel.h"
#include "engine/model/tradefilewriter.h"
#include "model/tradefilefixture.h"

// Exercises the rules behind the data-source dialog by building a SetupTradesModel from the
// fixture's system and calling it directly, with no window. Answers for the nested file and format
// dialogs are queued on ui before the call that opens them, and ui records each format request so
// that a test can check what the model passed on. A test sets up system first, because the model
// takes its starting values from it through SetupTradesValues::From. Results are then read back
// through the model's button states, path text and values().
class SetupTradesModelTest : public TradeFileTest {};

TEST_F(SetupTradesModelTest, WithoutADataSourceOnlyTheFileSelectionIsOpen) {
  // The two language ids differ on purpose: the format request below must carry 0x0407 for parsing
  // and 0x040C for display, so a mix-up of the two shows.
  system.m_info.parseLcid = 0x0407;
  system.m_info.displayLcid = 0x040C;
  SetupTradesModel model(SetupTradesValues::From(system));
  EXPECT_EQ(model.pathText(), "Use Select New File button to select file of trade data");
  EXPECT_FALSE(model.okEnabled());
  EXPECT_FALSE(model.editFormatEnabled());
  EXPECT_EQ(model.values().parseLcid, 0x0407u);

  // A cancelled selection changes nothing.
  ui.scriptFileChoice(std::nullopt);
  EXPECT_FALSE(model.selectNewFile());
  EXPECT_FALSE(model.okEnabled());

  // A CSV file goes through the format dialog and opens both buttons.
  const std::string csv = write("trades.csv", "ES,12\n");
  ui.scriptFileChoice(csv);
  ui.scriptTradeFileFormat(columns({TradeColumnCode::Symbol, TradeColumnCode::ProfitLoss}), 0x0809);
  ASSERT_TRUE(model.selectNewFile());
  EXPECT_TRUE(model.okEnabled());
  EXPECT_TRUE(model.editFormatEnabled());
  EXPECT_EQ(model.pathText(), csv);
  const SetupTradesValues& v = model.values();
  EXPECT_EQ(v.dataSource, 1);
  EXPECT_EQ(v.fileHasData, 1);
  // A layout given while selecting a file does not count as an edit; the flag turns to 1 through
  // editFileFormat(), as a later test shows.
  EXPECT_EQ(v.formatEdited, 0);
  EXPECT_EQ(v.format.m_columnCount, 2);
  EXPECT_EQ(v.parseLcid, 0x0809u);
  ASSERT_EQ(ui.formatRequests.size(), 1u);
  // The request holds the id from before the answer: the dialog was opened with 0x0407, and 0x0809
  // replaced it in the values afterwards.
  EXPECT_EQ(ui.formatRequests[0].lcid, 0x0407u);
  EXPECT_EQ(ui.formatRequests[0].displayLcid, 0x040Cu);

  // An empty text file is accepted with the default layout, but there is nothing to lay out.
  ui.scriptFileChoice(write("empty.txt", ""));
  ASSERT_TRUE(model.selectNewFile());
  EXPECT_FALSE(model.editFormatEnabled());
  EXPECT_EQ(model.values().fileHasData, 0);
  // The 13 default columns replace the two columns of the CSV file chosen before, so no layout is
  // carried over from one file to the next.
  EXPECT_EQ(model.values().format.m_columnCount, 13);
}

TEST_F(SetupTradesModelTest, XmlAndEmptyDataSourcesCannotBeLaidOut) {
  struct Case {
    const char* name;
    const char* content;
    bool editable;
    int hasData;
  } cases[] = {
      {"list.xml", "<Symbol>CL</Symbol>", false, 1},
      {"empty.csv", "", false, 0},
      {"marked.csv", "\xEF\xBB\xBF\r\n\r\n", false, 0},
      {"blank.csv", "  \n\t\n", false, 0},
      {"trades.txt", "ES\t12\n", true, 1},
      {"gone.csv", nullptr, true, 1},  // cannot be opened: nothing is decided here
  };
  // The flag for data in the file follows its content, not its length: a byte order mark with line
  // breaks, or lines of blanks, count as empty. OK stays open in each case, because a data source
  // exists.
  for (const Case& c : cases) {
    system.DataSource().tradesInFile = 1;
    // A null content means that nothing is written, so the path names a file that does not exist.
    system.DataSource().path = c.content ? write(c.name, c.content) : path(c.name);
    SetupTradesModel model(SetupTradesValues::From(system));
    SCOPED_TRACE(c.name);
    EXPECT_EQ(model.editFormatEnabled(), c.editable);
    EXPECT_TRUE(model.okEnabled());
    EXPECT_EQ(model.values().fileHasData, c.hasData);
    EXPECT_EQ(model.pathText(), system.DataSource().path);
  }
}

TEST_F(SetupTradesModelTest, EditFileFormatStartsFromTheWorkingLayout) {
  system.DataSource().tradesInFile = 1;
  system.DataSource().path = write("trades.csv", "ES,12\n");
  system.DataSource().format = columns({TradeColumnCode::Symbol});
  system.m_info.displayLcid = 0x0407;
  SetupTradesModel model(SetupTradesValues::From(system));

  ui.scriptTradeFileFormat(std::nullopt);
  EXPECT_FALSE(model.editFileFormat());
  EXPECT_EQ(model.values().formatEdited, 0);
  EXPECT_EQ(model.values().format.m_columnCount, 1);

  ui.scriptTradeFileFormat(columns({TradeColumnCode::Symbol, TradeColumnCode::ProfitLoss}), 0x040C);
  EXPECT_TRUE(model.editFileFormat());
  ASSERT_EQ(ui.formatRequests.size(), 2u);
  EXPECT_TRUE(ui.formatRequests[1].useGivenFormat);
  // One column shows that the cancelled first request left the working layout alone. That request
  // is still recorded, which is why this one is at index 1.
  EXPECT_EQ(ui.formatRequests[1].startFormat.m_columnCount, 1);
  EXPECT_EQ(ui.formatRequests[1].displayLcid, 0x0407u);
  EXPECT_EQ(model.values().formatEdited, 1);
  EXPECT_EQ(model.values().format.m_columnCount, 2);
  EXPECT_EQ(model.values().parseLcid, 0x040Cu);
}

TEST_F(SetupTradesModelTest, SaysWhenTheDataSourceIsTheCopyOfAnOpenedTradeFile) {
  // Opening trades.csv makes a copy named after it the document's data source; while trades.csv
  // stands beside it the dialog says so, and how to follow trades.csv itself.
  const std::string original = write("trades.csv", "ES,12\n");
  const std::string copy = MakeBackupFileName(original);
  // write() takes a bare name, so the folder is cut off after the last slash of the full path.
  write(copy.substr(copy.find_last_of('/') + 1), "ES,12\n");
  struct Case {
    std::string path;
    bool noted;
  } cases[] = {
      {copy, true},
      {original, false},
      {write("trades_2024_x.csv", "ES,12\n"), false},
      {path("other_1215202610305_417.csv"), false},  // nothing beside it it was copied from
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    system.DataSource().tradesInFile = 1;
    system.DataSource().path = c.path;
    const std::string note = SetupTradesModel(SetupTradesValues::From(system)).copyNote();
    EXPECT_EQ(note.empty(), !c.noted) << note;
    if (c.noted) {
      EXPECT_EQ(note,
                "This file is a copy QVX made of trades.csv, in QVX's own layout. Reload From File and the "
                "automatic reload read this copy, so trades your platform adds to trades.csv do not show here. To "
                "follow trades.csv itself, choose it with Select New File..., give its layout in Trades File Format "
                "and answer Replace: its trades then take the place of this copy's, and changes you made to the "
                "trades that trades.csv does not hold stay only in this copy.");
    }
  }
  system.DataSource().tradesInFile = 0;
  EXPECT_EQ(SetupTradesModel(SetupTradesValues::From(system)).copyNote(), "");
}
