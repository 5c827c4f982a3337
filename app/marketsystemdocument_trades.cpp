// The Trades menu of a market-system document: the data source, importing, reloading, creating
// trades from statistics, trade risks and clearing. The rules live in app/tradecommands.h and the
// dialogs' models; the handlers here run the dialogs and record the change in the document.
#include <optional>

#include "app/analysisexport.h"
#include "app/chartview.h"
#include "app/documentwindow.h"
#include "app/mainwindow.h"
#include "app/marketsystemdocument.h"
#include "app/tradecommands.h"
#include "app/tradeimport.h"
#include "dialogs/editadddialog.h"
#include "dialogs/setuptradesdlg.h"
#include "dialogs/tradestatisticsdialogs.h"
#include "engine/model/tradefilewriter.h"
#include "platform/commandids.h"
#include "framework/dialogrunner.h"
#include "platform/random.h"
#include "platform/uiservices.h"
#include "reports/marketsystemreports.h"
#include "reports/report.h"

namespace {

ReplaceChoice AskReplaceAppendIgnore() {
  ReplaceDialog dialog;
  switch (RunModal(dialog)) {
    case ReplaceDialog::Replace: return ReplaceChoice::Replace;
    case ReplaceDialog::Append: return ReplaceChoice::Append;
    default: return ReplaceChoice::Ignore;
  }
}

// What the trade windows and exported files are named after: the document, or the chart's own
// title when the chart does not take the document's.
std::string DocumentOrChartTitle(MarketSystemDocument& doc) {
  return doc.m_chartFormat.m_bAutoTitle ? doc.title().toStdString() : doc.m_chartFormat.GetTitle(doc.m_system.m_sequence);
}

}  // namespace

void MarketSystemDocument::registerTradeCommands() {
  auto notBusy = [this](int, CommandState& s) { s.enabled = !isBusy(); };
  auto notBusyWithTrades = [this](int, CommandState& s) { s.enabled = !isBusy() && HoldsTrades(m_system); };
  addCommand(cmd::DataSource, [this] { OnDataSource(); }, notBusy);
  addCommand(cmd::EditAddTrades, [this] { OnEditAddTrades(); }, notBusy);
  addCommand(cmd::ImportTrades, [this] { OnImportTrades(); }, notBusy);
  addCommand(cmd::TradesFromStatistics, [this] { OnCreateTradesFromStatistics(); }, notBusy);
  addCommand(cmd::TradeRisks, [this] { OnTradeRisks(); }, notBusyWithTrades);
  addCommand(cmd::ClearAllTrades, [this] { OnClearAllTrades(); }, notBusyWithTrades);
  addCommand(cmd::ExportTrades, [this] { OnExportTrades(); },
             [this](int, CommandState& s) { s.enabled = HoldsTrades(m_system); });  // also while busy
  addCommand(cmd::ReloadFromFile, [this] { OnReloadTrades(); }, [this](int, CommandState& s) {
    s.enabled = !isBusy() && m_system.DataSource().tradesInFile != 0 && HoldsTrades(m_system);
  });
}

void MarketSystemDocument::OnDataSource() {
  SetupTradesDlg dialog(SetupTradesValues::From(m_system));
  if (RunModal(dialog) != QDialog::Accepted) return;
  const TradeCommandResult result = ApplyDataSource(m_system, dialog.values(), AskReplaceAppendIgnore);
  Apply(m_state.TradesChanged(result == TradeCommandResult::NewTrades ? TradeEdit::Imported : TradeEdit::LinkChanged));
}

void MarketSystemDocument::OnEditAddTrades() {
  if (TradesNotRead(m_system)) {
    // The editor would show an empty list and OK would save the document without its trades.
    platform::ui().showMessage(
        "The trades of this document could not be read, so they cannot be edited. Restore them through "
        "Trades > Data Source or Reload From File first.");
    return;
  }
  std::optional<EditAddDialog> dialog;
  {
    // A million trades take a moment to copy and lay out: a Cancel then opens nothing.
    platform::ProgressScope progress("Opening Edit/Add Trades...");
    EditAddValues values =
        EditAddValues::From(m_system, DocumentOrChartTitle(*this), [&progress](double done) { return progress.step(0.8 * done); });
    if (values.list.stopped()) return;
    dialog.emplace(std::move(values));
    if (!progress.step(1.0)) return;
  }
  for (;;) {
    if (RunModal(*dialog) != QDialog::Accepted) return;
    const TradeListModel& list = dialog->values().list;
    if (!list.Differs(m_system.m_sequence)) return;
    // The new trades are made beside the document's, which they replace only once whole: a
    // Cancel takes the user back to the window, the edits in it, and the document unchanged.
    std::optional<Sequence> edited;
    {
      platform::ProgressScope progress("Applying the edited trades...");
      edited = list.EditedSequence(m_system.m_sequence, [&progress](double done) { return progress.step(done); });
    }
    if (!edited) continue;
    TakeEditedTrades(m_system, std::move(*edited));
    break;
  }
  // The data-source file gets the new trades at the next save.
  MarkTradesUnsaved(m_system);
  Apply(m_state.TradesChanged(TradeEdit::Edited));
}

void MarketSystemDocument::OnImportTrades() {
  const bool held = HoldsTrades(m_system);
  std::string path;
  TradeFileFormat layout;
  std::uint32_t parseLcid = m_system.m_info.parseLcid;
  int nonEmpty = 0;
  // A layout and locale of its own: the document's link and layout stay as they were.
  if (!SelectTradesFile(path, layout, parseLcid, m_system.m_info.displayLcid, 0, 1, nonEmpty) || !nonEmpty) return;
  const TradeCommandResult result = ImportTrades(m_system, path, layout, parseLcid, held, AskReplaceAppendIgnore);
  if (result == TradeCommandResult::NewTrades) Apply(m_state.TradesChanged(TradeEdit::Imported));
}

void MarketSystemDocument::OnCreateTradesFromStatistics() {
  MakeTradesDialog dialog(MakeTradesValues::Presets(m_system));
  if (RunModal(dialog) != QDialog::Accepted) return;
  MakeTradesValues values = dialog.values();
  if (values.numberOfTrades <= 0) return;
  std::vector<double> pl(static_cast<std::size_t>(values.numberOfTrades));
  GenerateTrades(values, platform::threadRandom(), pl.data());
  const bool heldNone = CreateTradesFromValues(m_system, values, pl);
  Apply(m_state.TradesChanged(TradeEdit::Generated));
  if (!heldNone) return;
  // A document that had no trades opens its equity table, as if the user had asked for it.
  for (ChildFrame* frame : frames()) {
    auto* child = qobject_cast<DocumentWindow*>(frame);
    if (child && child->mainFrame()) {
      child->mainFrame()->runCommand(cmd::ViewEquityTable);
      break;
    }
  }
}

void MarketSystemDocument::OnTradeRisks() {
  TradeRisksModel statistics;
  statistics.LoadLossStatistics(m_system);
  TradeRisksDialog dialog(statistics);
  if (RunModal(dialog) != QDialog::Accepted) return;
  dialog.values().ApplyRisks(m_system);
  RecordRiskChange(m_system);
  Apply(m_state.TradesChanged(TradeEdit::RisksChanged));
}

void MarketSystemDocument::OnClearAllTrades() {
  if (platform::ui().showMessage("Are you sure you want to delete all trades?", platform::MessageButtons::YesNo,
                                 platform::MessageIcon::Question) != platform::MessageResult::Yes)
    return;
  ClearAllTrades(m_system);
  Apply(m_state.TradesChanged(TradeEdit::Cleared));
}

void MarketSystemDocument::OnReloadTrades() {
  if (ReloadTradesAsked(m_system) != TradeCommandResult::NewTrades) return;
  m_autoReload.Forget();
  ShowWaitingTrades();
  Apply(m_state.TradesChanged(TradeEdit::Reloaded));
}

void MarketSystemDocument::OnReloadDue() {
  // Unlike the menu command, the timer also reads a file that held no trades at its last tick
  // (a platform starting it anew): the trades it writes next must still come in.
  if (isBusy() || m_system.DataSource().tradesInFile == 0) return;
  switch (m_autoReload.Tick(m_system)) {
    case AutoReloadResult::Reloaded: Apply(m_state.TradesChanged(TradeEdit::Reloaded)); break;
    case AutoReloadResult::Appended: Apply(m_state.TradesChanged(TradeEdit::Imported)); break;
    case AutoReloadResult::Nothing: break;
  }
  ShowWaitingTrades();
}

void MarketSystemDocument::ShowWaitingTrades() {
  const int waiting = m_autoReload.WaitingTrades();
  const QString text = waiting > 0 ? QString::fromStdString(WaitingTradesText(waiting, m_system.DataSource().path)) : QString();
  SayOnStatusBars(*this, text, m_waitingText);
  m_waitingText = text;
}

void MarketSystemDocument::OnExportTrades() {
  ReportMarkup lines;
  Report report;
  // A line a trade, made, parsed and written once the file is chosen.
  const double trades = std::max(0, m_system.m_sequence.m_tradeCount);
  ExportReports(
      [&]() -> std::vector<const Report*> {
        {
          ReportWorkProgress::Weight making(ReportLineCost::kTradeLine);
          WriteTradeDataReport(lines);
        }
        report.m_nTop = 5;
        report.m_nSpacing = 5;
        report.m_nLeft = 10;
        report.m_nWidth = 600;
        report.m_nFontHeight = 10;
        report.m_lcid = m_system.m_info.displayLcid;
        report.LayoutText(lines);
        return {&report};
      },
      ReportExportWork(trades + 5, ReportLineCost::kTradeLine), "Export Trades: " + DocumentOrChartTitle(*this),
      ProposedExportPath(pathName().toStdString(), title().toStdString(), TradeFilePaths(), "trades"));
}
