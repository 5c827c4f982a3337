// A save over files that another program changed after the document read them: the trading
// platform appended trades to the data-source file, or a second window saved the trades or the
// document. The user is asked, and what either side wrote is kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <vector>

#include "app/savecheck.h"
#include "engine/calc/marketsystemdocument.h"
#include "engine/model/datasourcefile.h"
#include "engine/model/tradefilereader.h"
#include "model/tradefilefixture.h"
#include "platform/oledate.h"
#include "platform/random.h"

namespace {

namespace fs = std::filesystem;
using platform::MessageResult;

const char kRead[] = "10\r\n-20\r\n30\r\n";

class SaveCheckTest : public TradeFileTest {
 protected:
  void SetUp() override {
    TradeFileTest::SetUp();
    trades = write("trades.csv", kRead);
    document = path("system.qvx");
    system.DataSource().format = columns({TradeColumnCode::ProfitLoss});
    system.DataSource().tradesInFile = 1;
    system.DataSource().path = trades;
    system.DataSource().dirty = 0;
    system.m_info.description = "Breakout";
    // The document as saved, then opened: its trades read from their file.
    std::int32_t version = 0;
    ASSERT_EQ(SaveMarketSystemDocument(document, system, format, version, &documentSeen), DocumentSaveStatus::Saved);
    ASSERT_EQ(ReadDataSourceFile(system, trades, system.DataSource().format, 1, 1), 1);
  }
  void TearDown() override {
    platform::setLocalClock({});
    TradeFileTest::TearDown();
  }

  // The name the next back-up copy of `file` gets (a fixed clock, the random part drawn ahead).
  static std::string nextBackupName(const std::string& file) {
    platform::setLocalClock([] { return platform::OleDate::fromCivil(2026, 12, 15, 10, 30, 5).value(); });
    platform::threadRandom().seed(47);
    const std::string name = BackupNameFor(file);
    platform::threadRandom().seed(47);
    return name;
  }

  // The user's edit of the trades (as Edit/Add hands them back).
  void editFirstTrade() {
    system.m_sequence.m_trades.Edit()[0].m_profitLoss = 99;
    system.DataSource().dirty = 1;
  }

  // Save as the document does: its own file, then the trade file, are settled first.
  SaveCheck save() {
    if (CheckDocumentFileBeforeSave(documentSeen, document) == SaveCheck::Cancel) return SaveCheck::Cancel;
    const SaveCheck trades = CheckTradeFileBeforeSave(system);
    if (trades == SaveCheck::Cancel) return trades;
    std::int32_t version = 35000;
    EXPECT_EQ(SaveMarketSystemDocument(document, system, format, version, &documentSeen), DocumentSaveStatus::Saved);
    return trades;
  }

  // The profits the trade file holds, as the program reads them.
  std::vector<double> profitsOnDisk() const {
    MarketSystem back;
    back.m_info.parseLcid = 0x0409;
    EXPECT_EQ(ReadTradesFile(back, trades, columns({TradeColumnCode::ProfitLoss}), 1, 1), 1);
    std::vector<double> pl;
    for (int i = 0; i < back.m_sequence.m_tradeCount; ++i) pl.push_back(back.m_sequence.m_trades[i].m_profitLoss);
    return pl;
  }

  std::string trades, document;
  QVX2ChartFormat format;
  platform::FileFingerprint documentSeen;
};

std::string appendedQuestion(const std::string& file, const std::string& backup) {
  return file + " was changed by another program after QVX read it: trades were added to it. Add them to the "
                "document's trades before saving? Click 'No' to write over the file (it is kept as it is now in " +
         backup + "), or 'Cancel' to not save.";
}

std::string replacedQuestion(const std::string& file, const std::string& backup) {
  return file + " was changed by another program after QVX read it. Read it again before saving? The unsaved "
                "changes to the trades are then dropped. Click 'No' to write over the file (it is kept as it is "
                "now in " + backup + "), or 'Cancel' to not save.";
}

}  // namespace

TEST_F(SaveCheckTest, ATradeFileChangedOutsideIsSettledWithTheUserAndNothingIsLost) {
  const std::string appended = std::string(kRead) + "40\r\n50\r\n";
  const std::string otherWindow = "-20\r\n30\r\n";  // another window deleted the first trade and saved
  struct Case {
    const char* what;
    std::function<void(const std::string& trades)> outside;  // between the read and the save
    bool edited;                                             // the trades wait to be saved
    std::optional<MessageResult> answer;                     // nothing: no question
    bool appendedQuestion;
    SaveCheck result;
    std::vector<double> onDisk;     // empty: the bytes below
    std::string bytesOnDisk;        // when the file is as the other program left it
    std::optional<std::string> backup;  // the copy's bytes, when one is kept
    int dirtyAfter;
  } cases[] = {
      {"appended: add them", [&](auto& f) { std::ofstream(f, std::ios::app | std::ios::binary) << "40\r\n50\r\n"; },
       true, MessageResult::Yes, true, SaveCheck::SaveNewTrades, {99, -20, 30, 40, 50}, "", std::nullopt, 0},
      {"appended: write over", [&](auto& f) { std::ofstream(f, std::ios::app | std::ios::binary) << "40\r\n50\r\n"; },
       true, MessageResult::No, true, SaveCheck::Save, {99, -20, 30}, "", appended, 0},
      {"appended: cancel", [&](auto& f) { std::ofstream(f, std::ios::app | std::ios::binary) << "40\r\n50\r\n"; },
       true, MessageResult::Cancel, true, SaveCheck::Cancel, {}, appended, std::nullopt, 1},
      {"another window saved: read again", [&](auto& f) { std::ofstream(f, std::ios::binary) << otherWindow; }, true,
       MessageResult::Yes, false, SaveCheck::SaveReloaded, {}, otherWindow, std::nullopt, 0},
      {"another window saved: write over", [&](auto& f) { std::ofstream(f, std::ios::binary) << otherWindow; }, true,
       MessageResult::No, false, SaveCheck::Save, {99, -20, 30}, "", otherWindow, 0},
      {"another window saved: cancel", [&](auto& f) { std::ofstream(f, std::ios::binary) << otherWindow; }, true,
       MessageResult::Cancel, false, SaveCheck::Cancel, {}, otherWindow, std::nullopt, 1},
      {"the same bytes written again", [&](auto& f) { std::ofstream(f, std::ios::binary) << kRead; }, true,
       std::nullopt, false, SaveCheck::Save, {99, -20, 30}, "", std::nullopt, 0},
      {"removed", [&](auto& f) { fs::remove(f); }, true, std::nullopt, false, SaveCheck::Save, {99, -20, 30}, "",
       std::nullopt, 0},
      {"appended while only settings changed",
       [&](auto& f) { std::ofstream(f, std::ios::app | std::ios::binary) << "40\r\n50\r\n"; }, false, std::nullopt,
       false, SaveCheck::Save, {}, appended, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (&c != cases) {
      TearDown();
      SetUp();
    }
    if (c.edited) editFirstTrade();
    c.outside(trades);
    const std::string backup = nextBackupName(trades);
    if (c.answer)
      ui.expectMessage(c.appendedQuestion ? appendedQuestion(trades, backup) : replacedQuestion(trades, backup),
                       *c.answer);
    EXPECT_EQ(save(), c.result);
    if (c.onDisk.empty()) {
      EXPECT_EQ(readBytes(trades), c.bytesOnDisk);
    } else {
      EXPECT_EQ(profitsOnDisk(), c.onDisk);
    }
    EXPECT_EQ(fs::exists(backup), c.backup.has_value());
    if (c.backup) {
      EXPECT_EQ(readBytes(backup), *c.backup);
    }
    EXPECT_EQ(system.DataSource().dirty, c.dirtyAfter);
    // Settled: the next save asks nothing.
    if (c.edited && c.result != SaveCheck::Cancel) {
      system.DataSource().dirty = 1;
      EXPECT_EQ(save(), SaveCheck::Save);
    }
  }
}

TEST_F(SaveCheckTest, ADocumentSavedByAnotherWindowIsKeptInACopyOrNotWrittenOver) {
  for (const MessageResult answer : {MessageResult::Yes, MessageResult::No}) {
    SCOPED_TRACE(answer == MessageResult::Yes ? "write over" : "do not save");
    if (answer != MessageResult::Yes) {
      TearDown();
      SetUp();
    }
    // The other window changed the description and saved.
    MarketSystem other = system;
    other.m_info.description = "Saved by the other window";
    std::int32_t version = 0;
    ASSERT_EQ(SaveMarketSystemDocument(document, other, format, version), DocumentSaveStatus::Saved);
    const std::string theirs = readBytes(document);

    system.m_info.description = "Saved here";
    const std::string backup = nextBackupName(document);
    EXPECT_EQ(fs::path(backup).extension(), ".qvx");
    ui.expectMessage(document + " was changed by another program after QVX read it. Write over it? The file as it is "
                                "now will be kept in " + backup + ". Click 'No' to not save.",
                     answer);
    EXPECT_EQ(save(), answer == MessageResult::Yes ? SaveCheck::Save : SaveCheck::Cancel);
    if (answer == MessageResult::Yes) {
      EXPECT_EQ(readBytes(backup), theirs);
      EXPECT_NE(readBytes(document), theirs);
      EXPECT_EQ(save(), SaveCheck::Save);  // written by this window now: nothing to ask
    } else {
      EXPECT_FALSE(fs::exists(backup));
      EXPECT_EQ(readBytes(document), theirs);
    }
  }
}

TEST_F(SaveCheckTest, TradesAreNotWrittenOverAChangeThatCameAfterTheQuestion) {
  editFirstTrade();
  // Appended after the document settled the file (or by a save that did not ask).
  std::ofstream(trades, std::ios::app | std::ios::binary) << "40\r\n";
  ui.expectMessage(trades + " was changed by another program while the document was saved. The trades were not "
                            "written to it.");
  ui.expectMessage("The trades could not be written to a file of trades, so the document was not saved.");
  std::int32_t version = 35000;
  EXPECT_EQ(SaveMarketSystemDocument(document, system, format, version), DocumentSaveStatus::TradesNotWritten);
  EXPECT_EQ(readBytes(trades), std::string(kRead) + "40\r\n");
  EXPECT_EQ(system.DataSource().dirty, 1);
}

TEST_F(SaveCheckTest, ACopyOfAFileNamedWithoutItsFolderIsKeptBesideIt) {
  const fs::path folder = fs::path(trades).parent_path();
  const fs::path before = fs::current_path();
  fs::current_path(folder);
  const std::string name = BackupNameFor("trades.csv");
  fs::current_path(before);
  EXPECT_TRUE(fs::equivalent(fs::path(name).parent_path(), folder)) << name;
}
