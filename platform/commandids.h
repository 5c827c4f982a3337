/*
 * Gives each command of the program a compile-time integer that the command table builds its rows
 * from and that lookups such as commands::Find take. Saved layouts hold the same numbers, so a
 * constant may be renamed freely but a number must stay as it is once in use. The groups follow
 * the part of the program a command belongs to, not numeric order, so look through the whole
 * header before taking a new number. The constants are inline, so any number of source files can
 * include them and share one definition.
 */
#pragma once
// Command ids of the program. The numbers are kept from the program's command table so that
// toolbar and menu layouts, saved customisations and the later command handlers all agree.
namespace cmd {

// Standard framework commands.
inline constexpr int FileNew = 57600;
inline constexpr int FileOpen = 57601;
inline constexpr int FileClose = 57602;
inline constexpr int FileSave = 57603;
inline constexpr int FileSaveAs = 57604;
inline constexpr int FilePrintSetup = 57606;
inline constexpr int FilePrint = 57607;
inline constexpr int FilePrintDirect = 57608;  // print without the dialog
inline constexpr int FilePrintPreview = 57609;
// The ends of a range, both included, where an entry's index is its id minus FileMruFirst: 57618
// is index 2. The command table has no row for these ids. The range can grow by three numbers at
// most, since 57634 is EditCopy.
inline constexpr int FileMruFirst = 57616;  // 15 entries: 57616 to 57630
inline constexpr int FileMruLast = 57630;
inline constexpr int EditCopy = 57634;
inline constexpr int EditCut = 57635;
inline constexpr int EditPaste = 57637;
inline constexpr int EditUndo = 57643;
inline constexpr int WindowNew = 57648;
inline constexpr int WindowSplit = 57653;
inline constexpr int WindowManager = 57654;
inline constexpr int AppAbout = 57664;
inline constexpr int AppExit = 57665;
inline constexpr int HelpFinder = 57667;
inline constexpr int ContextHelp = 57669;
inline constexpr int Help = 57670;
inline constexpr int DefaultHelp = 57671;
inline constexpr int NextPane = 57680;
inline constexpr int PrevPane = 57681;
inline constexpr int ViewToolbar = 59392;
inline constexpr int ViewStatusBar = 59393;

// Application and main frame.
inline constexpr int HelpGettingStarted = 236;
inline constexpr int FileNewMarketSystem = 247;
inline constexpr int FileNewPortfolio = 248;
inline constexpr int FileNewSameType = 309;
// AppLookFirst and AppLookLast repeat the numbers of the first and last style, so they serve as
// bounds only; a table row for either would clash with that style's own row.
inline constexpr int AppLookFirst = 300;  // styles 300 to 308
inline constexpr int AppLookWin2000 = 300;
inline constexpr int AppLookOfficeXP = 301;
inline constexpr int AppLookWinXP = 302;
inline constexpr int AppLookOffice2003 = 303;
inline constexpr int AppLookVS2005 = 304;
inline constexpr int AppLookBlue = 305;
inline constexpr int AppLookBlack = 306;
inline constexpr int AppLookSilver = 307;
inline constexpr int AppLookAqua = 308;
// Must equal the highest style id. The range cannot simply grow upwards, because 309 is already
// FileNewSameType.
inline constexpr int AppLookLast = 308;
inline constexpr int ViewSummaryPane = 32892;
inline constexpr int WindowNewHorzTabGroup = 32895;
inline constexpr int WindowNewVertTabGroup = 32897;
inline constexpr int ViewCustomize = 32900;
inline constexpr int FileProperties = 32883;

// Results windows of the main frame.
inline constexpr int ViewEquityTable = 145;
inline constexpr int ViewPerformanceResults = 159;
// The portfolio windows have ids of their own, so that the table can give them other help pages
// and other conditions while caption and keys stay the same.
inline constexpr int ViewPortEquityTable = 260;
inline constexpr int ViewPortPerformanceResults = 273;

// Chart toolbar controls.
inline constexpr int ChartToolbar = 32899;
inline constexpr int RecalculateRange = 1471;
inline constexpr int PlotScale = 1309;
inline constexpr int PlotType = 1515;
inline constexpr int EquityType = 1516;
// FirstTrade and LastTrade are two separate controls, each with its own table row, not the ends of
// a range as FileMruFirst and FileMruLast are.
inline constexpr int FirstTrade = 1450;
inline constexpr int LastTrade = 1464;
inline constexpr int StartDate = 1529;
inline constexpr int EndDate = 1530;

// Market-system document and view.
inline constexpr int ExportReport = 210;
inline constexpr int MonteCarloResults = 162;
inline constexpr int OptimizationResults = 172;
inline constexpr int RandomizeTrades = 146;
inline constexpr int RestoreOrder = 147;
inline constexpr int ZoomIn = 221;
inline constexpr int ZoomOut = 222;
inline constexpr int FormatChart = 151;
inline constexpr int DataSource = 278;
inline constexpr int EditAddTrades = 130;
inline constexpr int ImportTrades = 277;
inline constexpr int ExportTrades = 136;
inline constexpr int TradesFromStatistics = 131;
inline constexpr int TradeRisks = 137;
inline constexpr int ClearAllTrades = 138;
inline constexpr int ReloadFromFile = 280;
inline constexpr int Setup = 157;
inline constexpr int PositionSizing = 170;
inline constexpr int DependencyRules = 174;
inline constexpr int MonteCarloAnalysis = 160;
inline constexpr int ParameterStudies = 213;
inline constexpr int OptimizePositionSizing = 167;
inline constexpr int TradeSize = 217;

// Portfolio document and view.
inline constexpr int EquityCurveSelection = 267;
// Portfolio counterparts of Setup, PositionSizing and the others above. No fixed offset links the
// two sets (157 goes with 32872, 170 with 32873), so one id cannot be computed from the other.
inline constexpr int PortfolioSetup = 32872;
inline constexpr int PortfolioPositionSizing = 32873;
inline constexpr int PortfolioDependencyRules = 32874;
inline constexpr int PortfolioMonteCarlo = 32875;
inline constexpr int PortfolioOptimize = 32876;
inline constexpr int PortfolioTradeSize = 32877;
inline constexpr int PortfolioReload = 259;

}  // namespace cmd
