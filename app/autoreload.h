#pragma once
// The automatic reload of a market system's trades at each tick of its timer. It never drops
// what the user has not saved: while the trades hold unsaved changes, a file that did not change
// is left alone, and a file another program changed is settled with the user once (appended
// trades join the changes, other changes are read again or left for the next save), as a save
// settles it. Without unsaved changes the trades are read again. The reader's notices (a date
// it could not read, trades out of order) show once for each state of the file, not at every
// tick. No Qt.
#include <functional>
#include <optional>
#include <vector>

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

// The files a portfolio's reload read (each member's document and trade file) as it read them;
// as they are now where it read nothing.
std::vector<platform::FileFingerprint> MemberFileStates(const Portfolio& portfolio);

enum class AutoReloadResult {
  Nothing,    // nothing changed
  Reloaded,   // the trades were read again from the file
  Appended,   // the trades another program appended joined the unsaved ones
};

class AutomaticReload {
 public:
  AutoReloadResult Tick(MarketSystem& system);

 private:
  AutoReloadResult Reread(MarketSystem& system);
  AutoReloadResult Settle(MarketSystem& system);

  // The file as the document knew it when the user last chose to keep the unsaved trades over
  // another program's change: not asked again until the document reads or writes the file.
  platform::FileFingerprint m_keptOver;
  NoticesOncePerState m_notices;
};
