// The automatic reload at each tick of its timer, with the trading platform appending to the
// trade file: unsaved changes to the trades are never dropped unasked, and the reader's notices
// show once for each state of the file.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <utility>
#include <vector>

#include "app/autoreload.h"
#include "engine/calc/marketsystemdocument.h"
#include "engine/calc/portfolio.h"
#include "engine/tradefile/tradefile.h"
#include "engine/model/tradefilereader.h"
#include "engine/model/tradefiletokenizer.h"
#include "engine/model/tradefilewriter.h"
#include "model/tradefilefixture.h"
#include "platform/largebuffer.h"
#include "platform/filesnapshot.h"

namespace {

using platform::MessageResult;

class AutoReloadTest : public TradeFileTest {
 protected:
  void SetUp() override {
    TradeFileTest::SetUp();
    trades = write("trades.csv", "10\r\n-20\r\n30\r\n");
    system.DataSource().format = columns({TradeColumnCode::ProfitLoss});
    system.DataSource().tradesInFile = 1;
    system.DataSource().path = trades;
    ASSERT_EQ(system.DataSource().tradeFile.Read(system, trades, system.DataSource().format, 1, 1), 1);
  }
  // The user deletes the first trade (as Edit/Add hands the trades back): not yet saved.
  void deleteFirstTrade() {
    std::vector<double> kept;
    for (int i = 1; i < system.m_sequence.m_tradeCount; ++i) kept.push_back(system.m_sequence.m_trades[i].m_profitLoss);
    write("kept.csv", [&] {
      std::string text;
      for (double pl : kept) text += std::to_string(static_cast<int>(pl)) + "\r\n";
      return text;
    }());
    ASSERT_EQ(ReadTradesFile(system, path("kept.csv"), system.DataSource().format, 1, 1), 1);
    system.DataSource().dirty = 1;
  }
  void platformAppends(const std::string& lines) { std::ofstream(trades, std::ios::binary | std::ios::app) << lines; }
  std::vector<double> profits() const {
    std::vector<double> pl;
    for (int i = 0; i < system.m_sequence.m_tradeCount; ++i) pl.push_back(system.m_sequence.m_trades[i].m_profitLoss);
    return pl;
  }
  std::string appendedQuestion() const {
    return trades + " was changed by another program after QVX read it: trades were added to it. Add them to the "
                    "document's trades? The unsaved changes to the trades are kept, and trades added later join them "
                    "until the next save. Click 'No' to leave the new trades out until the next save, which asks again.";
  }
  // `dropped`: what the question says of the trades only the document holds.
  std::string replacedQuestion(const std::string& dropped = "") const {
    return trades + " was changed by another program after QVX read it. Read it again? The unsaved changes to the "
                    "trades are then dropped." + dropped + " A copy of the document's trades is saved in " +
                    nextBackupName(trades) +
                    " first. Click 'No' to leave the document's trades as they are (the next save asks again).";
  }

  std::string trades;
  AutomaticReload reload;
};

TEST_F(AutoReloadTest, WithoutUnsavedChangesEachTickReadsTheFileAgain) {
  platformAppends("40\r\n");
  EXPECT_EQ(reload.Tick(system), AutoReloadResult::Reloaded);
  EXPECT_EQ(profits(), (std::vector<double>{10, -20, 30, 40}));
  EXPECT_EQ(system.DataSource().dirty, 0);
}

// The platform starts its file anew, or keeps writing while a tick reads it: the tick keeps the
// trades and says nothing, and a later tick reads the file once it holds trades and stands still.
// Lines appended after the bytes a read used void nothing: they come at the next tick.
TEST_F(AutoReloadTest, ATickThatFindsTheFileEmptyOrMovingKeepsTheTradesWithoutAWord) {
  write("trades.csv", "");
  EXPECT_EQ(reload.Tick(system), AutoReloadResult::Nothing);
  EXPECT_EQ(profits(), (std::vector<double>{10, -20, 30}));
  write("trades.csv", "10\r\n-20\r\n");
  EXPECT_EQ(reload.Tick(system), AutoReloadResult::Reloaded);
  EXPECT_EQ(profits(), (std::vector<double>{10, -20}));
  // A line appended before the tick, and another at the look the read takes after its parse.
  platformAppends("30\r\n");
  int looks = 0;
  platform::SetFileReadHook([&](platform::FileReadStep step, const char*) {
    if (step != platform::FileReadStep::LookingAgain) return;
    platformAppends("40\r\n");
    ++looks;
  });
  EXPECT_EQ(reload.Tick(system), AutoReloadResult::Reloaded);
  EXPECT_EQ(looks, 1);
  EXPECT_EQ(profits(), (std::vector<double>{10, -20, 30}));
  // The file written anew at every look the read takes: the tick keeps the trades.
  const std::string now = readBytes(trades);
  bool flip = false;
  platform::SetFileReadHook([&](platform::FileReadStep step, const char*) {
    if (step != platform::FileReadStep::LookingAgain) return;
    flip = !flip;
    std::fstream(trades, std::ios::in | std::ios::out | std::ios::binary) << (flip ? "11" : "10");
  });
  EXPECT_EQ(reload.Tick(system), AutoReloadResult::Nothing);
  platform::SetFileReadHook({});
  EXPECT_EQ(profits(), (std::vector<double>{10, -20, 30}));
  std::ofstream(trades, std::ios::binary) << now;
  EXPECT_EQ(reload.Tick(system), AutoReloadResult::Reloaded);
  EXPECT_EQ(profits(), (std::vector<double>{10, -20, 30, 40}));
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(AutoReloadTest, UnsavedChangesStayWhileTheFileIsUnchanged) {
  deleteFirstTrade();
  for (int tick = 0; tick < 2; ++tick) EXPECT_EQ(reload.Tick(system), AutoReloadResult::Nothing);
  EXPECT_EQ(profits(), (std::vector<double>{-20, 30}));
  // Still to be saved: the save writes them.
  EXPECT_EQ(system.DataSource().dirty, 1);
}

// A platform appending every second must not bring a question every second: the answer holds
// until the trades are saved, and appended trades keep joining, or keep waiting, as answered.
TEST_F(AutoReloadTest, TheAnswerAboutAppendedTradesHoldsUntilTheNextSave) {
  const struct {
    const char* what;
    MessageResult answer;
    std::vector<double> afterTwoAppends;
    int waiting;
  } cases[] = {
      {"joined", MessageResult::Yes, {-20, 30, 40, 50}, 0},
      {"left out", MessageResult::No, {-20, 30}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write("trades.csv", "10\r\n-20\r\n30\r\n");
    ASSERT_EQ(system.DataSource().tradeFile.Read(system, trades, system.DataSource().format, 1, 1), 1);
    AutomaticReload reload;
    deleteFirstTrade();
    platformAppends("40\r\n");
    ui.expectMessage(appendedQuestion(), c.answer);
    reload.Tick(system);
    platformAppends("50\r\n");
    reload.Tick(system);
    reload.Tick(system);
    EXPECT_EQ(profits(), c.afterTwoAppends);
    EXPECT_EQ(reload.WaitingTrades(), c.waiting);
    EXPECT_EQ(system.DataSource().dirty, 1);

    // The trades equal the file again (as after a save): the next append is a new question.
    ASSERT_EQ(system.DataSource().tradeFile.Read(system, trades, system.DataSource().format, 1, 1), 1);
    system.DataSource().dirty = 0;
    EXPECT_EQ(reload.Tick(system), AutoReloadResult::Nothing);
    deleteFirstTrade();
    platformAppends("60\r\n");
    ui.expectMessage(appendedQuestion(), MessageResult::No);
    reload.Tick(system);
    EXPECT_EQ(reload.WaitingTrades(), 1);
  }
}

// Another program rewrites the file while the question is open: the trades it added cannot be
// joined as they stood, which is no fault to report; the next tick asks about the rewrite.
TEST_F(AutoReloadTest, AFileRewrittenWhileTheQuestionIsOpenIsTakenUpAtTheNextTickWithoutAMessage) {
  struct RewriteWhileAsking : RecordingUiServices {
    std::function<void()> rewrite;
    MessageResult showMessage(const std::string& text, platform::MessageButtons buttons,
                              platform::MessageIcon icon) override {
      if (rewrite) std::exchange(rewrite, {})();
      return RecordingUiServices::showMessage(text, buttons, icon);
    }
  } asking;
  deleteFirstTrade();
  platformAppends("40\r\n");
  asking.rewrite = [this] { write("trades.csv", "7\r\n8\r\n"); };
  asking.expectMessage(appendedQuestion(), MessageResult::Yes);
  EXPECT_EQ(reload.Tick(system), AutoReloadResult::Nothing);
  EXPECT_EQ(profits(), (std::vector<double>{-20, 30}));
  asking.expectMessage(replacedQuestion(), MessageResult::No);
  EXPECT_EQ(reload.Tick(system), AutoReloadResult::Nothing);
  EXPECT_EQ(asking.messages.size(), 2u);
}

// "Reload From File" with unsaved changes asks as the automatic reload does, and keeps the
// document's trades in the copy it names before it reads the file over them.
TEST_F(AutoReloadTest, ReloadFromFileAsksBeforeItDropsUnsavedChanges) {
  deleteFirstTrade();
  const auto question = [this](const std::string& copy) {
    return "Read " + trades + " again? The unsaved changes to the trades are then dropped. A copy of the document's "
           "trades is saved in " + copy + " first. Click 'No' to leave the document's trades as they are.";
  };
  std::string copy = nextBackupName(trades);
  ui.expectMessage(question(copy), MessageResult::No);
  EXPECT_EQ(ReloadTradesAsked(system), TradeCommandResult::Nothing);
  EXPECT_EQ(profits(), (std::vector<double>{-20, 30}));
  EXPECT_EQ(system.DataSource().dirty, 1);
  EXPECT_FALSE(std::filesystem::exists(copy));

  copy = nextBackupName(trades);
  ui.expectMessage(question(copy), MessageResult::Yes);
  EXPECT_EQ(ReloadTradesAsked(system), TradeCommandResult::NewTrades);
  EXPECT_EQ(profits(), (std::vector<double>{10, -20, 30}));
  EXPECT_EQ(system.DataSource().dirty, 0);
  MarketSystem keptCopy;
  ASSERT_EQ(ReadTradesFile(keptCopy, copy, system.DataSource().format, 1, 1), 1);
  EXPECT_EQ(keptCopy.m_sequence.m_tradeCount, 2);

  // Nothing unsaved: read without a question.
  platformAppends("40\r\n");
  EXPECT_EQ(ReloadTradesAsked(system), TradeCommandResult::NewTrades);
  EXPECT_EQ(profits(), (std::vector<double>{10, -20, 30, 40}));
}

TEST_F(AutoReloadTest, AFileChangedOtherwiseIsReadAgainOnlyWhenTheUserDropsTheChanges) {
  deleteFirstTrade();
  write("trades.csv", "7\r\n8\r\n");
  ui.expectMessage(replacedQuestion(), MessageResult::No);
  EXPECT_EQ(reload.Tick(system), AutoReloadResult::Nothing);
  EXPECT_EQ(reload.Tick(system), AutoReloadResult::Nothing);
  EXPECT_EQ(profits(), (std::vector<double>{-20, 30}));

  AutomaticReload another;  // a window whose user answers otherwise
  ui.expectMessage(replacedQuestion(), MessageResult::Yes);
  EXPECT_EQ(another.Tick(system), AutoReloadResult::Reloaded);
  EXPECT_EQ(profits(), (std::vector<double>{7, 8}));
  EXPECT_EQ(system.DataSource().dirty, 0);
}

TEST_F(AutoReloadTest, ReadingACutFileAgainSaysWhatIsDroppedAndKeepsTheDocumentsTradesInACopy) {
  deleteFirstTrade();
  write("trades.csv", "7\r\n");
  const std::string copy = nextBackupName(trades);
  ui.expectMessage(replacedQuestion(" The file now holds 1 trade and the document 2: 1 of the document's trades is no "
                                    "longer in the file."),
                   MessageResult::Yes);
  EXPECT_EQ(reload.Tick(system), AutoReloadResult::Reloaded);
  EXPECT_EQ(profits(), (std::vector<double>{7}));

  MarketSystem keptCopy;
  ASSERT_EQ(ReadTradesFile(keptCopy, copy, system.DataSource().format, 1, 1), 1);
  ASSERT_EQ(keptCopy.m_sequence.m_tradeCount, 2);
  EXPECT_EQ(keptCopy.m_sequence.m_trades[0].m_profitLoss, -20);
  EXPECT_EQ(keptCopy.m_sequence.m_trades[1].m_profitLoss, 30);
}

// A file read is read again only once it holds other bytes: the trades it gives, and with them
// the engine's run and its warnings, come once for each state of the file, as the reader's
// notices do. A file touched without a change is the same state.
TEST_F(AutoReloadTest, ANoticeOfTheReaderShowsOncePerStateOfTheFile) {
  system.DataSource().format = columns({TradeColumnCode::ExitDate, TradeColumnCode::ProfitLoss});
  write("trades.csv", "1/3/2023,10\r\n1/4/2023,-20\r\n1/x/2023,30\r\n");
  const std::string notice = "A date on line 3 could not be read. The trade is read without it.";
  ui.expectMessage(notice);
  EXPECT_EQ(reload.Tick(system), AutoReloadResult::Reloaded);
  EXPECT_EQ(reload.Tick(system), AutoReloadResult::Nothing);
  std::filesystem::last_write_time(trades, std::filesystem::last_write_time(trades) + std::chrono::seconds(5));
  EXPECT_EQ(reload.Tick(system), AutoReloadResult::Nothing);
  platformAppends("1/5/2023,40\r\n");
  ui.expectMessage(notice);
  EXPECT_EQ(reload.Tick(system), AutoReloadResult::Reloaded);
  EXPECT_EQ(reload.Tick(system), AutoReloadResult::Nothing);
  // A file that cannot be read is such a state too.
  write("trades.csv", std::string("\0\0\x01\x02", 4));
  ui.expectMessage(kNotTradeTextMessage);
  ui.expectMessage("Can't reload trades from trades file: " + trades);
  EXPECT_EQ(reload.Tick(system), AutoReloadResult::Nothing);
  EXPECT_EQ(reload.Tick(system), AutoReloadResult::Nothing);
  EXPECT_EQ(ui.messages.size(), 4u);
}

// A platform that removes its file and writes it anew, or moves a new one into its place while
// a tick reads it: the tick keeps the trades and says nothing, not that the file could not be
// read, and the file is read once it stands still again; its notice then shows, once.
TEST_F(AutoReloadTest, ATickSaysNothingOfAFileThatIsMissingOrMovesWhileItIsRead) {
  system.DataSource().format = columns({TradeColumnCode::ExitDate, TradeColumnCode::ProfitLoss});
  const std::string undated = "1/3/2023,10\r\n1/x/2023,-20\r\n";
  const std::string notice = "A date on line 2 could not be read. The trade is read without it.";
  const struct {
    const char* what;
    platform::FileReadStep step;  // where the platform acts during the read
    std::function<void()> act;
  } moves[] = {
      {"removed before the tick", platform::FileReadStep::LengthTaken,
       [&] { std::filesystem::remove(trades); }},
      {"removed while it is read", platform::FileReadStep::BytesTaken, [&] { std::filesystem::remove(trades); }},
      {"replaced by a rename while it is read", platform::FileReadStep::BytesTaken,
       [&] {
         write("trades.new", undated + "1/5/2023,40\r\n");
         std::filesystem::rename(path("trades.new"), trades);
       }},
  };
  for (const auto& m : moves) {
    SCOPED_TRACE(m.what);
    write("trades.csv", "1/2/2023,10\r\n");
    AutomaticReload reload;
    ASSERT_EQ(reload.Tick(system), AutoReloadResult::Reloaded);
    write("trades.csv", undated);
    const std::vector<double> before = profits();
    // The hook outlives the block that installs it: what it captures must too.
    bool acted = false;
    if (std::string(m.what) == "removed before the tick") {
      m.act();
    } else {
      platform::SetFileReadHook([&](platform::FileReadStep step, const char*) {
        if (acted || step != m.step) return;
        acted = true;
        m.act();
      });
    }
    reload.Tick(system);
    platform::SetFileReadHook({});
    EXPECT_TRUE(ui.messages.empty()) << ui.messages.front();
    if (!std::filesystem::exists(trades)) {
      EXPECT_EQ(reload.Tick(system), AutoReloadResult::Nothing);
      EXPECT_TRUE(ui.messages.empty()) << ui.messages.front();
      EXPECT_EQ(profits(), before);
      write("trades.csv", undated);
    }
    ui.expectMessage(notice);
    reload.Tick(system);
    reload.Tick(system);
    EXPECT_EQ(ui.messages.size(), 1u);
    ui.messages.clear();
  }
}

// Portfolios of two members, each a document beside its dated trade file, reloaded at each tick.
class PortfolioReloadTest : public TradeFileTest {
 protected:
  void TearDown() override {
    platform::SetFileReadHook({});
    TradeFileTest::TearDown();
  }
  // Members "alpha" and "beta" in their own folder, loaded into `portfolio`.
  void makePortfolio(const std::string& folderName, Portfolio& portfolio) {
    std::filesystem::create_directories(path(folderName));
    std::vector<std::string> documents;
    for (const std::string name : {"alpha", "beta"}) {
      const std::string trades = write(folderName + "/" + name + ".csv", "1/3/2023,10\r\n1/4/2023,-20\r\n");
      MarketSystem member;
      member.m_info.parseLcid = 0x0409;
      member.DataSource().format = columns({TradeColumnCode::ExitDate, TradeColumnCode::ProfitLoss});
      ASSERT_EQ(member.DataSource().tradeFile.Read(member, trades, member.DataSource().format, 1, 1), 1);
      member.DataSource().tradesInFile = 1;
      member.DataSource().path = trades;
      QVX2ChartFormat format;
      std::int32_t version = 0;
      documents.push_back(path(folderName + "/" + name + ".qvx"));
      ASSERT_EQ(SaveMarketSystemDocument(documents.back(), member, format, version), DocumentSaveStatus::Saved);
    }
    portfolio.SetMarketSystems(2, 1, documents);
    portfolio.LoadMarketSystems();
    ASSERT_EQ(portfolio.m_combined.m_sequence.m_tradeCount, 4);
  }
  static void tick(Portfolio& portfolio, NoticesOncePerState& notices) {
    notices.Run([&] { ReloadPortfolioMembersKeepingUnread(portfolio); }, [&] { return MemberFileStates(portfolio); });
  }
};

// A platform starts a member's trade file anew, or moves it away for a moment: the timer opens no
// file chooser, the member keeps its trades (the summary does not lose them), the user hears of
// it once, and the trades come back in at the tick after the file does.
TEST_F(PortfolioReloadTest, AMemberTradeFileEmptyOrMissingForAMomentKeepsItsTradesAndOpensNoChooser) {
  const struct {
    const char* what;
    bool removed;  // else emptied
  } cases[] = {{"emptied", false}, {"removed", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folderName = c.removed ? "removed" : "emptied";
    Portfolio portfolio;
    makePortfolio(folderName, portfolio);
    const std::string alpha = path(folderName + "/alpha.csv");
    if (c.removed)
      std::filesystem::remove(alpha);
    else
      write(folderName + "/alpha.csv", "");
    NoticesOncePerState notices;
    ui.expectMessage("The trade file of market system file " + path(folderName + "/alpha.qvx") + ", " + alpha +
                     ", is missing or holds no trades for now. The portfolio keeps the trades it read before and reads "
                     "the file again at the next reload.");
    const std::size_t shown = ui.messages.size();
    tick(portfolio, notices);
    tick(portfolio, notices);
    EXPECT_EQ(ui.messages.size(), shown + 1);
    EXPECT_TRUE(ui.fileChoices.empty());
    EXPECT_EQ(portfolio.m_combined.m_sequence.m_tradeCount, 4);
    EXPECT_EQ(portfolio.m_members[0].m_sequence.m_tradeCount, 2);

    write(folderName + "/alpha.csv", "1/3/2023,10\r\n1/4/2023,-20\r\n1/5/2023,30\r\n");
    tick(portfolio, notices);
    EXPECT_EQ(portfolio.m_combined.m_sequence.m_tradeCount, 5);
    EXPECT_EQ(ui.messages.size(), shown + 1);
  }
}

// A tick whose member files hold the bytes the last tick read reads nothing again (the engine
// would run again and repeat its warnings); a file that changed, or came back, is read again.
TEST_F(PortfolioReloadTest, MemberFilesAsTheLastTickReadThemAreNotReadAgain) {
  Portfolio portfolio;
  makePortfolio("still", portfolio);
  const std::vector<platform::FileFingerprint> read = MemberFileStates(portfolio);
  EXPECT_TRUE(FilesStillAsRead(portfolio, read));
  const std::string alpha = path("still/alpha.csv");
  write("still/alpha.csv", "1/3/2023,10\r\n1/4/2023,-20\r\n1/5/2023,30\r\n");
  EXPECT_FALSE(FilesStillAsRead(portfolio, read));
  std::filesystem::remove(alpha);
  NoticesOncePerState notices;
  ui.expectMessage("The trade file of market system file " + path("still/alpha.qvx") + ", " + alpha +
                   ", is missing or holds no trades for now. The portfolio keeps the trades it read before and reads "
                   "the file again at the next reload.");
  tick(portfolio, notices);
  const std::vector<platform::FileFingerprint> missing = MemberFileStates(portfolio);
  EXPECT_TRUE(FilesStillAsRead(portfolio, missing));
  write("still/alpha.csv", "1/3/2023,10\r\n");
  EXPECT_FALSE(FilesStillAsRead(portfolio, missing));

  // Members chosen anew name other files, which are read whatever the old ones hold.
  tick(portfolio, notices);
  const std::vector<platform::FileFingerprint> before = MemberFileStates(portfolio);
  EXPECT_TRUE(FilesStillAsRead(portfolio, before));
  portfolio.m_memberPaths.pop_back();
  EXPECT_FALSE(FilesStillAsRead(portfolio, before));
}

// Another program changes the first member's files while the reload still reads the second: the
// next tick reads the change, and its notice shows, once.
TEST_F(PortfolioReloadTest, AChangeMadeWhileTheReloadReadsIsToldAtTheNextTick) {
  const struct {
    const char* what;
    const char* alphaFile;  // in the case's folder
    bool removed;           // else a line with a date that cannot be read is added
    std::string notice;     // without the case's folder
  } cases[] = {
      {"its document goes", "alpha.qvx", true, "Market system file {} could not be opened."},
      {"a line it cannot date is added to its trades", "alpha.csv", false,
       "A date on line 3 could not be read. The trade is read without it."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folderName = c.removed ? "gone" : "undated";
    Portfolio portfolio;
    makePortfolio(folderName, portfolio);
    const std::string alpha = path(folderName + "/" + c.alphaFile);
    const std::string beta = path(folderName + "/beta.csv");
    bool changed = false;
    platform::SetFileReadHook([&](platform::FileReadStep step, const char* file) {
      if (changed || step != platform::FileReadStep::BytesTaken || file != beta) return;
      changed = true;
      if (c.removed)
        std::filesystem::rename(alpha, alpha + ".away");
      else
        std::ofstream(alpha, std::ios::binary | std::ios::app) << "1/x/2023,30\r\n";
    });
    NoticesOncePerState notices;
    const std::size_t shown = ui.messages.size();
    tick(portfolio, notices);
    ASSERT_TRUE(changed);
    EXPECT_EQ(ui.messages.size(), shown);
    platform::SetFileReadHook({});

    std::string notice = c.notice;
    if (const std::size_t at = notice.find("{}"); at != std::string::npos) notice.replace(at, 2, alpha);
    ui.expectMessage(notice);
    tick(portfolio, notices);
    tick(portfolio, notices);
    EXPECT_EQ(ui.messages.size(), shown + 1);
  }
}

}  // namespace
