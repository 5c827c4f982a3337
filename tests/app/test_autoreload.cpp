// The automatic reload at each tick of its timer, with the trading platform appending to the
// trade file: unsaved changes to the trades are never dropped unasked, and the reader's notices
// show once for each state of the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/autoreload.h"
#include "app/savecheck.h"
#include "engine/calc/marketsystemdocument.h"
#include "engine/calc/portfolio.h"
#include "engine/tradefile/tradefile.h"
#include "engine/model/tradefilereader.h"
#include "engine/model/tradefiletokenizer.h"
#include "engine/model/tradefilewriter.h"
#include "model/tradefilefixture.h"
#include "platform/atomicfile.h"
#include "platform/filesnapshot.h"
#include "platform/forwardingui.h"
#include "platform/largebuffer.h"
#include "support/freshappender.h"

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
    ASSERT_EQ(system.DataSource().tradeFile.Read(system, trades, system.DataSource().format,
                                                 TradeReadMode::Replace | TradeReadMode::Quiet),
              1);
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
    ASSERT_EQ(ReadTradesFile(system, path("kept.csv"), system.DataSource().format,
                             TradeReadMode::Replace | TradeReadMode::Quiet),
              1);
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
                    "until the next save. Click 'No' to leave the new trades out until the next save, which adds them.";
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
    ASSERT_EQ(system.DataSource().tradeFile.Read(system, trades, system.DataSource().format,
                                                 TradeReadMode::Replace | TradeReadMode::Quiet),
              1);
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
    ASSERT_EQ(system.DataSource().tradeFile.Read(system, trades, system.DataSource().format,
                                                 TradeReadMode::Replace | TradeReadMode::Quiet),
              1);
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
  ASSERT_EQ(ReadTradesFile(keptCopy, copy, system.DataSource().format, TradeReadMode::Replace | TradeReadMode::Quiet),
            1);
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
  ASSERT_EQ(ReadTradesFile(keptCopy, copy, system.DataSource().format, TradeReadMode::Replace | TradeReadMode::Quiet),
            1);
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

// The boxes a save, and the ticks around it, show; every question answered as the case says.
class CountedBoxes final : public platform::ForwardingUi {
 public:
  explicit CountedBoxes(MessageResult answer) : m_answer(answer), m_scope(*this) {}
  MessageResult showMessage(const std::string& text, platform::MessageButtons buttons,
                            platform::MessageIcon) override {
    shown.push_back(text);
    return buttons == platform::MessageButtons::Ok ? MessageResult::Ok : m_answer;
  }
  std::vector<std::string> shown;

 private:
  MessageResult m_answer;
  platform::ScopedUi m_scope;
};

// A platform that opens its trade file afresh for every trade it appends (open, write a line,
// close) appends at every moment the save and the reads pass, and between them, while the user
// edits and saves again and again, with and without the reload's tick between the saves. Each
// save shows at most one box: where the edits went (and the trades that joined them), or the
// trades that joined; a tick after the save says nothing of what the save told. The edits are in
// the file the document reads or in the one the box named, and every line the platform wrote
// is in its file.
TEST_F(AutoReloadTest, ASaveBesideAPlatformAppendingThroughFreshOpensShowsOneBox) {
  const struct {
    const char* what;
    bool ticks;
    MessageResult answer;
  } cases[] = {
      {"no tick, questions answered Yes", false, MessageResult::Yes},
      {"no tick, questions answered No", false, MessageResult::No},
      {"a tick before and after each save, Yes", true, MessageResult::Yes},
      {"a tick before and after each save, No", true, MessageResult::No},
  };
  constexpr int kSaves = 6;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write("trades.csv", "10\r\n-20\r\n30\r\n");
    system.DataSource().path = trades;
    system.DataSource().tradeFile.ForgetCopiesBesideForTests();
    ASSERT_EQ(system.DataSource().tradeFile.Read(system, trades, system.DataSource().format,
                                                 TradeReadMode::Replace | TradeReadMode::Quiet),
              1);
    AutomaticReload reload;
    CountedBoxes boxes(c.answer);
    testsupport::FreshAppender platformProcess(trades);
    int nextLine = 100;
    bool heldOff = false;  // a line the save's lease held off, appended once the save is over
    std::vector<int> written;
    const auto platformAppends = [&] {
      const std::string line = std::to_string(nextLine) + "\r\n";
      switch (platformProcess.append(line)) {
        case testsupport::FreshAppender::Answer::Done: written.push_back(nextLine++); break;
        case testsupport::FreshAppender::Answer::HeldOff: heldOff = true; break;
        case testsupport::FreshAppender::Answer::Failed: ADD_FAILURE() << "the platform could not append"; break;
      }
    };
    bool saving = false;
    const auto atSeam = [&](const std::string& file) {
      if (saving && platform::samePath(file, trades)) platformAppends();
    };
    platform::setBeforeReplaceHook(atSeam);
    platform::setAfterLastLookHook(atSeam);
    platform::setAfterReplaceHook(atSeam);
    platform::SetFileReadHook([&](platform::FileReadStep, const char* file) { atSeam(file); });
    int timerQuestions = 0;
    for (int round = 1; round <= kSaves; ++round) {
      SCOPED_TRACE(std::string("save ").append(std::to_string(round)));
      // The user's edit, which the save is to keep somewhere it names.
      platformAppends();
      system.m_sequence.m_trades.Edit()[0].m_profitLoss = -round;
      system.DataSource().dirty = 1;
      std::size_t before = boxes.shown.size();
      if (c.ticks) reload.Tick(system);
      // What the timer asks about appended trades, once between saves.
      timerQuestions += static_cast<int>(boxes.shown.size() - before);
      EXPECT_LE(boxes.shown.size() - before, 1u);
      platformAppends();
      before = boxes.shown.size();
      saving = true;
      if (CheckTradeFileBeforeSave(system) != SaveCheck::Cancel && SaveTradesFile(system) == 1)
        system.DataSource().dirty = 0;
      saving = false;
      if (system.DataSource().dirty == 0) reload.Forget();
      const std::vector<std::string> told(boxes.shown.begin() + static_cast<std::ptrdiff_t>(before), boxes.shown.end());
      EXPECT_LE(told.size(), 1u) << told.front() << "\n" << told.back();
      // The edit is in the file the document reads, or in the one the save's box named.
      const auto holdsEdit = [&](const std::string& file) {
        MarketSystem inFile;
        inFile.m_info.parseLcid = 0x0409;
        std::vector<platform::HeldNotice> quiet;
        platform::HeldNotices hold(quiet);
        const TradeReadMode mode = TradeReadMode::Replace | TradeReadMode::Quiet;
        if (ReadTradesFile(inFile, file, system.DataSource().format, mode) != 1) return false;
        for (int i = 0; i < inFile.m_sequence.m_tradeCount; ++i)
          if (inFile.m_sequence.m_trades[i].m_profitLoss == -round) return true;
        return false;
      };
      bool kept = holdsEdit(system.DataSource().path);
      for (const std::string& text : told)
        for (std::size_t at = text.find(folder()); !kept && at != std::string::npos; at = text.find(folder(), at + 1))
          kept = holdsEdit(text.substr(at, text.find_first_of(", ", at) - at));
      EXPECT_TRUE(kept) << (told.empty() ? std::string("nothing told") : told.front());
      if (heldOff) {
        heldOff = false;
        platformAppends();
      }
      if (c.ticks) {
        before = boxes.shown.size();
        reload.Tick(system);
        EXPECT_EQ(boxes.shown.size(), before) << boxes.shown.back();
      }
      // A document that went on to a copy beside the file reads the platform's file no more.
      if (!platform::samePath(system.DataSource().path, trades)) {
        system.DataSource().path = trades;
        ASSERT_EQ(system.DataSource().tradeFile.Read(system, trades, system.DataSource().format,
                                                     TradeReadMode::Replace | TradeReadMode::Quiet),
                  1);
      }
    }
    platform::setBeforeReplaceHook({});
    platform::setAfterLastLookHook({});
    platform::setAfterReplaceHook({});
    platform::SetFileReadHook({});
    EXPECT_LE(timerQuestions, kSaves);
    // Every line the platform wrote stands in its file, once.
    const std::string now = readBytes(trades);
    for (const int line : written) {
      const std::string text = std::string("\n").append(std::to_string(line)).append("\r\n");
      const std::size_t at = now.find(text);
      EXPECT_NE(at, std::string::npos) << line;
      if (at != std::string::npos) { EXPECT_EQ(now.find(text, at + 1), std::string::npos) << line; }
    }
    for (const auto& e : std::filesystem::directory_iterator(folder()))
      if (e.path().filename() != "trades.csv") std::filesystem::remove(e.path());
  }
}

// A last line without its line end that holds every field, in a file that stood still and that
// no program holds open, is read as a trade. A platform that writes a record in two parts, each
// through a fresh open, completes that line later: the reload that joins what it added to the
// unsaved edits makes that trade whole, and adds only the lines after it; the save then writes
// each trade once. A file that still ends inside a line is never written over.
TEST_F(AutoReloadTest, ALastLineReadWithoutItsLineEndIsCompletedNotDoubled) {
  system.DataSource().format =
      columns({TradeColumnCode::Symbol, TradeColumnCode::ExitDate, TradeColumnCode::ProfitLoss});
  const std::string first = "ES,1/2/2024,100\r\nES,1/3/2024,12";
  const struct {
    const char* what;
    std::vector<std::string> added;  // by the platform, each through a fresh open, a tick after each
    bool userChangesIt;              // the user changes the trade of the open line to 13 first
    std::vector<double> joined;      // the trades once the last tick joined what was added
    std::vector<double> inFile;      // what the file holds after the save, read again
  } cases[] = {
      {"completed with a line end", {"5.50\n"}, false, {99, 125.5}, {99, 125.5}},
      {"completed with CR LF", {"5.50\r\n"}, false, {99, 125.5}, {99, 125.5}},
      {"completed, and a line after it", {"5.50\r\nES,1/4/2024,7\r\n"}, false, {99, 125.5, 7}, {99, 125.5, 7}},
      {"continued without a line end, then completed", {"5", ".50\r\n"}, false, {99, 125.5}, {99, 125.5}},
      {"nothing added: the file still ends inside that line at the save", {}, false, {99, 12}, {}},
      {"continued without a line end, still open at the save", {"5"}, false, {99, 12}, {}},
      {"a new line after a line end", {"\r\nES,1/4/2024,7\r\n"}, false, {99, 12, 7}, {99, 12, 7}},
      {"a line end alone", {"\n"}, false, {99, 12}, {99, 12}},
      {"a line end alone, then a new line", {"\r\n", "ES,1/4/2024,7\r\n"}, false, {99, 12, 7}, {99, 12, 7}},
      // The user's change of that trade stands for the line; the lines after it still join.
      {"completed after the user changed that trade", {"5.50\r\nES,1/4/2024,7\r\n"}, true, {99, 13, 7},
       {99, 13, 7}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write("trades.csv", first);
    system.DataSource().path = trades;
    ASSERT_EQ(system.DataSource().tradeFile.Read(system, trades, system.DataSource().format,
                                                 TradeReadMode::Replace | TradeReadMode::Quiet),
              1);
    ASSERT_EQ(profits(), (std::vector<double>{100, 12}));
    system.m_sequence.m_trades.Edit()[0].m_profitLoss = 99;
    if (c.userChangesIt) system.m_sequence.m_trades.Edit()[1].m_profitLoss = 13;
    system.DataSource().dirty = 1;
    AutomaticReload reload;
    CountedBoxes boxes(MessageResult::Yes);
    {
      testsupport::FreshAppender platformProcess(trades);
      for (const std::string& part : c.added) {
        ASSERT_EQ(platformProcess.append(part), testsupport::FreshAppender::Answer::Done);
        reload.Tick(system);
      }
    }
    EXPECT_EQ(profits(), c.joined);
    // The question about the added bytes, and nothing more: no notice that a line could not be read.
    const std::size_t asked = c.added.empty() ? 0 : 1;
    ASSERT_EQ(boxes.shown.size(), asked) << boxes.shown.back();
    if (asked > 0) { EXPECT_NE(boxes.shown[0].find("trades were added to it"), std::string::npos) << boxes.shown[0]; }

    const std::string before = readBytes(trades);
    ASSERT_EQ(SaveTradesFile(system), 1);
    if (c.inFile.empty()) {
      // Still inside a line: the file is left as it is, and the edits go beside it.
      EXPECT_EQ(readBytes(trades), before);
      ASSERT_EQ(boxes.shown.size(), asked + 1);
      EXPECT_NE(boxes.shown.back().find(NotWrittenReasonText(TradeFileLook{TradeFileAccess::LineOpen, {}})),
                std::string::npos)
          << boxes.shown.back();
      EXPECT_FALSE(platform::samePath(system.DataSource().path, trades));
    } else {
      // Written in place, each trade once; the trades that joined were asked about already.
      EXPECT_EQ(boxes.shown.size(), asked) << boxes.shown.back();
      MarketSystem inFile;
      inFile.m_info.parseLcid = 0x0409;
      ASSERT_EQ(
          ReadTradesFile(inFile, trades, system.DataSource().format, TradeReadMode::Replace | TradeReadMode::Quiet), 1);
      std::vector<double> written;
      for (int i = 0; i < inFile.m_sequence.m_tradeCount; ++i) written.push_back(inFile.m_sequence.m_trades[i].m_profitLoss);
      EXPECT_EQ(written, c.inFile);
    }
    for (const auto& e : std::filesystem::directory_iterator(folder()))
      if (e.path().filename() != "trades.csv") std::filesystem::remove(e.path());
  }
}

// The line completed after the read and before the save, with no tick between: the save makes
// the trade whole and joins it once, and its one message tells of the trade that joined. The file
// is the platform's: the edits go beside it.
TEST_F(AutoReloadTest, ASaveMakesALineCompletedSinceTheReadWholeBeforeItSavesBeside) {
  system.DataSource().format = columns({TradeColumnCode::Symbol, TradeColumnCode::ProfitLoss});
  write("trades.csv", "ES,100\r\nES,12");
  ASSERT_EQ(system.DataSource().tradeFile.Read(system, trades, system.DataSource().format,
                                               TradeReadMode::Replace | TradeReadMode::Quiet),
            1);
  system.m_sequence.m_trades.Edit()[0].m_profitLoss = 99;
  system.DataSource().dirty = 1;
  platformAppends("5.50\r\nES,7\r\n");
  const std::string copy = nextBackupName(trades);
  ui.expectMessage(BesideWriterText(trades, copy, TradeFileLook{TradeFileAccess::ChangedSinceRead, {}}, 1),
                   MessageResult::Yes);
  ASSERT_EQ(CheckTradeFileBeforeSave(system), SaveCheck::Save);
  ASSERT_EQ(SaveTradesFile(system), 1);
  EXPECT_EQ(profits(), (std::vector<double>{99, 125.5, 7}));
  EXPECT_EQ(readBytes(trades), "ES,100\r\nES,125.50\r\nES,7\r\n");
  EXPECT_EQ(readBytes(copy), "\"ES\",\"99\"\r\n\"ES\",\"125.5\"\r\n\"ES\",\"7\"\r\n");
}

// Without unsaved edits the tick reads the whole file again: the completed line is one trade.
TEST_F(AutoReloadTest, ATickReadsALineCompletedLaterAsOneTrade) {
  system.DataSource().format = columns({TradeColumnCode::Symbol, TradeColumnCode::ProfitLoss});
  write("trades.csv", "ES,100\r\nES,12");
  ASSERT_EQ(system.DataSource().tradeFile.Read(system, trades, system.DataSource().format,
                                               TradeReadMode::Replace | TradeReadMode::Quiet),
            1);
  ASSERT_EQ(profits(), (std::vector<double>{100, 12}));
  platformAppends("5.50\r\n");
  EXPECT_EQ(reload.Tick(system), AutoReloadResult::Reloaded);
  EXPECT_EQ(profits(), (std::vector<double>{100, 125.5}));
  EXPECT_TRUE(ui.messages.empty());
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
      ASSERT_EQ(member.DataSource().tradeFile.Read(member, trades, member.DataSource().format,
                                                   TradeReadMode::Replace | TradeReadMode::Quiet),
                1);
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

// A platform writes beta's trade file all through a tick, changing it each time it is read: as for
// a market system's own tick, the member keeps its trades, no chooser opens and nothing is said
// yet; the next tick reads the file whatever it then holds, and it joins the portfolio.
TEST_F(PortfolioReloadTest, AMemberTradeFileBeingWrittenThroughATickKeepsItsTradesWithoutAWord) {
  Portfolio portfolio;
  makePortfolio("written", portfolio);
  const std::string beta = path("written/beta.csv");
  const std::string grown = "1/3/2023,10\r\n1/4/2023,-20\r\n1/5/2023,30\r\n";
  write("written/beta.csv", grown);
  const std::size_t at = grown.find("30\r") + 1;
  int rewrites = 0;
  platform::SetFileReadHook([&](platform::FileReadStep step, const char* file) {
    if (step != platform::FileReadStep::BytesTaken || file != beta) return;
    ++rewrites;
    std::fstream(beta, std::ios::in | std::ios::out | std::ios::binary).seekp(static_cast<std::streamoff>(at))
        << (rewrites % 2 ? '1' : '0');
  });
  NoticesOncePerState notices;
  const std::size_t shown = ui.messages.size();
  tick(portfolio, notices);
  platform::SetFileReadHook({});
  ASSERT_GT(rewrites, 1);
  EXPECT_EQ(ui.messages.size(), shown);
  EXPECT_TRUE(ui.fileChoices.empty());
  EXPECT_EQ(portfolio.m_members[1].m_sequence.m_tradeCount, 2);
  EXPECT_EQ(portfolio.m_combined.m_sequence.m_tradeCount, 4);
  // The file stands still from now on, as the tick left it: the document's next tick still reads it.
  EXPECT_FALSE(FilesStillAsRead(portfolio, MemberFileStates(portfolio)));

  tick(portfolio, notices);
  EXPECT_EQ(ui.messages.size(), shown);
  ASSERT_EQ(portfolio.m_members[1].m_sequence.m_tradeCount, 3);
  EXPECT_EQ(portfolio.m_members[1].m_sequence.m_trades[2].m_profitLoss, rewrites % 2 ? 31 : 30);
  EXPECT_EQ(portfolio.m_combined.m_sequence.m_tradeCount, 5);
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
