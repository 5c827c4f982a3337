#include "app/autoreload.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include "app/savecheck.h"
#include "app/tradecommands.h"
#include "engine/calc/marketsystem.h"
#include "engine/calc/portfolio.h"
#include "engine/tradefile/tradefile.h"
#include "engine/model/tradefilereader.h"
#include "engine/model/tradefilewriter.h"
#include "platform/filefingerprint.h"
#include "platform/forwardingui.h"
#include "platform/uiservices.h"

using platform::FileChange;
using platform::MessageButtons;
using platform::MessageIcon;
using platform::MessageResult;

namespace {

using Notice = platform::HeldNotice;
using HeldNotices = platform::HeldNotices;

// The same bytes at the same places (a file touched without a change is the same state).
bool SameContents(const std::vector<platform::FileFingerprint>& a, const std::vector<platform::FileFingerprint>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].path != b[i].path || a[i].size != b[i].size || a[i].hash != b[i].hash) return false;
  return true;
}

}  // namespace

void NoticesOncePerState::Run(const std::function<void()>& read,
                              const std::function<std::vector<platform::FileFingerprint>()>& state) {
  std::vector<Notice> notices;
  {
    HeldNotices hold(notices);
    read();
  }
  const std::vector<platform::FileFingerprint> now = state();
  const bool shownBefore = m_shownFor && SameContents(*m_shownFor, now);
  m_shownFor = now;
  if (shownBefore) return;
  for (const Notice& n : notices) platform::ui().showMessage(n.text, MessageButtons::Ok, n.icon);
}

void ReloadPortfolioMembers(Portfolio& portfolio) {
  std::string failedPath;
  if (portfolio.ReloadMembers(failedPath) != 1)
    platform::ui().showMessage("Market system file " + failedPath + " could not be opened.");
}

void ReloadPortfolioMembersKeepingUnread(Portfolio& portfolio) {
  std::string failedPath;
  std::vector<Notice> held;
  int read = 0;
  {
    HeldNotices hold(held);
    read = portfolio.ReloadMembers(failedPath, Portfolio::UnreadMember::KeepTrades);
  }
  // A member trade file another program was writing all through its read is read again at the
  // next tick, without a word now: what this read found to say may hold of a state already gone.
  const std::vector<Portfolio::MemberLoad>& loads = portfolio.m_memberLoads;
  if (std::find(loads.begin(), loads.end(), Portfolio::MemberLoad::TradesBeingWritten) != loads.end()) return;
  for (const Notice& n : held) platform::ui().showMessage(n.text, MessageButtons::Ok, n.icon);
  if (read == 1) return;
  for (std::size_t i = 0; i < portfolio.m_memberLoads.size() && i < portfolio.m_memberPaths.size(); ++i) {
    const std::string& document = portfolio.m_memberPaths[i];
    switch (portfolio.m_memberLoads[i]) {
      case Portfolio::MemberLoad::Read: break;
      case Portfolio::MemberLoad::TradesNotRead:
        platform::ui().showMessage("The trade file of market system file " + document + ", " +
                                   portfolio.m_members[i].DataSource().path +
                                   ", is missing or holds no trades for now. The portfolio keeps the trades it read "
                                   "before and reads the file again at the next reload.");
        break;
      default:
        platform::ui().showMessage("Market system file " + document + " could not be opened.");
        break;
    }
  }
}

std::vector<platform::FileFingerprint> MemberFileStates(const Portfolio& portfolio) {
  // The bytes the reload read, or the file as it is now where it read nothing: a file another
  // program changes after the read is a new state, whose notices the next read gives.
  const auto state = [](const platform::FileFingerprint& read, const std::string& path) {
    if (read.known() && platform::samePath(read.path, path)) return read;
    return platform::fingerprintFile(path).value_or(platform::FileFingerprint{path});
  };
  const std::vector<platform::FileFingerprint>& documents = portfolio.m_memberDocumentsRead;
  std::vector<platform::FileFingerprint> states;
  for (std::size_t i = 0; i < portfolio.m_memberPaths.size(); ++i)
    states.push_back(state(i < documents.size() ? documents[i] : platform::FileFingerprint{}, portfolio.m_memberPaths[i]));
  for (std::size_t i = 0; i < portfolio.m_members.size(); ++i) {
    const DataSourceLink& source = portfolio.m_members[i].DataSource();
    if (!source.tradesInFile) continue;
    // A member kept from an earlier read read nothing of its trade file this time; one that
    // another program was writing is in no state yet: the next tick reads it, whatever it holds.
    const Portfolio::MemberLoad load =
        i < portfolio.m_memberLoads.size() ? portfolio.m_memberLoads[i] : Portfolio::MemberLoad::Read;
    if (load == Portfolio::MemberLoad::TradesBeingWritten) {
      states.push_back(platform::FileFingerprint{source.path});
      continue;
    }
    const bool kept = load != Portfolio::MemberLoad::Read;
    states.push_back(state(kept ? platform::FileFingerprint{} : source.tradeFile.Seen(), source.path));
  }
  return states;
}

bool FilesStillAsRead(const Portfolio& portfolio, const std::vector<platform::FileFingerprint>& states) {
  // A member list changed since (the setup, an undo) names other files: the read is due whatever
  // the old ones hold.
  std::vector<std::string> files = portfolio.m_memberPaths;
  for (const MarketSystem& member : portfolio.m_members)
    if (member.DataSource().tradesInFile) files.push_back(member.DataSource().path);
  if (files.size() != states.size()) return false;
  for (std::size_t i = 0; i < files.size(); ++i)
    if (!platform::samePath(files[i], states[i].path)) return false;
  std::vector<platform::FileFingerprint> now;
  for (const platform::FileFingerprint& state : states)
    now.push_back(platform::fingerprintFile(state.path).value_or(platform::FileFingerprint{state.path}));
  return SameContents(states, now);
}

AutoReloadResult AutomaticReload::Tick(MarketSystem& system) {
  if (system.Control().busy.load() != 0 || !system.DataSource().tradesInFile) return AutoReloadResult::Nothing;
  if (system.DataSource().dirty != 0) return Settle(system);
  // The trades equal the file (saved or read since): the next change is a new question.
  Forget();
  return Reread(system);
}

void AutomaticReload::Forget() {
  m_joinAppended.reset();
  m_keptOverChange = false;
  m_waiting = 0;
}

namespace {

// What a look at a file's entry shows of it: which file, how long, when last written.
struct EntryLook {
  bool present = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::int64_t modifiedNs = 0, changedNs = 0;
  bool operator==(const EntryLook&) const = default;
};

EntryLook LookAtEntry(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  return {true, st.st_dev, st.st_ino, st.st_size, platform::modifiedNs(st), platform::changedNs(st)};
}

}  // namespace

namespace {

// Whether the file holds the very bytes the trades were read from: read again, it would give
// the same trades, the same figures and the same notices.
bool AsLastRead(const MarketSystem& system) {
  const TradeFile& file = system.DataSource().tradeFile;
  const platform::FileFingerprint& seen = file.Seen();
  // After edits were saved beside the file, the document shows trades the file lacks: it is
  // read again, which says where the edits are.
  return seen.known() && platform::samePath(seen.path, system.DataSource().path) &&
         file.EditsBeside().empty() && platform::compareWithDisk(seen) == FileChange::Unchanged;
}

}  // namespace

AutoReloadResult AutomaticReload::Reread(MarketSystem& system) {
  const std::string path = system.DataSource().path;
  // A file emptied or removed to be written anew holds no trades for now: the trades are kept,
  // nothing is said, and the file is read once it holds some again.
  const EntryLook before = LookAtEntry(path);
  if (!before.present || TradeFileHoldsNoText(path)) return AutoReloadResult::Nothing;
  // A file as it was read is not read again: the same trades would run the engine again, and
  // its warnings ("Profit/loss undefined...") would come at every tick. Unless what the last
  // read had to say was held back while the file moved: that is said now that it stands still.
  if (!m_heldBack && AsLastRead(system)) return AutoReloadResult::Nothing;
  TradeCommandResult read = TradeCommandResult::Nothing;
  bool moving = false;
  m_notices.Run([&] {
                  std::vector<Notice> held;
                  // Edits a save put beside the file: the save's question said that the next read
                  // replaces them and where they stay, so this read does not say it again.
                  TradeFile& file = system.DataSource().tradeFile;
                  std::string toldBySave = file.TakeEditsBeside();
                  {
                    HeldNotices hold(held);
                    read = ReloadTrades(system);
                  }
                  if (read != TradeCommandResult::NewTrades) file.GiveBackEditsBeside(std::move(toldBySave));
                  // A file another program moved while it was read (written, removed, replaced)
                  // is read again at the next tick, without a word now: what the read found to
                  // say, or why it failed, may hold of a state of the file already gone.
                  moving = !(LookAtEntry(path) == before) ||
                           (read != TradeCommandResult::NewTrades &&
                            (TradeFileHoldsNoText(path) || MayBeBeingWritten(TradeFile::Look(path, false))));
                  m_heldBack = moving && read == TradeCommandResult::NewTrades && !held.empty();
                  if (moving) return;
                  for (const Notice& n : held) platform::ui().showMessage(n.text, MessageButtons::Ok, n.icon);
                },
                [&]() -> std::vector<platform::FileFingerprint> {
                  // None for a file that moved: the next state read is told of, whatever it is.
                  if (moving) return {};
                  // The bytes read, or the file as it is when nothing was read.
                  if (read == TradeCommandResult::NewTrades) return {system.DataSource().tradeFile.Seen()};
                  const std::string& path = system.DataSource().path;
                  return {platform::fingerprintFile(path).value_or(platform::FileFingerprint{path})};
                });
  return read == TradeCommandResult::NewTrades ? AutoReloadResult::Reloaded : AutoReloadResult::Nothing;
}

AutoReloadResult AutomaticReload::Settle(MarketSystem& system) {
  m_waiting = 0;
  // Kept over a rewrite: whatever comes next is no append to what the document read.
  if (m_keptOverChange) return AutoReloadResult::Nothing;
  const DataSourceLink& source = system.DataSource();
  const FileChange change = source.tradeFile.Change(system);
  if (!platform::changedByAnother(change)) return AutoReloadResult::Nothing;
  const std::string path = source.path;
  if (change == FileChange::Appended) {
    if (!m_joinAppended) {
      const std::string question =
          path + " was changed by another program after QVX read it: trades were added to it. Add them to the "
                 "document's trades? The unsaved changes to the trades are kept, and trades added later join them "
                 "until the next save. Click 'No' to leave the new trades out until the next save, which adds them.";
      m_joinAppended =
          platform::ui().showMessage(question, MessageButtons::YesNo, MessageIcon::Question) == MessageResult::Yes;
      // Answered: the save that joins them has nothing more to tell of them.
      system.DataSource().tradeFile.NoteAppendsAnswered();
    }
    if (*m_joinAppended) return JoinAppended(system);
    m_waiting = source.tradeFile.AppendedTradesCount(system);
    return AutoReloadResult::Nothing;
  }
  // Reading the file again drops what only the document holds: it is kept in a copy first.
  const std::string kept = BackupNameFor(path);
  const std::string question = path + " was changed by another program after QVX read it. Read it again? The unsaved "
                                      "changes to the trades are then dropped." + RereadDropsText(system, kept) +
                               " Click 'No' to leave the document's trades as they are (the next save asks again).";
  if (platform::ui().showMessage(question, MessageButtons::YesNo, MessageIcon::Question) == MessageResult::Yes &&
      KeepDocumentTrades(system, kept, "The trades were not read again.") &&
      ReloadTrades(system) == TradeCommandResult::NewTrades) {
    Forget();
    return AutoReloadResult::Reloaded;
  }
  m_keptOverChange = true;
  return AutoReloadResult::Nothing;
}

AutoReloadResult AutomaticReload::JoinAppended(MarketSystem& system) {
  // Lines another program is still writing, or a file it rewrites meanwhile, are no fault of
  // the file: they are read at the next tick, which also asks about a rewrite, and nothing is said.
  return system.DataSource().tradeFile.ReadAppended(system) == 1 ? AutoReloadResult::Appended
                                                                  : AutoReloadResult::Nothing;
}

std::string WaitingTradesText(int count, const std::string& path) {
  return std::to_string(count) + (count == 1 ? " trade" : " trades") + " added to " + path +
         " by another program " + (count == 1 ? "waits" : "wait") + " for the next save.";
}

TradeCommandResult ReloadTradesAsked(MarketSystem& system) {
  if (system.Control().busy.load() != 0 || !system.DataSource().tradesInFile) return TradeCommandResult::Nothing;
  if (system.DataSource().dirty != 0) {
    const std::string& path = system.DataSource().path;
    const std::string kept = BackupNameFor(path);
    const std::string question = "Read " + path + " again? The unsaved changes to the trades are then dropped." +
                                 RereadDropsText(system, kept) + " Click 'No' to leave the document's trades as they are.";
    if (platform::ui().showMessage(question, MessageButtons::YesNo, MessageIcon::Question) != MessageResult::Yes)
      return TradeCommandResult::Nothing;
    if (!KeepDocumentTrades(system, kept, "The trades were not read again.")) return TradeCommandResult::Nothing;
  }
  return ReloadTrades(system);
}
