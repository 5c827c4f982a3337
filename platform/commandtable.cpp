/*
 * Holds the program's commands as one constant table, built and checked while compiling, and
 * answers lookups in it. Each row starts from Row, directly or through Style or Control, and may
 * pass through wrappers that add a toolbar place, further keys or a context-menu caption. A
 * static_assert then rejects a table in which an id occurs twice, which lets Find stop at the
 * first match. ContextCaption goes through Find and falls back on PlainCaption where a row has no
 * context caption of its own. Nothing here changes at run time, so the lookups need no set-up and
 * no locking.
 */
#include "platform/commandtable.h"

#include <array>

namespace commands {
namespace {

using enum Keys;
using enum Check;
using enum Enable;

// The colours of the toolbar's groups.
constexpr std::uint32_t kFile = 0x3a7bd5, kEdit = 0x6b7b8c, kSystem = 0x2e9d5b, kPort = 0xb5651d, kOrder = 0x8e44ad,
                        kZoom = 0x16a085, kHelp = 0xc0392b;
// Stands for no picture: Row starts each command with it, and ViewCustomize passes it to Tool
// because that entry has a toolbar place but neither tip nor icon.
constexpr Icon kNoIcon{};

// The common start of each row: what a command needs whether or not it is on the toolbar. The
// toolbar place stays 0 and the tip empty until Tool fills them in. An empty caption or empty keys
// mean the command has none, as with FileNew.
constexpr Command Row(int id, const char* caption, const char* keys, Keys where, Check check, Enable enable,
                      const char* help) {
  // The values go in by position, so their order must match the members of Command. Several
  // neighbours are plain strings, and swapping two of those would still compile.
  return {id, caption, keys, where, "", 0, "", kNoIcon, check, enable, help};
}
// Puts a command on the toolbar. Like the other wrappers it takes the command by value, changes
// that copy and returns it, so wrappers can be nested in any order within a constant expression.
// The place is a number of its own, independent of the row's position in the table: FilePrint has
// place 21 though its row comes before EditCopy with 20. The tens go with the colour group, for
// example 30 to 33 with kSystem and 40 to 43 with kPort.
constexpr Command Tool(Command c, int place, const char* tip, Icon icon) {
  c.toolbar = place;
  c.tip = tip;
  c.icon = icon;
  return c;
}
// Adds a second set of keys and leaves the first as it was: EditCopy keeps Ctrl+C in keys and gets
// Ctrl+Ins in documentKeys.
constexpr Command WithDocumentKeys(Command c, const char* keys) {
  c.documentKeys = keys;
  return c;
}
// Sets the caption ContextCaption prefers over the menu caption. EditCopy needs it because its
// menu caption is empty, and ReloadFromFile uses it to show the shorter "Reload".
constexpr Command InContextMenuAs(Command c, const char* caption) {
  c.context = caption;
  return c;
}
// A row for one visual style. All styles share the Radio check, since one of them is chosen at a
// time, and the same help section; only id, caption and status text differ. The status text is set
// afterwards because Row takes none.
constexpr Command Style(int id, const char* caption, const char* status) {
  Command c = Row(id, caption, "", Everywhere, Radio, Own, "main_window.htm#styles");
  c.status = status;
  return c;
}
// A row for an id that is not an action to choose, such as a chart toolbar field. It has no
// caption or keys, but having a row lets Find lead from the id to its help page.
constexpr Command Control(int id, const char* help) {
  Command c = Row(id, "", "", Everywhere, None, Own, help);
  c.action = false;
  return c;
}

// The array takes its size from the rows, so adding a command means adding a row and nothing else.
// Ids need their cmd:: prefix: a bare ZoomIn or ZoomOut is the enabling condition from Enable, as
// the ZoomIn row shows by using both. Captions and keys may repeat where the rows apply to
// different documents: F2 belongs to Setup under MarketSystem and to PortfolioSetup under
// Portfolio. A comma inside the keys separates alternatives, as in "Ctrl+Z,Alt+Backspace".
constexpr auto kCommands = std::to_array<Command>({
    // File.
    Row(cmd::FileNew, "", "", Everywhere, None, Always, "files_and_documents.htm#new"),
    Row(cmd::FileNewMarketSystem, "&New QVX File", "Ctrl+N", Everywhere, None, Always, "files_and_documents.htm#new"),
    Row(cmd::FileNewPortfolio, "New Port&folio", "Ctrl+Shift+N", Everywhere, None, Always,
        "files_and_documents.htm#new"),
    Tool(Row(cmd::FileNewSameType, "", "", Everywhere, None, Always, "files_and_documents.htm#new"), 10,
         "Open new file", {"+", kFile}),
    Tool(Row(cmd::FileOpen, "&Open...", "Ctrl+O", Everywhere, None, Always, "files_and_documents.htm#open"), 11,
         "Open", {"O", kFile}),
    Row(cmd::FileClose, "&Close", "", Everywhere, None, Own, "files_and_documents.htm#save"),
    Tool(Row(cmd::FileSave, "&Save", "Ctrl+S", Everywhere, None, Own, "files_and_documents.htm#save"), 12, "Save",
         {"S", kFile}),
    Row(cmd::FileSaveAs, "Save &As...", "", Everywhere, None, Own, "files_and_documents.htm#save"),
    Row(cmd::ExportReport, "&Export Analysis Report...", "Ctrl+E", Documents, None, Own,
        "reports_export.htm#analysis"),
    Tool(Row(cmd::FilePrint, "&Print...", "Ctrl+P", Everywhere, None, Own, "printing.htm#print"), 21, "Print",
         {"P", kEdit}),
    Control(cmd::FilePrintDirect, "printing.htm#print"),
    Row(cmd::FilePrintPreview, "Print Pre&view", "", Everywhere, None, Own, "printing.htm#preview"),
    Row(cmd::FilePrintSetup, "P&rint Setup...", "", Everywhere, None, Always, "printing.htm#setup"),
    Row(cmd::FileProperties, "Properties...", "", Everywhere, None, Own, "file_properties.htm"),
    Row(cmd::AppExit, "E&xit", "", Everywhere, None, Always, "files_and_documents.htm#exit"),
    // Edit: keys and the toolbar only.
    InContextMenuAs(WithDocumentKeys(Tool(Row(cmd::EditCopy, "", "Ctrl+C", Everywhere, None, Always,
                                              "main_window.htm#edit"),
                                          20, "Copy", {"C", kEdit}),
                                     "Ctrl+Ins"),
                    "Copy"),
    WithDocumentKeys(Row(cmd::EditCut, "", "Ctrl+X", Everywhere, None, Always, "main_window.htm#edit"), "Shift+Del"),
    WithDocumentKeys(Row(cmd::EditPaste, "", "Ctrl+V", Everywhere, None, Always, "main_window.htm#edit"),
                     "Shift+Ins"),
    Row(cmd::EditUndo, "", "Ctrl+Z,Alt+Backspace", Documents, None, Always, "main_window.htm#edit"),
    // View.
    Row(cmd::ViewEquityTable, "&Equity Table", "Alt+E", MarketSystem, Toggle, Own, "equity_table.htm"),
    Row(cmd::ViewPortEquityTable, "&Equity Table", "Alt+E", Portfolio, Toggle, Own, "equity_table.htm#portfolio"),
    Row(cmd::ViewPerformanceResults, "&Performance Results", "Alt+P", MarketSystem, Toggle, Own,
        "results_window.htm"),
    Row(cmd::ViewPortPerformanceResults, "&Performance Results", "Alt+P", Portfolio, Toggle, Own,
        "port_results_window.htm"),
    Row(cmd::MonteCarloResults, "&Monte Carlo Results", "Alt+M", Documents, None, MonteCarloValid,
        "monte_carlo_results.htm"),
    Row(cmd::OptimizationResults, "Optimi&zation Results", "Alt+O", Documents, None, OptimizationValid,
        "optimization_results.htm"),
    Tool(Row(cmd::RandomizeTrades, "&Randomize Trade Order", "Ctrl+R", Documents, None, HoldsTrades,
             "market_system_window.htm#order"),
         50, "Randomize", {"R", kOrder}),
    Tool(Row(cmd::RestoreOrder, "Restore &Original Order", "Ctrl+Shift+R", Documents, None, Randomized,
             "market_system_window.htm#order"),
         51, "Restore", {"1..", kOrder}),
    Tool(Row(cmd::ZoomIn, "Zoom &In", "Alt+Z", Documents, None, ZoomIn, "market_system_window.htm#zoom"), 60,
         "Zoom in", {"+", kZoom}),
    Tool(Row(cmd::ZoomOut, "Zoom O&ut", "Ctrl+Alt+Z", Documents, None, ZoomOut, "market_system_window.htm#zoom"), 61,
         "Zoom out", {"-", kZoom}),
    Row(cmd::FormatChart, "&Format Chart...", "Ctrl+F", Documents, None, Own, "format_chart.htm"),
    Row(cmd::EquityCurveSelection, "Equity &Curve Selection...", "Ctrl+K", Portfolio, None, HoldsTrades,
        "equity_curve_selection.htm"),
    Row(cmd::HelpGettingStarted, "&Getting Started Screen...", "Ctrl+G", Documents, None, Always, "welcome.htm"),
    Row(cmd::ViewToolbar, "&Toolbar", "", Everywhere, Toggle, Own, "main_window.htm#view"),
    Row(cmd::ViewSummaryPane, "Summar&y Pane", "", Everywhere, Toggle, Own, "summary_pane.htm"),
    Row(cmd::ViewStatusBar, "&Status Bar", "", Everywhere, Toggle, Own, "main_window.htm#view"),
    Tool(Row(cmd::ViewCustomize, "Customize...", "", Everywhere, None, Always, "customize.htm"), 80, "", kNoIcon),
    Style(cmd::AppLookWin2000, "Windows 2000", "Windows 2000 style"),
    Style(cmd::AppLookOfficeXP, "Office XP", "Office XP style"),
    Style(cmd::AppLookWinXP, "Windows XP", "Windows XP style"),
    Style(cmd::AppLookOffice2003, "Office 2003", "Office 2003 style"),
    Style(cmd::AppLookVS2005, "Visual Studio 2005", "Visual Studio 2005 style"),
    Style(cmd::AppLookBlue, "Blue Style", "Office 2007 style, blue"),
    Style(cmd::AppLookBlack, "Black Style", "Office 2007 style, black"),
    Style(cmd::AppLookSilver, "Silver Style", "Office 2007 style, silver"),
    Style(cmd::AppLookAqua, "Aqua Style", "Office 2007 style, aqua"),
    // Trades (market systems).
    Row(cmd::DataSource, "&Data Source...", "Ctrl+Alt+D", MarketSystem, None, Own, "data_source.htm"),
    Row(cmd::EditAddTrades, "&Edit/Add...", "Ctrl+Alt+E", MarketSystem, None, Own, "edit_add_trades.htm"),
    Row(cmd::ImportTrades, "&Import...", "Ctrl+Alt+I", MarketSystem, None, Own, "import_export_trades.htm#import"),
    Row(cmd::ExportTrades, "E&xport...", "Ctrl+Alt+X", MarketSystem, None, Own, "import_export_trades.htm#export"),
    Row(cmd::TradesFromStatistics, "Create &Trades From Statistics...", "Ctrl+Alt+T", MarketSystem, None, Own,
        "trades_from_statistics.htm"),
    Row(cmd::TradeRisks, "Specify Trade &Risks...", "Ctrl+Alt+R", MarketSystem, None, Own, "trade_risks.htm"),
    Row(cmd::ClearAllTrades, "&Clear All", "", MarketSystem, None, Own, "data_source.htm#clear"),
    InContextMenuAs(Row(cmd::ReloadFromFile, "Reload From &File", "Alt+R", MarketSystem, None, Own,
                        "data_source.htm#reload"),
                    "Reload"),
    // Analysis (market systems).
    Tool(Row(cmd::Setup, "&Setup...", "F2", MarketSystem, None, Own, "analysis_setup.htm"), 30, "MS Setup",
         {"Set", kSystem}),
    Tool(Row(cmd::PositionSizing, "&Position Sizing...", "F3", MarketSystem, None, Own, "position_sizing.htm"), 31,
         "Position Sizing", {"PS", kSystem}),
    Row(cmd::DependencyRules, "&Dependency Rules...", "F9", MarketSystem, None, Own, "dependency_rules.htm"),
    Row(cmd::MonteCarloAnalysis, "&Monte Carlo Analysis", "F4", MarketSystem, None, HoldsTrades, "monte_carlo.htm"),
    Row(cmd::ParameterStudies, "Pa&rameter Studies...", "F5", MarketSystem, None, Own, "parameter_studies.htm"),
    Tool(Row(cmd::OptimizePositionSizing, "&Optimize Position Sizing...", "F7", MarketSystem, None, Optimizable,
             "optimize_sizing.htm"),
         32, "Optimize MS", {"Opt", kSystem}),
    Tool(Row(cmd::TradeSize, "Trade Si&ze...", "F11", MarketSystem, None, Own, "trade_size.htm"), 33, "Get MS Size",
         {"Sz", kSystem}),
    // Portfolio.
    Tool(Row(cmd::PortfolioSetup, "&Setup...", "F2", Portfolio, None, Own, "portfolio_setup.htm"), 40,
         "Setup Portfolio", {"Set", kPort}),
    Tool(Row(cmd::PortfolioPositionSizing, "&Position Sizing...", "F3", Portfolio, None, Own,
             "port_position_sizing.htm"),
         41, "Portfolio Position Sizing", {"PS", kPort}),
    Row(cmd::PortfolioDependencyRules, "&Dependency Rules...", "F9", Portfolio, None, Own,
        "dependency_rules.htm#portfolio"),
    Row(cmd::PortfolioMonteCarlo, "&Monte Carlo Analysis", "F4", Portfolio, None, HoldsTrades,
        "monte_carlo.htm#portfolio"),
    Tool(Row(cmd::PortfolioOptimize, "&Optimize Position Sizing...", "F7", Portfolio, None, Optimizable,
             "port_optimize.htm"),
         42, "Optimize Portfolio", {"Opt", kPort}),
    Tool(Row(cmd::PortfolioTradeSize, "Trade Si&ze...", "F11", Portfolio, None, Own, "port_trade_size.htm"), 43,
         "Get Port Sizes", {"Sz", kPort}),
    Row(cmd::PortfolioReload, "&Reload", "Alt+R", Portfolio, None, Own, "portfolios.htm#reload"),
    // Window.
    Row(cmd::WindowNewHorzTabGroup, "New &Horizontal Tab Group", "", Everywhere, None, Always,
        "main_window.htm#window"),
    Row(cmd::WindowNewVertTabGroup, "New &Vertical Tab Group", "", Everywhere, None, Always,
        "main_window.htm#window"),
    Row(cmd::WindowNew, "&New Window", "", Everywhere, None, Always, "main_window.htm#window"),
    Row(cmd::WindowSplit, "S&plit", "", Everywhere, Toggle, Own, "main_window.htm#window"),
    Row(cmd::WindowManager, "Windows...", "", Everywhere, None, Always, "windows_dialog.htm"),
    Row(cmd::NextPane, "", "F6", Documents, None, Own, "main_window.htm#window"),
    Row(cmd::PrevPane, "", "Shift+F6", Documents, None, Own, "main_window.htm#window"),
    // Help.
    Row(cmd::HelpFinder, "&Help Topics", "", Everywhere, None, Always, "using_help.htm"),
    Row(cmd::Help, "", "F1", Everywhere, None, Always, "using_help.htm"),
    Row(cmd::DefaultHelp, "", "", Everywhere, None, Always, "using_help.htm"),
    Tool(Row(cmd::ContextHelp, "", "Shift+F1", Everywhere, None, Always, "using_help.htm#context"), 71, "Help",
         {"?", kHelp}),
    Tool(Row(cmd::AppAbout, "&About QVX...", "", Everywhere, None, Always, "about.htm"), 70, "About", {"i", kHelp}),
    // The chart toolbar's controls.
    Control(cmd::ChartToolbar, "chart_toolbar.htm"),
    Control(cmd::EquityType, "chart_toolbar.htm#equitytype"),
    Control(cmd::PlotType, "chart_toolbar.htm#plottype"),
    Control(cmd::PlotScale, "chart_toolbar.htm#scale"),
    Control(cmd::FirstTrade, "chart_toolbar.htm#range"),
    Control(cmd::LastTrade, "chart_toolbar.htm#range"),
    Control(cmd::StartDate, "chart_toolbar.htm#range"),
    Control(cmd::EndDate, "chart_toolbar.htm#range"),
    Control(cmd::RecalculateRange, "chart_toolbar.htm#range"),
});

// Compares each row with those after it, so each pair is looked at once: three rows take three
// comparisons. The cost grows with the square of the table but falls on the compiler alone. Only
// ids are compared; keys given twice for the same kind of document would pass.
constexpr bool EachIdOnce() {
  for (std::size_t i = 0; i < kCommands.size(); ++i)
    for (std::size_t j = i + 1; j < kCommands.size(); ++j)
      if (kCommands[i].id == kCommands[j].id) return false;
  return true;
}
// Without this, Find would return the first of two rows with one id and the second could never be
// reached through it. Constants sharing a number, such as AppLookFirst and AppLookWin2000, are
// noticed only if both get a row.
static_assert(EachIdOnce(), "a command is declared twice");

}  // namespace

// A view of the table itself, in row order and without a copy. The table has static storage, so
// the view stays valid for as long as the program runs.
std::span<const Command> All() { return kCommands; }

// Searches the rows from the top. The pointer leads into the table, so the caller must not free it
// and may keep it. Ids without a row, such as those from FileMruFirst to FileMruLast, give null,
// which callers have to check for.
const Command* Find(int id) {
  // The loop variable has to be a reference: the address of a copy would be dangling once the
  // function returns.
  for (const Command& c : kCommands)
    if (c.id == id) return &c;
  return nullptr;
}

// Turns a menu caption into plain text by dropping the & that marks the access key: "Save &As..."
// becomes "Save As...". A doubled && stands for one real ampersand and is kept as such. The
// caption must not be null; an empty one gives an empty string.
std::string PlainCaption(const char* caption) {
  std::string s;
  for (const char* p = caption; *p; ++p) {
    if (*p == '&') {
      // Looking one character ahead stays within the string, since after a final & comes the
      // terminating zero. Such a final & is dropped like any other single one.
      if (p[1] != '&') continue;
      // Steps onto the second & of a pair, which is then appended below. For "A&&B" the result is
      // "A&B"; without this step the second & would be examined again as a marker of its own.
      ++p;
    }
    s += *p;
  }
  return s;
}

// The text for a command in a context menu, returned as a string of its own. An id without a row
// gives an empty string, and so does a row with neither a context caption nor a menu caption, such
// as FileNew.
std::string ContextCaption(int id) {
  const Command* c = Find(id);
  if (!c) return {};
  // Only a null context falls back on the menu caption; an empty one would be taken as given. So
  // ReloadFromFile gives "Reload", while DataSource, which sets none, gives "Data Source..." from
  // "&Data Source...". A context caption is not passed through PlainCaption, so it must be written
  // without access-key marks.
  return c->context ? c->context : PlainCaption(c->caption);
}

}  // namespace commands
