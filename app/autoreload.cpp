#include "app/autoreload.h"

#include <string>
#include <vector>

#include "app/savecheck.h"
#include "app/tradecommands.h"
#include "engine/calc/marketsystem.h"
#include "engine/calc/portfolio.h"
#include "engine/model/datasourcefile.h"
#include "engine/model/tradefilewriter.h"
#include "platform/uiservices.h"

using platform::FileChange;
using platform::MessageButtons;
using platform::MessageIcon;
using platform::MessageResult;

namespace {

struct Notice {
  std::string text;
  MessageIcon icon;
};

// Holds back the plain notices (an OK button alone) shown while it lives; questions and
// everything else go through to the services it replaced.
class HeldNotices final : public platform::UiServices {
 public:
  explicit HeldNotices(std::vector<Notice>& held) : m_next(platform::ui()), m_held(held), m_scope(*this) {}

  MessageResult showMessage(const std::string& text, MessageButtons buttons, MessageIcon icon) override {
    if (buttons != MessageButtons::Ok) return m_next.showMessage(text, buttons, icon);
    m_held.push_back({text, icon});
    return MessageResult::Ok;
  }
  std::optional<std::string> chooseFileToOpen(const platform::FileChoice& c) override { return m_next.chooseFileToOpen(c); }
  std::optional<std::string> chooseFileToSave(const platform::FileChoice& c) override { return m_next.chooseFileToSave(c); }
  std::optional<std::vector<std::string>> chooseFilesToOpen(const platform::FileChoice& c) override {
    return m_next.chooseFilesToOpen(c);
  }
  void beginWaitCursor() override { m_next.beginWaitCursor(); }
  void endWaitCursor() override { m_next.endWaitCursor(); }
  void yield() override { m_next.yield(); }
  void beginProgress(const std::string& text) override { m_next.beginProgress(text); }
  bool progress(double done) override { return m_next.progress(done); }
  void endProgress() override { m_next.endProgress(); }
  bool copyTextToClipboard(const std::string& utf8) override { return m_next.copyTextToClipboard(utf8); }
  bool chooseTradeFileFormat(const std::string& path, TradeFileFormat& format, bool useGivenFormat,
                             std::uint32_t& lcid, std::uint32_t displayLcid) override {
    return m_next.chooseTradeFileFormat(path, format, useGivenFormat, lcid, displayLcid);
  }

 private:
  platform::UiServices& m_next;
  std::vector<Notice>& m_held;
  platform::ScopedUi m_scope;
};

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
  for (const MarketSystem& member : portfolio.m_members)
    if (member.DataSource().tradesInFile) states.push_back(state(member.DataSource().seen, member.DataSource().path));
  return states;
}

AutoReloadResult AutomaticReload::Tick(MarketSystem& system) {
  if (system.Control().busy.load() != 0 || !system.DataSource().tradesInFile) return AutoReloadResult::Nothing;
  return system.DataSource().dirty != 0 ? Settle(system) : Reread(system);
}

AutoReloadResult AutomaticReload::Reread(MarketSystem& system) {
  TradeCommandResult read = TradeCommandResult::Nothing;
  m_notices.Run([&] { read = ReloadTrades(system); },
                [&]() -> std::vector<platform::FileFingerprint> {
                  // The bytes read, or the file as it is when nothing was read.
                  if (read == TradeCommandResult::NewTrades) return {system.DataSource().seen};
                  const std::string& path = system.DataSource().path;
                  return {platform::fingerprintFile(path).value_or(platform::FileFingerprint{path})};
                });
  return read == TradeCommandResult::NewTrades ? AutoReloadResult::Reloaded : AutoReloadResult::Nothing;
}

AutoReloadResult AutomaticReload::Settle(MarketSystem& system) {
  const DataSourceLink& source = system.DataSource();
  if (source.seen.known() && source.seen == m_keptOver) return AutoReloadResult::Nothing;
  const FileChange change = DataSourceChange(system);
  if (!platform::changedByAnother(change)) return AutoReloadResult::Nothing;
  const std::string path = source.path;
  const bool appended = change == FileChange::Appended;
  // Reading the file again drops what only the document holds: it is kept in a copy first.
  const std::string kept = appended ? std::string() : BackupNameFor(path);
  const std::string question =
      appended ? path + " was changed by another program after QVX read it: trades were added to it. Add them to the "
                        "document's trades? The unsaved changes to the trades are kept. Click 'No' to leave the new "
                        "trades out for now (the next save asks again)."
               : path + " was changed by another program after QVX read it. Read it again? The unsaved changes to "
                        "the trades are then dropped." + RereadDropsText(system, kept) +
                        " Click 'No' to keep them (the next save asks again).";
  if (platform::ui().showMessage(question, MessageButtons::YesNo, MessageIcon::Question) == MessageResult::Yes) {
    if (!appended) {
      if (KeepDocumentTrades(system, kept, "The trades were not read again.") &&
          ReloadTrades(system) == TradeCommandResult::NewTrades)
        return AutoReloadResult::Reloaded;
    } else if (ReadAppendedTrades(system) == 1) {
      return AutoReloadResult::Appended;
    } else {
      platform::ui().showMessage("The trades added to " + path + " could not be read.", MessageButtons::Ok,
                                 MessageIcon::Warning);
    }
  }
  m_keptOver = system.DataSource().seen;
  return AutoReloadResult::Nothing;
}
