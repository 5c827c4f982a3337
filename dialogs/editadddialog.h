#pragma once
// "Edit/Add Trades": the whole trade list of a market system in a table, edited on the dialog's
// own working copy (TradeListModel) with the single-trade editor and "Set Date Range". After it
// was accepted, the caller hands values() to the document, which writes the list back.
// The trade-data report of the trades as they were at opening can be saved, printed and copied.
#include <QDialog>

#include <functional>
#include <memory>
#include <vector>

#include "dialogs/tradelistmodel.h"
#include "reports/report.h"
#include "reports/reportmenus.h"

class QTableView;
class TradeListTableModel;

namespace Ui {
class EditAddDialog;
}

class EditAddDialog : public QDialog {
  Q_OBJECT
 public:
  // By value: values the caller no longer needs are moved in, and 100,000 trades are not copied
  // again.
  explicit EditAddDialog(EditAddValues values, QWidget* parent = nullptr);
  ~EditAddDialog() override;

  // The values with the list as the user left it.
  const EditAddValues& values() const { return m_values; }
  const TradeListModel& list() const { return m_values.list; }
  QTableView* table() const;
  TradeListTableModel* tableModel() const { return m_table.get(); }
  const ReportActions& reportActions() const { return m_actions; }
  // The trade-data report as it was at opening, parsed for output.
  const Report& report();

  // The buttons; each acts on the lowest selected row where it needs one.
  void OnAddTrade();
  void OnCopyTrade();
  void OnEditTrade();
  void OnDeleteTrade();
  void OnSetDateRange();
  // The report commands.
  void OnSaveToFile();
  void OnEditCopy();
  void OnPrintReport();

 private:
  int firstSelectedRow() const;
  std::vector<int> selectedRows() const;
  // The single-trade editor on the whole list at `row`; `added` is a trade put there for it,
  // removed again when the editor is cancelled.
  void editTrades(int row, bool added);
  void refill();
  void applyReportSettings();
  // The trade-data report's markup, written when first asked for.
  const ReportMarkup& reportLines();
  // report() for the export and the copy, which make it once the user has chosen where it goes
  // and under their progress window.
  std::function<std::vector<const Report*>()> reportMaker();
  // The report's lines, and what making one costs (nothing once made): the work left to make the
  // report and write it out (ReportExportWork, ReportCopyWork).
  double reportLineCount() const;
  std::size_t makeCost() const;

  std::unique_ptr<Ui::EditAddDialog> m_ui;
  EditAddValues m_values;
  std::unique_ptr<TradeListTableModel> m_table;
  Report m_report;
  bool m_reportParsed = false;
  ReportActions m_actions;
};
