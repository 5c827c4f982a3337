#include "framework/helptopics.h"

#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QVariant>
#include <QWidget>

#include "platform/commandids.h"

namespace {

const char* const kHelpKeyProperty = "helpKey";

}  // namespace

const std::vector<WindowHelpTopic>& WindowHelpTopics() {
  static const std::vector<WindowHelpTopic> topics{
      // The main window, its bars and panes, and the document windows.
      {"CMainFrame", 0, "main_window.htm"},
      {"MainToolbar", 0, "main_window.htm#toolbar"},
      {"ChartToolbar", 0, "chart_toolbar.htm"},
      {"SummaryPane", 0, "summary_pane.htm"},
      {"CQVX3View", 0, "market_system_window.htm"},
      {"CPortView", 0, "portfolio_window.htm"},
      {"helpWindow", 0, "using_help.htm"},
      {"WindowsDlg", 0, "windows_dialog.htm"},
      {"CustomizeDlg", 0, "customize.htm"},
      {"IntroHelpDlg", 235, "welcome.htm"},
      {"CAboutDlg", 100, "about.htm"},
      {"FilePropsDlg", 335, "file_properties.htm"},
      {"PrintDialog", 0, "printing.htm#print"},
      {"PrintPreviewDialog", 0, "printing.htm#preview"},
      {"PrintSetup", 0, "printing.htm#setup"},
      {"OpenFilesDialog", 0, "files_and_documents.htm#open"},
      {"SaveAsDialog", 0, "files_and_documents.htm#save"},
      {"ExportReportDialog", 0, "reports_export.htm#formats"},
      // Results and report windows.
      {"SimResultsDialog", 197, "results_window.htm"},
      {"PortResultsDialog", 272, "port_results_window.htm"},
      {"EquityTableDialog", 0, "equity_table.htm"},
      {"PortEquityTable", 0, "equity_table.htm#portfolio"},
      {"QVXReportDlgNoTabs", 0, "reports_export.htm"},
      {"MonteCarloResults", 208, "monte_carlo_results.htm"},
      {"PortMonteCarloResults", 0, "monte_carlo_results.htm#portfolio"},
      {"OptimizationResults", 0, "optimization_results.htm"},
      {"PortOptimizationResults", 0, "optimization_results.htm#portfolio"},
      // Trade data.
      {"TradesFileFormatDlg", 0, "trades_file_format.htm"},
      {"DataLabels", 0, "trades_file_format.htm#labels"},
      {"SetupTradesDlg", 0, "data_source.htm"},
      {"ReplaceDialog", 139, "data_source.htm#replace"},
      {"OpenTextFilesDlg", 0, "file_creation_options.htm"},
      {"EditAddDialog", 0, "edit_add_trades.htm"},
      {"SetDateRangeDlg", 0, "edit_add_trades.htm#daterange"},
      {"EditTradeDialog", 0, "edit_trade.htm"},
      {"MakeTradesDialog", 143, "trades_from_statistics.htm"},
      {"TradeRisksDialog", 0, "trade_risks.htm"},
      // Analysis of a market system.
      {"SetupDialog", 0, "analysis_setup.htm"},
      {"SetupDialogP2", 0, "analysis_setup.htm#input"},
      {"SetupDialogP1", 0, "analysis_setup.htm#account"},
      {"SetupDialogP3", 0, "analysis_setup.htm#options"},
      {"PosSizeDialog", 0, "position_sizing.htm"},
      {"PosSizeDialogP1", 0, "position_sizing.htm#method"},
      {"PosSizeDialogP3", 0, "position_sizing.htm#crossovers"},
      {"DependDialog", 0, "dependency_rules.htm"},
      {"PortDepDialog", 0, "dependency_rules.htm#portfolio"},
      {"OptimalPSDialog", 0, "optimize_sizing.htm"},
      {"ParamStudiesDialog", 211, "parameter_studies.htm"},
      {"TradeSizeDialog", 216, "trade_size.htm"},
      // Portfolios.
      {"PortSetupDlg", 0, "portfolio_setup.htm"},
      {"PortSetupDlgP1", 0, "portfolio_setup.htm#systems"},
      {"PortSetupDlgP2", 0, "portfolio_setup.htm#settings"},
      {"PortPSDialog", 0, "port_position_sizing.htm"},
      {"PortPSDialogP1", 0, "port_position_sizing.htm#methods"},
      {"PortPSDialogP2", 0, "port_position_sizing.htm#crossovers"},
      {"PortPSMethDlg", 0, "port_position_sizing.htm#member"},
      {"PSSetAllDialog", 0, "port_position_sizing.htm#setall"},
      {"PortOptPSDialog", 0, "port_optimize.htm"},
      {"PortTradeSize", 0, "port_trade_size.htm"},
      // Charts.
      {"ViewFormatDialog", 0, "format_chart.htm"},
      {"ViewFormatDialogP1", 190, "format_chart.htm#fonts"},
      {"ViewFormatDialogP2", 191, "format_chart.htm#colors"},
      {"EqCurveSelectDlg", 269, "equity_curve_selection.htm"},
  };
  return topics;
}

const std::vector<CommandHelpTopic>& CommandHelpTopics() {
  using namespace cmd;
  static const std::vector<CommandHelpTopic> topics{
      // File.
      {FileNew, "files_and_documents.htm#new"},
      {FileNewMarketSystem, "files_and_documents.htm#new"},
      {FileNewPortfolio, "files_and_documents.htm#new"},
      {FileNewSameType, "files_and_documents.htm#new"},
      {FileOpen, "files_and_documents.htm#open"},
      {FileClose, "files_and_documents.htm#save"},
      {FileSave, "files_and_documents.htm#save"},
      {FileSaveAs, "files_and_documents.htm#save"},
      {FileProperties, "file_properties.htm"},
      {ExportReport, "reports_export.htm#analysis"},
      {FilePrint, "printing.htm#print"},
      {FilePrintDirect, "printing.htm#print"},
      {FilePrintPreview, "printing.htm#preview"},
      {FilePrintSetup, "printing.htm#setup"},
      {AppExit, "files_and_documents.htm#exit"},
      // Edit, window and help.
      {EditCopy, "main_window.htm#edit"},
      {EditCut, "main_window.htm#edit"},
      {EditPaste, "main_window.htm#edit"},
      {EditUndo, "main_window.htm#edit"},
      {WindowNew, "main_window.htm#window"},
      {WindowSplit, "main_window.htm#window"},
      {WindowManager, "windows_dialog.htm"},
      {WindowNewHorzTabGroup, "main_window.htm#window"},
      {WindowNewVertTabGroup, "main_window.htm#window"},
      {NextPane, "main_window.htm#window"},
      {PrevPane, "main_window.htm#window"},
      {AppAbout, "about.htm"},
      {HelpFinder, "using_help.htm"},
      {Help, "using_help.htm"},
      {DefaultHelp, "using_help.htm"},
      {ContextHelp, "using_help.htm#context"},
      {HelpGettingStarted, "welcome.htm"},
      // View.
      {ViewToolbar, "main_window.htm#view"},
      {ViewStatusBar, "main_window.htm#view"},
      {ViewSummaryPane, "summary_pane.htm"},
      {ViewCustomize, "customize.htm"},
      {AppLookWin2000, "main_window.htm#styles"},
      {AppLookOfficeXP, "main_window.htm#styles"},
      {AppLookWinXP, "main_window.htm#styles"},
      {AppLookOffice2003, "main_window.htm#styles"},
      {AppLookVS2005, "main_window.htm#styles"},
      {AppLookBlue, "main_window.htm#styles"},
      {AppLookBlack, "main_window.htm#styles"},
      {AppLookSilver, "main_window.htm#styles"},
      {AppLookAqua, "main_window.htm#styles"},
      {ViewEquityTable, "equity_table.htm"},
      {ViewPortEquityTable, "equity_table.htm#portfolio"},
      {ViewPerformanceResults, "results_window.htm"},
      {ViewPortPerformanceResults, "port_results_window.htm"},
      {MonteCarloResults, "monte_carlo_results.htm"},
      {OptimizationResults, "optimization_results.htm"},
      {RandomizeTrades, "market_system_window.htm#order"},
      {RestoreOrder, "market_system_window.htm#order"},
      {ZoomIn, "market_system_window.htm#zoom"},
      {ZoomOut, "market_system_window.htm#zoom"},
      {FormatChart, "format_chart.htm"},
      {EquityCurveSelection, "equity_curve_selection.htm"},
      // Chart toolbar.
      {ChartToolbar, "chart_toolbar.htm"},
      {EquityType, "chart_toolbar.htm#equitytype"},
      {PlotType, "chart_toolbar.htm#plottype"},
      {PlotScale, "chart_toolbar.htm#scale"},
      {FirstTrade, "chart_toolbar.htm#range"},
      {LastTrade, "chart_toolbar.htm#range"},
      {StartDate, "chart_toolbar.htm#range"},
      {EndDate, "chart_toolbar.htm#range"},
      {RecalculateRange, "chart_toolbar.htm#range"},
      // Trades.
      {DataSource, "data_source.htm"},
      {EditAddTrades, "edit_add_trades.htm"},
      {ImportTrades, "import_export_trades.htm#import"},
      {ExportTrades, "import_export_trades.htm#export"},
      {TradesFromStatistics, "trades_from_statistics.htm"},
      {TradeRisks, "trade_risks.htm"},
      {ClearAllTrades, "data_source.htm#clear"},
      {ReloadFromFile, "data_source.htm#reload"},
      // Analysis.
      {Setup, "analysis_setup.htm"},
      {PositionSizing, "position_sizing.htm"},
      {DependencyRules, "dependency_rules.htm"},
      {MonteCarloAnalysis, "monte_carlo.htm"},
      {ParameterStudies, "parameter_studies.htm"},
      {OptimizePositionSizing, "optimize_sizing.htm"},
      {TradeSize, "trade_size.htm"},
      // Portfolio.
      {PortfolioSetup, "portfolio_setup.htm"},
      {PortfolioPositionSizing, "port_position_sizing.htm"},
      {PortfolioDependencyRules, "dependency_rules.htm#portfolio"},
      {PortfolioMonteCarlo, "monte_carlo.htm#portfolio"},
      {PortfolioOptimize, "port_optimize.htm"},
      {PortfolioTradeSize, "port_trade_size.htm"},
      {PortfolioReload, "portfolios.htm#reload"},
  };
  return topics;
}

void SetHelpKey(QWidget* widget, const char* key) { widget->setProperty(kHelpKeyProperty, QString::fromLatin1(key)); }

QString HelpPageForWidget(const QWidget* widget) {
  // The tabs of tabbed pages lie beside the pages, not in them: they stand for the page shown
  // (inside the scroll area that holds it, on a property sheet).
  const auto* tabs = qobject_cast<const QTabWidget*>(widget);
  if (!tabs && qobject_cast<const QTabBar*>(widget)) tabs = qobject_cast<const QTabWidget*>(widget->parentWidget());
  if (tabs && tabs->currentWidget()) {
    widget = tabs->currentWidget();
    if (const auto* scroller = qobject_cast<const QScrollArea*>(widget); scroller && scroller->widget())
      widget = scroller->widget();
  }
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    const QVariant key = w->property(kHelpKeyProperty);
    const QString name = key.isValid() ? key.toString() : w->objectName();
    if (name.isEmpty()) continue;
    for (const WindowHelpTopic& t : WindowHelpTopics())
      if (name == QLatin1String(t.key)) return QString::fromLatin1(t.page);
  }
  return QString::fromLatin1(kHelpContentsPage);
}

QString HelpPageForContext(int context) {
  if (context == 0) return QString();
  for (const WindowHelpTopic& t : WindowHelpTopics())
    if (t.context == context) return QString::fromLatin1(t.page);
  return QString();
}

QString HelpPageForCommand(int command) {
  if (command >= cmd::FileMruFirst && command <= cmd::FileMruLast) return QStringLiteral("files_and_documents.htm#open");
  for (const CommandHelpTopic& t : CommandHelpTopics())
    if (t.command == command) return QString::fromLatin1(t.page);
  return QString();
}
