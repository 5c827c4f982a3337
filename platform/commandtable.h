#pragma once
// Every command of the program, one row each: what the user reads (caption, tooltip, status
// text, context-menu caption), the keys that run it, its toolbar picture and place, whether it
// carries a check mark, which enable rule decides whether it may run, and its help page. The
// menus, the shortcut table, the main toolbar, the charts' context menus, the help topics and
// the command sweep all read this table. Plain data: no Qt.
#include <cstdint>
#include <span>
#include <string>

#include "platform/commandids.h"

namespace commands {

// Where a command's keys are live. Some ids exist on one kind of document only (Setup, Portfolio
// Setup) and share their keys with their twin of the other kind.
enum class Keys : std::uint8_t {
  Everywhere,     // also with no document window open
  Documents,      // in either kind of document window
  MarketSystem,   // in a market-system document window
  Portfolio,      // in a portfolio document window
};

// How the command's menu item and button show a state.
enum class Check : std::uint8_t { None, Toggle, Radio };

// The rule that tells whether the command may run now. The view rules are decided from what the
// chart view shows (charts/viewcommands.h); `Own` rules sit beside the command's handler, since
// they need that window or document (Save: the document is modified and nothing runs on it).
enum class Enable : std::uint8_t {
  Always,             // enabled wherever a handler is
  Own,                // the handler's own rule
  HoldsTrades,        // the active range holds trades and no optimisation runs
  Randomized,         // the order is randomised and no optimisation runs
  MonteCarloValid,    // Monte Carlo results are there and nothing runs
  Optimizable,        // trades, a sizing method that can be optimised, no optimisation window open
  OptimizationValid,  // results of the current sizing method are there and nothing runs
  ZoomIn,             // the plotted sequence holds trades and no zoom is under way
  ZoomOut,            // a zoom is under way or in place
};

// A toolbar picture: a short mark on a rounded tile of a colour (0xRRGGBB).
struct Icon {
  const char* mark = nullptr;  // none: no picture
  std::uint32_t colour = 0;
};

struct Command {
  int id;
  const char* caption;      // the menu caption with its & mnemonic; "" when no menu shows it
  const char* keys;         // portable key texts, comma-separated ("Ctrl+C"); "" for none
  Keys where;               // where `keys` are live
  const char* documentKeys; // further keys, live in document windows only ("Ctrl+Ins")
  int toolbar;              // place on the main toolbar, 0 for none; a new tens digit starts a group
  const char* tip;          // the toolbar button's tooltip
  Icon icon;
  Check check;
  Enable enable;
  const char* help;         // page of resources/help with an optional #anchor; "" for none
  const char* status = "";  // the status-bar text while the pointer rests on it
  const char* context = nullptr;  // the context-menu caption, when not the menu caption without "&"
  bool action = true;       // false: a control of the chart toolbar, with a help page only
};

// Every row, each id once.
std::span<const Command> All();
// The row of `id`; null when the program has no such command.
const Command* Find(int id);

// The caption without its "&" mnemonic markers ("&&" stays "&"), as a context menu shows it.
std::string PlainCaption(const char* caption);
// What the context menus of the charts show for `id`.
std::string ContextCaption(int id);

}  // namespace commands
