#pragma once
// The menus and shortcut tables of the three menu sets: the main window's own (128, no
// document window open), the market-system document's (129) and the portfolio document's
// (132). Plain data: the main frame builds its menu bar and shortcuts from it.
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
  std::string text;  // "&Open...\tCtrl+O": the caption, then the shortcut shown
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
// Every command id that appears in any menu, on the main toolbar or in a shortcut table.
std::vector<int> AllCommandIds();
// The caption of a command (from its menu item, without the shortcut text); empty when none.
std::string Caption(int id);

struct ToolButton {
  int id;           // 0: separator
  std::string tip;  // tooltip
};
const std::vector<ToolButton>& MainToolbar();

struct Style {
  int id;
  std::string menuText;
  std::string statusText;
};
const std::vector<Style>& Styles();

}  // namespace menus
