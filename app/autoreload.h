#pragma once
// The automatic reload of a market system's trades at each tick of its timer. It never drops
// what the user has not saved: while the trades hold unsaved changes, a file that did not change
// is left alone, and a file another program changed is settled with the user once (appended
// trades join the changes, other changes are read again or left for the next save), as a save
// settles it. Without unsaved changes the trades are read again once the file holds other bytes
// than those they were read from. A tick opens no dialog beyond those questions, says nothing of
// a file that is missing or that another program moves while it is read, and a document holds
// its ticks while a modal window is open. The reader's notices (a date it could not read, trades
// out of order) and the engine's after a read show once for each state of the file, not at
// every tick. No Qt.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/tradecommands.h"
#include "platform/filefingerprint.h"

class MarketSystem;
class Portfolio;

// The plain notices (an OK button alone) of a read repeated at every tick, shown once for each
// state of the files it read: the read runs with them held back, and they show afterwards unless
// the files are as they were when they last showed. Questions go through at once.
class NoticesOncePerState {
 public:
  // `state` is taken after the read: the files the notices belong to, as they are then.
  void Run(const std::function<void()>& read, const std::function<std::vector<platform::FileFingerprint>()>& state);

 private:
  std::optional<std::vector<platform::FileFingerprint>> m_shownFor;
};

// Reads every member of the portfolio again, each keeping its order; the first member that could
// not be read is named.
void ReloadPortfolioMembers(Portfolio& portfolio);
// The same at a tick of the reload timer: no file chooser opens, and a member whose files cannot
// be read or whose trade file holds no trades for now keeps its trades until the next tick
// reads them; each such member is named.
void ReloadPortfolioMembersKeepingUnread(Portfolio& portfolio);

// The files a portfolio's reload read (each member's document and trade file) as it read them;
// as they are now where it read nothing.
std::vector<platform::FileFingerprint> MemberFileStates(const Portfolio& portfolio);
// Whether the portfolio's members still name the files of those states and every one still holds
// the bytes it held then (a file missing then is still missing): a reload would read the same
// trades and say the same again.
bool FilesStillAsRead(const Portfolio& portfolio, const std::vector<platform::FileFingerprint>& states);

enum class AutoReloadResult {
  Nothing,    // nothing changed
  Reloaded,   // the trades were read again from the file
  Appended,   // the trades another program appended joined the unsaved ones
};

// What a tick does while the trades hold unsaved changes and another program changes the file.
// The user is asked once for each kind of change (trades appended, the file otherwise changed)
// between two saves, and the answer holds until the trades equal the file again (a save, a
// reload): appended trades keep joining, or keep waiting for the save, as answered, without
// another question at each tick.
class AutomaticReload {
 public:
  AutoReloadResult Tick(MarketSystem& system);
  // The trades were saved to the file or read from it: the next change is asked about again.
  void Forget();
  // How many trades another program appended that wait for the next save, as the user chose;
  // 0 when none wait.
  int WaitingTrades() const { return m_waiting; }

 private:
  AutoReloadResult Reread(MarketSystem& system);
  AutoReloadResult Settle(MarketSystem& system);
  AutoReloadResult JoinAppended(MarketSystem& system);

  // The answers for this period between saves; none yet where empty.
  std::optional<bool> m_joinAppended;
  bool m_keptOverChange = false;
  int m_waiting = 0;
  NoticesOncePerState m_notices;
  // The last read's notices were held back while the file moved: the next tick reads it again.
  bool m_heldBack = false;
};

// What the status bar says while `count` trades appended to `path` wait for the next save.
std::string WaitingTradesText(int count, const std::string& path);

// "Reload From File": reads the trades again. With unsaved changes to the trades the user is
// asked first, as the automatic reload asks, and the document's trades are kept in the copy the
// question names before the file is read over them.
TradeCommandResult ReloadTradesAsked(MarketSystem& system);
