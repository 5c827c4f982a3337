/*
 * Finds the help page for a widget, a numeric context or a command. Two tables serve the lookups,
 * each built on first use and then kept: a fixed list of windows, and a list gathered from the
 * command table. The widget lookup climbs through the parents and falls back to the contents page,
 * so it has an answer even for unknown widgets. The other two return an empty string when nothing
 * matches, which lets the caller try something else.
 */
#include "framework/helptopics.h"

#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QVariant>
#include <QWidget>

#include "platform/commandids.h"
#include "platform/commandtable.h"

namespace {

// Written by SetHelpKey and read by HelpPageForWidget, where it takes precedence over the object
// name.
const char* const kHelpKeyProperty = "helpKey";

}  // namespace

// Each entry gives a key, a context number and a page, with an optional place in the page after
// "#". The key must equal a widget's help key or object name exactly, case included, so renaming a
// window means changing its entry too. A context of 0 means the entry has no number and is found
// by key alone. Searches take the first match, so a key or nonzero number repeated further down
// would not be reached.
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
  static const std::vector<CommandHelpTopic> topics = [] {
    std::vector<CommandHelpTopic> list;
    // Commands with empty help text are left out. HelpPageForCommand then returns an empty string
    // for them, and context help turns to the topic of the clicked widget.
    for (const commands::Command& c : commands::All())
      if (*c.help) list.push_back({c.id, c.help});
    return list;
  }();
  return topics;
}

// The key has an effect only if WindowHelpTopics lists it; setting another key replaces the
// earlier one.
void SetHelpKey(QWidget* widget, const char* key) { widget->setProperty(kHelpKeyProperty, QString::fromLatin1(key)); }

QString HelpPageForWidget(const QWidget* widget) {
  // The tabs of tabbed pages lie beside the pages, not in them: they stand for the page shown
  // (inside the scroll area that holds it, on a property sheet).
  const auto* tabs = qobject_cast<const QTabWidget*>(widget);
  // A click on a tab arrives at the QTabBar, whose parent is the QTabWidget. A bar with another
  // kind of parent leaves tabs null and is looked up like an ordinary widget.
  if (!tabs && qobject_cast<const QTabBar*>(widget)) tabs = qobject_cast<const QTabWidget*>(widget->parentWidget());
  if (tabs && tabs->currentWidget()) {
    // Starting at the shown page gives the closer topic: a page keyed "SetupDialogP2" leads to
    // analysis_setup.htm#input, where starting at the tabs would miss the page and could only find
    // a topic further out.
    widget = tabs->currentWidget();
    // The key sits on the widget inside the scroll area. A search that began at the area would
    // climb away from it.
    if (const auto* scroller = qobject_cast<const QScrollArea*>(widget); scroller && scroller->widget())
      widget = scroller->widget();
  }
  // The nearest listed widget wins, so a pane's topic comes before that of the window around it. A
  // null widget skips the loop and gets the contents page.
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    const QVariant key = w->property(kHelpKeyProperty);
    // A widget with a help key is not tried by its object name as well; if the key is not listed,
    // the search moves on to the parent.
    const QString name = key.isValid() ? key.toString() : w->objectName();
    if (name.isEmpty()) continue;
    for (const WindowHelpTopic& t : WindowHelpTopics())
      if (name == QLatin1String(t.key)) return QString::fromLatin1(t.page);
  }
  return QString::fromLatin1(kHelpContentsPage);
}

QString HelpPageForContext(int context) {
  // Many entries share 0, so searching for it would wrongly return the first of them,
  // main_window.htm. A real number such as 335 gives file_properties.htm.
  if (context == 0) return QString();
  for (const WindowHelpTopic& t : WindowHelpTopics())
    if (t.context == context) return QString::fromLatin1(t.page);
  return QString();
}

QString HelpPageForCommand(int command) {
  // The recent-file commands are a range of ids, both ends included, that share one topic, so they
  // are answered before the table is searched.
  if (command >= cmd::FileMruFirst && command <= cmd::FileMruLast) return QStringLiteral("files_and_documents.htm#open");
  for (const CommandHelpTopic& t : CommandHelpTopics())
    if (t.command == command) return QString::fromLatin1(t.page);
  return QString();
}
