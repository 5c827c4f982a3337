// A save over files that another program changed after the document read them: the trading
// platform appended trades to the data-source file, or a second window saved the trades or the
// document. The user is asked, and what either side wrote is kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

#include "app/savecheck.h"
#include "engine/calc/marketsystemdocument.h"
#include "engine/tradefile/tradefile.h"
#include "engine/model/tradefilereader.h"
#include "engine/model/tradefilewriter.h"
#include "platform/atomicfile.h"
#include "model/tradefilefixture.h"
#include "platform/oledate.h"
#include "platform/random.h"
#include "support/appendingprocess.h"

namespace {

namespace fs = std::filesystem;
using platform::MessageResult;

const char kRead[] = "10\r\n-20\r\n30\r\n";

// The profits the trade file at `file` holds, as the program reads them.
std::vector<double> profitsIn(const std::string& file) {
  MarketSystem back;
  back.m_info.parseLcid = 0x0409;
  EXPECT_EQ(ReadTradesFile(back, file, TradeFileTest::columns({TradeColumnCode::ProfitLoss}),
                           TradeReadMode::Replace | TradeReadMode::Quiet),
            1);
  std::vector<double> pl;
  for (int i = 0; i < back.m_sequence.m_tradeCount; ++i) pl.push_back(back.m_sequence.m_trades[i].m_profitLoss);
  return pl;
}

// The command name the system shows for a process.
std::string commandOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

class SaveCheckTest : public TradeFileTest {
 protected:
  void SetUp() override {
    TradeFileTest::SetUp();
    // What the last case's session knew of its files (a copy of its edits beside) is not this one's.
    system.DataSource().tradeFile.ForgetCopiesBesideForTests();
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
    ASSERT_EQ(system.DataSource().tradeFile.Read(system, trades, system.DataSource().format,
                                                 TradeReadMode::Replace | TradeReadMode::Quiet),
              1);
  }
  // The user's edit of the trades (as Edit/Add hands them back).
  void editFirstTrade() {
    system.m_sequence.m_trades.Edit()[0].m_profitLoss = 99;
    system.DataSource().dirty = 1;
  }

  // Save as the document does: its own file, then the trade file, are settled first.
  SaveCheck save(DocumentSaveStatus expected = DocumentSaveStatus::Saved) {
    platform::ReplaceCheck check;
    if (CheckDocumentFileBeforeSave(documentSeen, document, check) == SaveCheck::Cancel) return SaveCheck::Cancel;
    const SaveCheck trades = CheckTradeFileBeforeSave(system);
    if (trades == SaveCheck::Cancel) return trades;
    std::int32_t version = 35000;
    platform::FileFingerprint written;
    EXPECT_EQ(SaveMarketSystemDocument(document, system, format, version, &written, check), expected);
    if (expected == DocumentSaveStatus::Saved) documentSeen = written;
    return trades;
  }

  // The files in the folder other than the two the document uses.
  std::vector<std::string> copies() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(fs::path(trades).parent_path()))
      if (e.path() != fs::path(trades) && e.path() != fs::path(document)) out.push_back(e.path().string());
    return out;
  }

  std::vector<double> profitsOnDisk() const { return profitsIn(trades); }

  std::string trades, document;
  QVX2ChartFormat format;
  platform::FileFingerprint documentSeen;
};

std::string replacedQuestion(const std::string& file, const std::string& kept, const std::string& fewer = "") {
  return file + " was changed by another program after QVX read it. Read it again before saving? The unsaved "
                "changes to the trades are then dropped." + fewer + " A copy of the document's trades is saved in " + kept +
         " first. Click 'No' to save the document's trades beside it (the file is kept as it is), or 'Cancel' to not "
         "save.";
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
    SaveCheck result;
    std::vector<double> onDisk;     // empty: the bytes below
    std::string bytesOnDisk;        // when the file is as the other program left it
    // The document's trades saved beside the file, its other program's joined first (how many),
    // the save's message answered No: go on reading the file. Empty: nothing beside.
    std::vector<double> beside;
    int joined;
    int dirtyAfter;
  } cases[] = {
      // Another program's trades join the document's, but the file is that program's: it may
      // write its own version over anything QVX puts there, so the edits go beside it.
      {"appended: joined, the edits beside", [&](auto& f) { std::ofstream(f, std::ios::app | std::ios::binary) << "40\r\n50\r\n"; },
       true, std::nullopt, SaveCheck::Save, {}, appended, {99, -20, 30, 40, 50}, 2, 0},
      {"another window saved: read again", [&](auto& f) { std::ofstream(f, std::ios::binary) << otherWindow; }, true,
       MessageResult::Yes, SaveCheck::SaveReloaded, {}, otherWindow, {}, 0, 0},
      {"another window saved: the edits beside", [&](auto& f) { std::ofstream(f, std::ios::binary) << otherWindow; },
       true, MessageResult::No, SaveCheck::Save, {}, otherWindow, {99, -20, 30}, 0, 0},
      {"another window saved: cancel", [&](auto& f) { std::ofstream(f, std::ios::binary) << otherWindow; }, true,
       MessageResult::Cancel, SaveCheck::Cancel, {}, otherWindow, {}, 0, 1},
      {"the same bytes written again", [&](auto& f) { std::ofstream(f, std::ios::binary) << kRead; }, true,
       std::nullopt, SaveCheck::Save, {99, -20, 30}, "", {}, 0, 0},
      {"removed", [&](auto& f) { fs::remove(f); }, true, std::nullopt, SaveCheck::Save, {99, -20, 30}, "", {}, 0, 0},
      // A program that empties its file to start it again owns it as well.
      {"only a byte-order mark and blank lines left: the edits beside",
       [&](auto& f) { std::ofstream(f, std::ios::binary) << "\xEF\xBB\xBF\r\n\r\n"; }, true, std::nullopt,
       SaveCheck::Save, {}, "\xEF\xBB\xBF\r\n\r\n", {99, -20, 30}, 0, 0},
      {"appended while only settings changed",
       [&](auto& f) { std::ofstream(f, std::ios::app | std::ios::binary) << "40\r\n50\r\n"; }, false, std::nullopt,
       SaveCheck::Save, {}, appended, {}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (&c != cases) {
      TearDown();
      SetUp();
    }
    if (c.edited) editFirstTrade();
    c.outside(trades);
    const std::vector<std::string> names = nextBackupNames(trades, 2);
    const std::string& kept = names[0];  // the document's trades, before the file is read again
    const std::string& beside = c.answer ? names[1] : names[0];
    if (c.answer)
      ui.expectMessage(replacedQuestion(trades, kept,
                                        " The file now holds 2 trades and the document 3: 1 of the document's "
                                        "trades is no longer in the file."),
                       *c.answer);
    if (!c.beside.empty())
      ui.expectMessage(BesideWriterText(trades, beside, TradeFileLook{TradeFileAccess::ChangedSinceRead, {}}, c.joined),
                       MessageResult::No);
    EXPECT_EQ(save(), c.result);
    const bool readAgain = c.result == SaveCheck::SaveReloaded;
    if (c.answer) { EXPECT_EQ(fs::exists(kept), readAgain); }
    if (readAgain) { EXPECT_EQ(profitsIn(kept), (std::vector<double>{99, -20, 30})); }
    if (c.onDisk.empty()) {
      EXPECT_EQ(readBytes(trades), c.bytesOnDisk);
    } else {
      EXPECT_EQ(profitsOnDisk(), c.onDisk);
    }
    if (!c.beside.empty()) {
      EXPECT_EQ(profitsIn(beside), c.beside);
    } else if (fs::exists(beside)) {
      // Edits written into the file are kept in a copy of what was written, and nothing else.
      EXPECT_EQ(readBytes(beside), readBytes(trades));
    }
    EXPECT_EQ(system.DataSource().dirty, c.dirtyAfter);
    // Settled: the next save asks nothing. (A document that goes on reading the file beside
    // which its edits were saved is asked again.)
    if (c.edited && c.result != SaveCheck::Cancel && c.beside.empty()) {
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

// The user cancels the save of the trades, whether they go into the file or beside it (the
// platform holds the file open and has added a trade): neither file is written, no copy is left
// beside them, nothing is said, and the document stays to be saved with its trades as they were.
TEST_F(SaveCheckTest, ACancelledSaveOfTheTradesWritesNothingAndLeavesTheDocumentToSave) {
  bool first = true;
  for (const bool platformHoldsIt : {false, true})
    for (const int cancelAt : {1, 2}) {
      SCOPED_TRACE(std::string(platformHoldsIt ? "beside the platform's file" : "into the file") +
                   ", cancelled at report " + std::to_string(cancelAt));
      if (!std::exchange(first, false)) {
        TearDown();
        SetUp();
      }
      std::optional<testsupport::AppendingProcess> platformProcess;
      if (platformHoldsIt) {
        platformProcess.emplace(trades, O_WRONLY | O_APPEND);
        ASSERT_TRUE(platformProcess->append("40\r\n"));
      }
      editFirstTrade();
      const std::string tradeBytes = readBytes(trades), documentBytes = readBytes(document);
      RecordingUiServices cancelling;
      cancelling.cancelProgressAt(cancelAt);
      EXPECT_EQ(save(DocumentSaveStatus::Cancelled), SaveCheck::Save);
      EXPECT_EQ(cancelling.progressDepth, 0);
      EXPECT_EQ(readBytes(trades), tradeBytes);
      EXPECT_EQ(readBytes(document), documentBytes);
      EXPECT_TRUE(copies().empty());
      EXPECT_EQ(system.DataSource().dirty, 1);
      ASSERT_EQ(system.m_sequence.m_tradeCount, 3);
      EXPECT_EQ(system.m_sequence.m_trades[0].m_profitLoss, 99);
    }
}

// A save of edited trades writes two files, the trades' and the document's, in one window. A
// Cancel at any of its reports either leaves both files, the folder and the document as they were,
// or, given once a file of the trades took its name, comes too late: the window offers no Cancel
// from that moment on, and the document is saved with the trades it wrote. Into the file, and
// beside a file the platform holds open.
TEST_F(SaveCheckTest, ACancelAnywhereInTheSaveKeepsBothFilesOrComesAfterTheTradesTookTheirName) {
  bool first = true;
  for (const bool platformHoldsIt : {false, true}) {
    SCOPED_TRACE(platformHoldsIt ? "beside the platform's file" : "into the file");
    // The reports of the save run to its end, and how many came before the window lost its Cancel.
    std::size_t reports = 0, beforeTheName = 0;
    for (std::size_t cancelAt = 0; cancelAt <= reports; ++cancelAt) {
      SCOPED_TRACE("cancelled at report " + std::to_string(cancelAt));
      if (!std::exchange(first, false)) {
        TearDown();
        SetUp();
      }
      std::optional<testsupport::AppendingProcess> platformProcess;
      if (platformHoldsIt) platformProcess.emplace(trades, O_WRONLY | O_APPEND);
      editFirstTrade();
      const std::string tradeBytes = readBytes(trades), documentBytes = readBytes(document);
      const platform::FileFingerprint documentBefore = documentSeen;
      RecordingUiServices saving;
      saving.cancelProgressAt(static_cast<int>(cancelAt));
      const bool tooLate = cancelAt == 0 || cancelAt > beforeTheName;
      if (tooLate && platformHoldsIt) saving.expectMessageStartingWith(trades + " is held open for writing");
      save(tooLate ? DocumentSaveStatus::Saved : DocumentSaveStatus::Cancelled);
      EXPECT_EQ(saving.progressDepth, 0);
      EXPECT_EQ(saving.progressTexts, std::vector<std::string>{"Saving trades to trades.csv..."});
      EXPECT_TRUE(std::is_sorted(saving.progressShares.begin(), saving.progressShares.end()));
      if (cancelAt == 0) {
        reports = saving.progressShares.size();
        ASSERT_EQ(saving.withoutStopAfter.size(), 1u);
        beforeTheName = saving.withoutStopAfter[0];
        ASSERT_LT(beforeTheName, reports);
        EXPECT_EQ(saving.progressShares.back(), 1.0);
        EXPECT_EQ(saving.progressRetitles, std::vector<std::string>{"Saving system.qvx..."});
      }
      if (!tooLate) {
        EXPECT_TRUE(saving.withoutStopAfter.empty());
        EXPECT_EQ(readBytes(trades), tradeBytes);
        EXPECT_TRUE(readBytes(document) == documentBytes);
        EXPECT_TRUE(documentSeen == documentBefore);
        EXPECT_TRUE(copies().empty());
        EXPECT_EQ(system.DataSource().dirty, 1);
        continue;
      }
      // Written anew, its bytes the same: the document holds no trades.
      EXPECT_FALSE(documentSeen == documentBefore);
      EXPECT_EQ(system.DataSource().dirty, 0);
      if (platformHoldsIt) {
        EXPECT_EQ(readBytes(trades), tradeBytes);
        ASSERT_EQ(copies().size(), 1u);
        EXPECT_EQ(profitsIn(copies()[0]), (std::vector<double>{99, -20, 30}));
      } else {
        EXPECT_EQ(profitsOnDisk(), (std::vector<double>{99, -20, 30}));
      }
    }
  }
}

// Another program writes while the save writes: the hook runs between the writer's steps, once
// the new content is complete and right before it replaces the file, so the race happens on
// every run.
TEST_F(SaveCheckTest, WhatAnotherProgramWritesWhileTheSaveRunsIsKept) {
  struct Case {
    const char* what;
    bool documentFile;    // else the trade file
    std::string outside;  // appended to it; empty: written anew
    bool throughLink = false;  // the document is opened through a link in a folder of links
  } cases[] = {
      {"a trade appended to the trade file joins the document's, which go beside it", false, "40\r\n"},
      {"the trade file written anew is kept in a copy", false, ""},
      {"the document saved by another process is kept in a copy", true, ""},
      {"the copy of a document reached through a link is kept beside the file, not the link", true, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (&c != cases) {
      TearDown();
      SetUp();
    }
    const std::string file = document;
    if (c.throughLink) {
      // The user may not write in the folder of links (which the administrator still could).
      fs::create_directories(path("links"));
      fs::create_symlink(document, path("links/system.qvx"));
      ::chmod(path("links").c_str(), 0555);
      document = documentSeen.path = path("links/system.qvx");
    }
    editFirstTrade();
    const std::string target = c.documentFile ? document : trades;
    std::string theirs;
    platform::setBeforeReplaceHook([&](const std::string& path) {
      if (path != target || !theirs.empty()) return;
      if (c.outside.empty())
        std::ofstream(path, std::ios::binary) << (c.documentFile ? "saved by the other process" : "-20\r\n");
      else
        std::ofstream(path, std::ios::binary | std::ios::app) << c.outside;
      theirs = readBytes(path);
    });
    // Beside the file, where the save's temporary goes too. The edits written into the trade file
    // before the document is saved are kept in a copy of what was written, named first.
    const std::string writtenCopy = nextBackupName(trades);
    // The trades beside a trade file another program wrote take the second name: the first went to
    // the copy of what the save was to write into the file, which the swap that found the file
    // changed took away with it.
    const std::string copy = nextBackupNames(c.documentFile ? file : trades, 2)[1];
    if (c.documentFile)
      ui.expectMessage(target + " was changed by another program while QVX saved it. The file as the other program "
                                "left it is kept in " + copy + ".");
    else
      // A trade file appended to or written anew is its program's: nothing is written into it.
      ui.expectMessage(BesideWriterText(trades, copy, TradeFileLook{TradeFileAccess::ChangedSinceRead, {}},
                                        c.outside.empty() ? 0 : 1),
                       MessageResult::No);
    EXPECT_EQ(save(), SaveCheck::Save);
    platform::setBeforeReplaceHook({});
    if (!c.documentFile) {
      EXPECT_EQ(readBytes(target), theirs);
      EXPECT_EQ(profitsIn(copy), c.outside.empty() ? (std::vector<double>{99, -20, 30})
                                                   : (std::vector<double>{99, -20, 30, 40}));
      EXPECT_EQ(system.m_sequence.m_tradeCount, c.outside.empty() ? 3 : 4);
      continue;
    } else {
      EXPECT_EQ(readBytes(copy), theirs);
      EXPECT_NE(readBytes(target), theirs);
    }
    if (c.throughLink) {
      ::chmod(path("links").c_str(), 0755);
      EXPECT_TRUE(fs::is_symlink(document));
      EXPECT_FALSE(fs::exists(path("links/" + fs::path(copy).filename().string())));
      fs::remove_all(path("links"));
      document = file;
    }
    if (c.outside.empty()) {
      std::vector<std::string> kept = copies();
      std::sort(kept.begin(), kept.end());
      EXPECT_EQ(kept, (std::vector<std::string>{copy, writtenCopy}));
      EXPECT_EQ(readBytes(writtenCopy), readBytes(trades));
    }
    EXPECT_EQ(profitsOnDisk().front(), 99);
    // Settled: the next save asks nothing and keeps nothing more.
    system.DataSource().dirty = 1;
    EXPECT_EQ(save(), SaveCheck::Save);
  }
}

TEST_F(SaveCheckTest, ACopyIsMadeOnlyForASaveThatGoesAhead) {
  editFirstTrade();
  std::ofstream(trades, std::ios::binary) << "-20\r\n";
  // The document cannot be written: each try asks again and leaves no copy behind.
  ::chmod(document.c_str(), 0444);
  for (int attempt = 0; attempt < 2; ++attempt) {
    const std::vector<std::string> names = nextBackupNames(trades, 1);
    ui.expectMessage(replacedQuestion(trades, names[0],
                                      " The file now holds 1 trade and the document 3: 2 of the document's trades "
                                      "are no longer in the file."),
                     MessageResult::No);
    ui.expectMessage("The file is read-only. Can't write document file: " + document + ".");
    EXPECT_EQ(save(DocumentSaveStatus::FileNotWritten), SaveCheck::Save);
    EXPECT_TRUE(copies().empty());
    EXPECT_EQ(readBytes(trades), "-20\r\n");
  }
  ::chmod(document.c_str(), 0644);
  const std::vector<std::string> names = nextBackupNames(trades, 2);
  ui.expectMessage(replacedQuestion(trades, names[0],
                                    " The file now holds 1 trade and the document 3: 2 of the document's trades "
                                    "are no longer in the file."),
                   MessageResult::No);
  ui.expectMessage(BesideWriterText(trades, names[1], TradeFileLook{TradeFileAccess::ChangedSinceRead, {}}, 0),
                   MessageResult::No);
  EXPECT_EQ(save(), SaveCheck::Save);
  EXPECT_EQ(copies(), std::vector<std::string>{names[1]});
  EXPECT_EQ(readBytes(trades), "-20\r\n");
  EXPECT_EQ(profitsIn(names[1]), (std::vector<double>{99, -20, 30}));

  // The document's own copy waits for the trades' question: Cancel there leaves none.
  fs::remove(names[1]);
  MarketSystem other = system;
  other.m_info.description = "Saved by the other process";
  std::int32_t version = 0;
  ASSERT_EQ(SaveMarketSystemDocument(document, other, format, version), DocumentSaveStatus::Saved);
  std::ofstream(trades, std::ios::binary) << "-20\r\n40\r\n";
  editFirstTrade();
  const std::string documentCopy = nextBackupName(document);
  ui.expectMessage(document + " was changed by another program after QVX read it. Write over it? The file as it is "
                              "now will be kept in " + documentCopy + ". Click 'No' to not save.",
                   MessageResult::Yes);
  const std::vector<std::string> later = nextBackupNames(trades, 3);
  ui.expectMessage(replacedQuestion(trades, later[1],
                                    " The file now holds 2 trades and the document 3: 1 of the document's trades is "
                                    "no longer in the file."),
                   MessageResult::Cancel);
  EXPECT_EQ(save(), SaveCheck::Cancel);
  EXPECT_TRUE(copies().empty());
}

TEST_F(SaveCheckTest, CopiesOfFilesWithLongNamesGetNamesTheSystemTakes) {
  // A trade file named with 250 bytes, then the longest name there is.
  for (const std::string& name : {std::string(246, 'l') + ".csv", std::string(251, 'm') + ".csv"}) {
    SCOPED_TRACE(name.size());
    TearDown();
    SetUp();
    fs::remove(trades);
    trades = write(name, kRead);
    system.DataSource().path = trades;
    ASSERT_EQ(system.DataSource().tradeFile.Read(system, trades, system.DataSource().format,
                                                 TradeReadMode::Replace | TradeReadMode::Quiet),
              1);
    editFirstTrade();
    std::ofstream(trades, std::ios::binary) << "-20\r\n";
    const std::vector<std::string> names = nextBackupNames(trades, 2);
    for (const std::string& copy : names) {
      EXPECT_LE(fs::path(copy).filename().string().size(), 255u) << copy;
      EXPECT_EQ(fs::path(copy).extension(), ".csv");
    }
    ui.expectMessage(replacedQuestion(trades, names[0],
                                      " The file now holds 1 trade and the document 3: 2 of the document's trades "
                                      "are no longer in the file."),
                     MessageResult::No);
    ui.expectMessage(BesideWriterText(trades, names[1], TradeFileLook{TradeFileAccess::ChangedSinceRead, {}}, 0),
                     MessageResult::No);
    EXPECT_EQ(save(), SaveCheck::Save);
    EXPECT_EQ(readBytes(trades), "-20\r\n");
    EXPECT_EQ(profitsIn(names[1]), (std::vector<double>{99, -20, 30}));
  }
}

TEST_F(SaveCheckTest, ACopyOfAFileNamedWithoutItsFolderIsKeptBesideIt) {
  const fs::path folder = fs::path(trades).parent_path();
  const fs::path before = fs::current_path();
  fs::current_path(folder);
  const std::string name = BackupNameFor("trades.csv");
  fs::current_path(before);
  EXPECT_TRUE(fs::equivalent(fs::path(name).parent_path(), folder)) << name;
}

// A trading platform opens its trade file once and keeps appending through that handle, and
// may write from its own offset or start its file anew at any moment: a save never writes into
// that file. The trades it appended join the document's; a save whose trades are then what the
// file holds writes nothing; edited trades go whole to a new file beside it, named in one
// question, which also lets the document read that file from now on.
// A file rewritten outside whose last line lacks its line end may hold half a line of another
// program's, which it completes later: the save never writes over it, so it asks no question
// about writing over it; its one message says where the edits went instead.
TEST_F(SaveCheckTest, AChangedFileThatEndsInsideALineIsNotWrittenOverAndTheSaveAsksOnce) {
  const std::string rewritten = "-20\r\n30\r\n4";
  editFirstTrade();
  std::ofstream(trades, std::ios::binary) << rewritten;
  const std::vector<std::string> names = nextBackupNames(trades, 1);
  ui.expectMessage(BesideWriterText(trades, names[0], TradeFileLook{TradeFileAccess::LineOpen, {}}, 0),
                   MessageResult::No);
  EXPECT_EQ(save(), SaveCheck::Save);
  EXPECT_EQ(readBytes(trades), rewritten);
  EXPECT_EQ(profitsIn(names[0]), (std::vector<double>{99, -20, 30}));
  EXPECT_EQ(copies(), std::vector<std::string>{names[0]});
}

TEST_F(SaveCheckTest, AFileThePlatformHoldsOpenIsLeftToItAndEditsGoBesideIt) {
  testsupport::AppendingProcess platformProcess(trades, O_WRONLY | O_APPEND);
  ASSERT_TRUE(platformProcess.isOpen());
  // One message a save: the trades that joined, why QVX did not write the file, and where the
  // edits are.
  TradeFileLook look{TradeFileAccess::OpenElsewhere, {true, true, platformProcess.pid(), commandOf(platformProcess.pid())}};
  const auto beside = [&](const std::string& copy, int joined) { return BesideWriterText(trades, copy, look, joined); };
  EXPECT_NE(beside("copy.csv", 0).find(trades + " is held open for writing by another program (" +
                                       commandOf(platformProcess.pid()) + ", process " +
                                       std::to_string(platformProcess.pid()) + "), so QVX did not write to it."),
            std::string::npos);

  // Marked unsaved without an edit: the appended trades join, and nothing is written anywhere.
  ASSERT_TRUE(platformProcess.append("40\r\n50\r\n"));
  system.DataSource().dirty = 1;
  ui.expectMessage("2 trades were added to " + trades + " by another program since QVX read it. They joined the "
                   "document's trades.");
  EXPECT_EQ(save(), SaveCheck::Save);
  EXPECT_EQ(readBytes(trades), "10\r\n-20\r\n30\r\n40\r\n50\r\n");
  EXPECT_TRUE(copies().empty());
  EXPECT_EQ(system.DataSource().dirty, 0);

  // An edit, and the platform goes on: its file stays exactly as it wrote it, and the edited
  // list, with what it appended, is beside it. The document goes on reading the platform's file.
  ASSERT_TRUE(platformProcess.append("60\r\n"));
  editFirstTrade();
  const std::vector<std::string> names = nextBackupNames(trades, 2);
  ui.expectMessage(beside(names[0], 1), MessageResult::No);
  EXPECT_EQ(save(), SaveCheck::Save);
  EXPECT_EQ(readBytes(trades), "10\r\n-20\r\n30\r\n40\r\n50\r\n60\r\n");
  EXPECT_EQ(profitsIn(names[0]), (std::vector<double>{99, -20, 30, 40, 50, 60}));
  EXPECT_EQ(system.DataSource().path, trades);
  ASSERT_TRUE(platformProcess.append("70\r\n"));
  EXPECT_EQ(readBytes(trades), "10\r\n-20\r\n30\r\n40\r\n50\r\n60\r\n70\r\n");

  // The platform starts its file anew; the next edit goes beside it again, into a new copy: the
  // one the user was told holds the last save's edits stays as it is. This time the document
  // reads the new copy from now on.
  ASSERT_EQ(::truncate(trades.c_str(), 0), 0);
  ASSERT_TRUE(platformProcess.append("1\r\n"));
  editFirstTrade();
  ui.expectMessage(beside(names[1], 0), MessageResult::Yes);
  EXPECT_EQ(save(), SaveCheck::Save);
  EXPECT_EQ(readBytes(trades), "1\r\n");
  EXPECT_EQ(system.DataSource().path, names[1]);
  EXPECT_EQ(copies().size(), 2u);
  EXPECT_EQ(profitsIn(names[0]), (std::vector<double>{99, -20, 30, 40, 50, 60}));
  EXPECT_EQ(profitsIn(names[1]), (std::vector<double>{99, -20, 30, 40, 50, 60}));
  EXPECT_EQ(platform::compareWithDisk(system.DataSource().tradeFile.Seen()), platform::FileChange::Unchanged);
  MarketSystem reopened;
  std::int32_t version = 0;
  ASSERT_EQ(LoadMarketSystemDocument(document, reopened, format, version), DocumentReadStatus::Read);
  EXPECT_EQ(reopened.DataSource().path, names[1]);
}

