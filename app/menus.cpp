#include "app/menus.h"

#include <map>
#include <set>

#include "platform/commandids.h"

namespace menus {
namespace {

const Item sep{kSeparator, "", {}};

Item newMenu() { return {kSubmenu, "&New", {{cmd::FileNewMarketSystem, "&New QVX File\tCtrl+N", {}}, {cmd::FileNewPortfolio, "New Port&folio\tCtrl+Shift+N", {}}}}; }

Item styleMenu() {
  return {kSubmenu,
          "Application Style",
          {{cmd::AppLookWin2000, "Windows 2000", {}},
           {cmd::AppLookOfficeXP, "Office XP", {}},
           {cmd::AppLookWinXP, "Windows XP", {}},
           {cmd::AppLookOffice2003, "Office 2003", {}},
           {cmd::AppLookVS2005, "Visual Studio 2005", {}},
           {kSubmenu,
            "Office 2007",
            {{cmd::AppLookBlue, "Blue Style", {}},
             {cmd::AppLookBlack, "Black Style", {}},
             {cmd::AppLookSilver, "Silver Style", {}},
             {cmd::AppLookAqua, "Aqua Style", {}}}}}};
}

Item helpMenu() {
  return {kSubmenu, "&Help", {{cmd::HelpFinder, "&Help Topics\tF1", {}}, sep, {cmd::AppAbout, "&About QVX...", {}}}};
}

Item windowMenu() {
  return {kSubmenu,
          "&Window",
          {{cmd::WindowNewHorzTabGroup, "New &Horizontal Tab Group", {}},
           {cmd::WindowNewVertTabGroup, "New &Vertical Tab Group", {}},
           sep,
           {cmd::WindowNew, "&New Window", {}},
           {cmd::WindowSplit, "S&plit", {}},
           {kWindowList, "", {}}}};
}

Item documentFileMenu() {
  return {kSubmenu,
          "&File",
          {newMenu(),
           {cmd::FileOpen, "&Open...\tCtrl+O", {}},
           {cmd::FileClose, "&Close", {}},
           {cmd::FileSave, "&Save\tCtrl+S", {}},
           {cmd::FileSaveAs, "Save &As...", {}},
           sep,
           {cmd::ExportReport, "&Export Analysis Report...\tCtrl+E", {}},
           sep,
           {cmd::FilePrint, "&Print...\tCtrl+P", {}},
           {cmd::FilePrintPreview, "Print Pre&view", {}},
           {cmd::FilePrintSetup, "P&rint Setup...", {}},
           sep,
           {cmd::FileProperties, "Properties...", {}},
           sep,
           {kRecentFiles, "Recent File", {}},
           sep,
           {cmd::AppExit, "E&xit", {}}}};
}

std::vector<Item> documentViewTail() {
  return {{cmd::HelpGettingStarted, "&Getting Started Screen...\tCtrl+G", {}},
          sep,
          {cmd::ViewToolbar, "&Toolbar", {}},
          {cmd::ViewSummaryPane, "Summar&y Pane", {}},
          {cmd::ViewStatusBar, "&Status Bar", {}},
          {cmd::ViewCustomize, "Customize...", {}},
          styleMenu()};
}

std::vector<Item> documentViewHead(int equityTable, int results) {
  return {{equityTable, "&Equity Table\tAlt+E", {}},
          sep,
          {results, "&Performance Results\tAlt+P", {}},
          {cmd::MonteCarloResults, "&Monte Carlo Results\tAlt+M", {}},
          {cmd::OptimizationResults, "Optimi&zation Results\tAlt+O", {}},
          sep,
          {cmd::RandomizeTrades, "&Randomize Trade Order\tCtrl+R", {}},
          {cmd::RestoreOrder, "Restore &Original Order\tCtrl+Shift+R", {}},
          sep,
          {cmd::ZoomIn, "Zoom &In\tAlt+Z", {}},
          {cmd::ZoomOut, "Zoom O&ut\tCtrl+Alt+Z", {}},
          sep,
          {cmd::FormatChart, "&Format Chart...\tCtrl+F", {}}};
}

std::vector<Item> build(int set) {
  if (set == kMainSet) {
    return {{kSubmenu,
             "&File",
             {newMenu(),
              {cmd::FileOpen, "&Open...\tCtrl+O", {}},
              sep,
              {cmd::FilePrintSetup, "P&rint Setup...", {}},
              sep,
              {kRecentFiles, "Recent File", {}},
              sep,
              {cmd::FileClose, "&Close", {}},
              {cmd::AppExit, "E&xit", {}}}},
            {kSubmenu,
             "&View",
             {{cmd::ViewToolbar, "&Toolbar", {}},
              {cmd::ViewStatusBar, "&Status Bar", {}},
              {cmd::ViewCustomize, "Customize...", {}},
              styleMenu()}},
            helpMenu()};
  }
  const bool port = set == kPortfolioSet;
  std::vector<Item> view = documentViewHead(port ? cmd::ViewPortEquityTable : cmd::ViewEquityTable,
                                            port ? cmd::ViewPortPerformanceResults : cmd::ViewPerformanceResults);
  if (port) view.push_back({cmd::EquityCurveSelection, "Equity &Curve Selection...\tCtrl+K", {}});
  for (Item& i : documentViewTail()) view.push_back(std::move(i));
  std::vector<Item> bar{documentFileMenu(), {kSubmenu, "&View", view}};
  if (port) {
    bar.push_back({kSubmenu,
                   "&Portfolio",
                   {{cmd::PortfolioSetup, "&Setup...\tF2", {}},
                    sep,
                    {cmd::PortfolioPositionSizing, "&Position Sizing...\tF3", {}},
                    {cmd::PortfolioDependencyRules, "&Dependency Rules...\tF9", {}},
                    sep,
                    {cmd::PortfolioMonteCarlo, "&Monte Carlo Analysis\tF4", {}},
                    {cmd::PortfolioOptimize, "&Optimize Position Sizing...\tF7", {}},
                    sep,
                    {cmd::PortfolioTradeSize, "Trade Si&ze...\tF11", {}},
                    sep,
                    {cmd::PortfolioReload, "&Reload\tAlt+R", {}}}});
  } else {
    bar.push_back({kSubmenu,
                   "&Trades",
                   {{cmd::DataSource, "&Data Source...\tCtrl+Alt+D", {}},
                    {cmd::EditAddTrades, "&Edit/Add...\tCtrl+Alt+E", {}},
                    sep,
                    {cmd::ImportTrades, "&Import...\tCtrl+Alt+I", {}},
                    {cmd::ExportTrades, "E&xport...\tCtrl+Alt+X", {}},
                    sep,
                    {cmd::TradesFromStatistics, "Create &Trades From Statistics...\tCtrl+Alt+T", {}},
                    {cmd::TradeRisks, "Specify Trade &Risks...\tCtrl+Alt+R", {}},
                    sep,
                    {cmd::ClearAllTrades, "&Clear All", {}},
                    sep,
                    {cmd::ReloadFromFile, "Reload From &File\tAlt+R", {}}}});
    bar.push_back({kSubmenu,
                   "&Analysis",
                   {{cmd::Setup, "&Setup...\tF2", {}},
                    sep,
                    {cmd::PositionSizing, "&Position Sizing...\tF3", {}},
                    {cmd::DependencyRules, "&Dependency Rules...\tF9", {}},
                    sep,
                    {cmd::MonteCarloAnalysis, "&Monte Carlo Analysis\tF4", {}},
                    {cmd::ParameterStudies, "Pa&rameter Studies...\tF5", {}},
                    {cmd::OptimizePositionSizing, "&Optimize Position Sizing...\tF7", {}},
                    sep,
                    {cmd::TradeSize, "Trade Si&ze...\tF11", {}}}});
  }
  bar.push_back(windowMenu());
  bar.push_back(helpMenu());
  return bar;
}

std::vector<Shortcut> buildShortcuts(int set) {
  std::vector<Shortcut> s{{"Ctrl+N", cmd::FileNewMarketSystem}, {"Ctrl+Shift+N", cmd::FileNewPortfolio},
                          {"Ctrl+O", cmd::FileOpen},             {"Ctrl+S", cmd::FileSave},
                          {"Ctrl+P", cmd::FilePrint},            {"Ctrl+C", cmd::EditCopy},
                          {"Ctrl+X", cmd::EditCut},              {"Ctrl+V", cmd::EditPaste},
                          {"F1", cmd::Help},                     {"Shift+F1", cmd::ContextHelp}};
  if (set == kMainSet) return s;
  const std::vector<Shortcut> doc{
      {"Ctrl+Ins", cmd::EditCopy},  {"Shift+Del", cmd::EditCut},    {"Shift+Ins", cmd::EditPaste},
      {"Ctrl+Z", cmd::EditUndo},    {"Alt+Backspace", cmd::EditUndo}, {"F6", cmd::NextPane},
      {"Shift+F6", cmd::PrevPane},  {"Ctrl+E", cmd::ExportReport},  {"Ctrl+F", cmd::FormatChart},
      {"Ctrl+G", cmd::HelpGettingStarted}, {"Alt+M", cmd::MonteCarloResults}, {"Alt+O", cmd::OptimizationResults},
      {"Ctrl+R", cmd::RandomizeTrades}, {"Ctrl+Shift+R", cmd::RestoreOrder}, {"Alt+Z", cmd::ZoomIn},
      {"Ctrl+Alt+Z", cmd::ZoomOut}};
  s.insert(s.end(), doc.begin(), doc.end());
  const std::vector<Shortcut> own =
      set == kPortfolioSet
          ? std::vector<Shortcut>{{"F2", cmd::PortfolioSetup},          {"F3", cmd::PortfolioPositionSizing},
                                  {"F4", cmd::PortfolioMonteCarlo},     {"F7", cmd::PortfolioOptimize},
                                  {"F9", cmd::PortfolioDependencyRules}, {"F11", cmd::PortfolioTradeSize},
                                  {"Alt+R", cmd::PortfolioReload},      {"Alt+E", cmd::ViewPortEquityTable},
                                  {"Alt+P", cmd::ViewPortPerformanceResults}, {"Ctrl+K", cmd::EquityCurveSelection}}
          : std::vector<Shortcut>{{"F2", cmd::Setup},
                                  {"F3", cmd::PositionSizing},
                                  {"F4", cmd::MonteCarloAnalysis},
                                  {"F5", cmd::ParameterStudies},
                                  {"F7", cmd::OptimizePositionSizing},
                                  {"F9", cmd::DependencyRules},
                                  {"F11", cmd::TradeSize},
                                  {"Alt+R", cmd::ReloadFromFile},
                                  {"Alt+E", cmd::ViewEquityTable},
                                  {"Alt+P", cmd::ViewPerformanceResults},
                                  {"Ctrl+Alt+D", cmd::DataSource},
                                  {"Ctrl+Alt+E", cmd::EditAddTrades},
                                  {"Ctrl+Alt+I", cmd::ImportTrades},
                                  {"Ctrl+Alt+X", cmd::ExportTrades},
                                  {"Ctrl+Alt+T", cmd::TradesFromStatistics},
                                  {"Ctrl+Alt+R", cmd::TradeRisks}};
  s.insert(s.end(), own.begin(), own.end());
  return s;
}

void collect(const std::vector<Item>& items, std::map<int, std::string>& captions) {
  for (const Item& i : items) {
    if (i.id == kSubmenu) {
      collect(i.items, captions);
    } else if (i.id > 0 && !captions.count(i.id)) {
      captions[i.id] = i.text.substr(0, i.text.find('\t'));
    }
  }
}

const std::map<int, std::string>& captions() {
  static const std::map<int, std::string> all = [] {
    std::map<int, std::string> c;
    for (int set : {kMarketSystemSet, kPortfolioSet, kMainSet}) collect(MenuBar(set), c);
    return c;
  }();
  return all;
}

}  // namespace

const std::vector<Item>& MenuBar(int set) {
  static const std::vector<Item> main = build(kMainSet), market = build(kMarketSystemSet),
                                 port = build(kPortfolioSet);
  return set == kPortfolioSet ? port : set == kMarketSystemSet ? market : main;
}

const std::vector<Shortcut>& Shortcuts(int set) {
  static const std::vector<Shortcut> main = buildShortcuts(kMainSet), market = buildShortcuts(kMarketSystemSet),
                                     port = buildShortcuts(kPortfolioSet);
  return set == kPortfolioSet ? port : set == kMarketSystemSet ? market : main;
}

std::vector<int> AllCommandIds() {
  std::set<int> ids;
  for (const auto& [id, text] : captions()) ids.insert(id);
  for (int set : {kMainSet, kMarketSystemSet, kPortfolioSet})
    for (const Shortcut& s : Shortcuts(set)) ids.insert(s.id);
  for (const ToolButton& b : MainToolbar())
    if (b.id) ids.insert(b.id);
  for (int id : {cmd::FileNew, cmd::WindowManager, cmd::DefaultHelp}) ids.insert(id);
  return {ids.begin(), ids.end()};
}

std::string Caption(int id) {
  auto it = captions().find(id);
  return it == captions().end() ? std::string() : it->second;
}

const std::vector<ToolButton>& MainToolbar() {
  static const std::vector<ToolButton> bar{
      {cmd::FileNewSameType, "Open new file"}, {cmd::FileOpen, "Open"}, {cmd::FileSave, "Save"}, {0, ""},
      {cmd::EditCopy, "Copy"}, {cmd::FilePrint, "Print"}, {0, ""},
      {cmd::Setup, "MS Setup"}, {cmd::PositionSizing, "Position Sizing"}, {cmd::OptimizePositionSizing, "Optimize MS"},
      {cmd::TradeSize, "Get MS Size"}, {0, ""},
      {cmd::PortfolioSetup, "Setup Portfolio"}, {cmd::PortfolioPositionSizing, "Portfolio Position Sizing"},
      {cmd::PortfolioOptimize, "Optimize Portfolio"}, {cmd::PortfolioTradeSize, "Get Port Sizes"}, {0, ""},
      {cmd::RandomizeTrades, "Randomize"}, {cmd::RestoreOrder, "Restore"}, {0, ""},
      {cmd::ZoomIn, "Zoom in"}, {cmd::ZoomOut, "Zoom out"}, {0, ""},
      {cmd::AppAbout, "About"}, {cmd::ContextHelp, "Help"}};
  return bar;
}

const std::vector<Style>& Styles() {
  static const std::vector<Style> styles{
      {cmd::AppLookWin2000, "Windows 2000", "Windows 2000 style"},
      {cmd::AppLookOfficeXP, "Office XP", "Office XP style"},
      {cmd::AppLookWinXP, "Windows XP", "Windows XP style"},
      {cmd::AppLookOffice2003, "Office 2003", "Office 2003 style"},
      {cmd::AppLookVS2005, "Visual Studio 2005", "Visual Studio 2005 style"},
      {cmd::AppLookBlue, "Blue Style", "Office 2007 style, blue"},
      {cmd::AppLookBlack, "Black Style", "Office 2007 style, black"},
      {cmd::AppLookSilver, "Silver Style", "Office 2007 style, silver"},
      {cmd::AppLookAqua, "Aqua Style", "Office 2007 style, aqua"}};
  return styles;
}

}  // namespace menus
