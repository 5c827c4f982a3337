#pragma once
// The menus and shortcut tables of the three menu sets: the main window's own (128, no
// document window open), the market-system document's (129) and the portfolio document's
// (132), and the main toolbar. The layout of the menus is here; what each command shows and
// which keys run it come from its row of the command table (platform/commandtable.h). Plain
// data: the main frame builds its menu bar, shortcuts and toolbar from it.
#include <string>
#include <vector>

namespace menus {

inline constexpr int kMainSet = 128;
inline constexpr int kMarketSystemSet = 129;
inline constexpr int kPortfolioSet = 132;

inline constexpr int kSeparator = 0;
inline constexpr int kSubmenu = -1;
inline constexpr int kRecentFiles = -2;  // the recent-file list (57616 onwards)
inline constexpr int kWindowList = -3;   // "Windows..." and the open document windows

struct Item {
  int id;
  std::string text;  // "&Open...\tCtrl+O": the caption, then the first key that runs it
  std::vector<Item> items;
};

struct Shortcut {
  std::string keys;  // QKeySequence portable text, e.g. "Ctrl+Shift+N"
  int id;
};

// The top-level menus of a set.
const std::vector<Item>& MenuBar(int set);
// Every shortcut that is live while the set is shown.
const std::vector<Shortcut>& Shortcuts(int set);
// Every command id that gets an action of the main window.
std::vector<int> AllCommandIds();
// The caption of a command, without the shortcut text; empty when no menu shows it.
std::string Caption(int id);

struct ToolButton {
  int id;           // 0: separator
  std::string tip;  // tooltip
  int place;        // the command's place (commands::Command::toolbar)
};
// The main toolbar in order, with a separator between groups.
const std::vector<ToolButton>& MainToolbar();

}  // namespace menus
