#include "dialogs/editadddialog.h"

#include <QHeaderView>
#include <QLayout>
#include <QItemSelectionModel>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>

#include <algorithm>

#include "dialogs/edittradedialog.h"
#include "dialogs/setdaterangedlg.h"
#include "dialogs/tradelisttablemodel.h"
#include "engine/model/utilities.h"
#include "framework/columnwidths.h"
#include "framework/dialogrunner.h"
#include "platform/uiservices.h"
#include "reports/reportprinting.h"
#include "ui_editadddialog.h"

EditAddDialog::EditAddDialog(EditAddValues values, QWidget* parent)
    : QDialog(parent),
      m_ui(std::make_unique<Ui::EditAddDialog>()),
      m_values(std::move(values)),
      m_table(std::make_unique<TradeListTableModel>(m_values.list, m_values.lcid)) {
  m_ui->setupUi(this);
  setWindowTitle(QStringLiteral("Edit/Add Trades: ") + QString::fromStdString(m_values.title));
  setWindowFlag(Qt::WindowMaximizeButtonHint, true);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  QTableView* view = m_ui->tradeTable;
  // Black on white, whatever the application's colour scheme.
  QPalette white = view->palette();
  white.setColor(QPalette::Base, Qt::white);
  white.setColor(QPalette::Text, Qt::black);
  view->setPalette(white);
  view->setModel(m_table.get());
  view->verticalHeader()->hide();
  view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 4);
  // The widths suit a dialog font of 6 pixels per average character; a larger font widens them.
  const double scale = std::max(1.0, view->fontMetrics().averageCharWidth() / 6.0);
  int tableWidth = 0;
  for (int c = 0; c < TradeListTableModel::kColumnCount; ++c) {
    int width = static_cast<int>(TradeListTableModel::columnWidth(c) * scale);
    // A date with its time is the longest text; its columns show it whole.
    if (c == 2 || c == 4)
      width = std::max(width, view->fontMetrics().horizontalAdvance(QStringLiteral("12/31/2024 12:59:59 PM")) + 12);
    view->setColumnWidth(c, width);
    tableWidth += width;
  }
  // Wide enough for the widest value the list holds: the last trade's number, the longest price.
  WidenColumnsToFit(view, m_table->widestTexts());
  tableWidth = 0;
  for (int c = 0; c < TradeListTableModel::kColumnCount; ++c) tableWidth += view->columnWidth(c);
  // Wide enough for every column, "Trade Type" at the end of a row of wide dates included: the
  // view's frame, its vertical scroll bar and the layout's margins come on top of the columns.
  // Only a screen too narrow for the list leaves it to scroll.
  const QMargins margins = layout()->contentsMargins();
  const int chrome = 2 * view->frameWidth() + view->verticalScrollBar()->sizeHint().width() + margins.left() +
                     margins.right() + 2;
  const int screenWidth = screen() ? screen()->availableGeometry().width() : 1200;
  resize(std::min(tableWidth + chrome, std::max(screenWidth - 40, 600)), 520);

  applyReportSettings();

  m_actions = createReportActions(this);
  connect(m_actions.saveToFile, &QAction::triggered, this, &EditAddDialog::OnSaveToFile);
  connect(m_actions.copy, &QAction::triggered, this, &EditAddDialog::OnEditCopy);
  connect(m_actions.print, &QAction::triggered, this, &EditAddDialog::OnPrintReport);
  connect(view, &QWidget::customContextMenuRequested, this,
          [this, view](const QPoint& pos) { showReportContextMenu(m_actions, this, view->viewport()->mapToGlobal(pos)); });

  connect(view, &QAbstractItemView::doubleClicked, this, [this] { OnEditTrade(); });
  connect(m_ui->addButton, &QPushButton::clicked, this, &EditAddDialog::OnAddTrade);
  connect(m_ui->copyButton, &QPushButton::clicked, this, &EditAddDialog::OnCopyTrade);
  connect(m_ui->editButton, &QPushButton::clicked, this, &EditAddDialog::OnEditTrade);
  connect(m_ui->deleteButton, &QPushButton::clicked, this, &EditAddDialog::OnDeleteTrade);
  connect(m_ui->dateRangeButton, &QPushButton::clicked, this, &EditAddDialog::OnSetDateRange);
  connect(m_ui->okButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(m_ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

EditAddDialog::~EditAddDialog() {
  // The view lets go of the table model before the model goes.
  m_ui->tradeTable->setModel(nullptr);
}

QTableView* EditAddDialog::table() const { return m_ui->tradeTable; }

std::vector<int> EditAddDialog::selectedRows() const {
  std::vector<int> rows;
  const QItemSelectionModel* selection = m_ui->tradeTable->selectionModel();
  if (!selection) return rows;
  // Whole rows are selected: each range gives its rows at once.
  for (const QItemSelectionRange& range : selection->selection())
    for (int r = range.top(); r <= range.bottom(); ++r) rows.push_back(r);
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

int EditAddDialog::firstSelectedRow() const {
  int first = -1;
  if (const QItemSelectionModel* selection = m_ui->tradeTable->selectionModel())
    for (const QItemSelectionRange& range : selection->selection())
      if (first < 0 || range.top() < first) first = range.top();
  return first;
}

void EditAddDialog::refill() {
  m_table->refill();  // a reset leaves no row selected
  // An added trade may bring a wider value, or one more digit to the trade numbers.
  WidenColumnsToFit(m_ui->tradeTable, m_table->widestTexts());
}

void EditAddDialog::editTrades(int row, bool added) {
  const TradeVector& listed = m_values.list.trades();
  EditTradeDialog editor({std::vector<Trade>(listed.begin(), listed.end()), row + 1, m_values.lcid}, this);
  if (RunModal(editor) == QDialog::Accepted) {
    m_values.list.TakeBack(editor.values().trades);
  } else if (added) {
    m_values.list.CancelAddition(row);
  } else {
    return;
  }
  refill();
}

void EditAddDialog::OnAddTrade() {
  const int row = m_values.list.BeginAdd(firstSelectedRow());
  refill();
  editTrades(row, true);
}

void EditAddDialog::OnCopyTrade() {
  if (m_values.list.count() == 0) return;
  const int row = m_values.list.BeginCopy(firstSelectedRow());
  refill();
  editTrades(row, true);
}

void EditAddDialog::OnEditTrade() {
  const int row = firstSelectedRow();
  if (row < 0) return;
  editTrades(row, false);
}

void EditAddDialog::OnDeleteTrade() {
  const std::vector<int> rows = selectedRows();
  if (rows.empty()) return;
  m_values.list.DeleteRows(rows);
  refill();
}

void EditAddDialog::OnSetDateRange() {
  if (m_values.list.count() == 0) return;
  DateRangeValues presets = m_values.list.DateRangePresets();
  presets.lcid = m_values.lcid;
  SetDateRangeDlg dialog(presets, this);
  if (RunModal(dialog) != QDialog::Accepted) return;
  if (m_values.list.HasAnyDate() &&
      platform::ui().showMessage("Replace current entry/exit dates with selected values?",
                                 platform::MessageButtons::OkCancel,
                                 platform::MessageIcon::Question) != platform::MessageResult::Ok)
    return;
  m_values.list.SetDateRange(dialog.values());
  refill();
}

void EditAddDialog::applyReportSettings() {
  m_report.m_nTop = 5;
  m_report.m_nSpacing = 5;
  m_report.m_nLeft = 10;
  m_report.m_nWidth = 600;
  m_report.m_nFontHeight = 10;
  m_report.m_lcid = m_values.lcid;
}

const ReportMarkup& EditAddDialog::reportLines() {
  // Writing 100,000 rows waits until the report is first asked for. Values made by hand may
  // come without a report: the commands then have an empty one.
  if (!m_values.report) {
    auto lines = std::make_shared<ReportMarkup>();
    if (m_values.writeReport) {
      platform::WaitCursor wait;
      ReportWorkProgress::Weight making(ReportLineCost::kTradeLine);
      m_values.writeReport(*lines);
    }
    m_values.report = std::move(lines);
  }
  return *m_values.report;
}

const Report& EditAddDialog::report() {
  // Parsing 100,000 rows waits until the report is first asked for.
  if (!m_reportParsed) {
    m_report.LayoutText(reportLines());
    m_reportParsed = true;
  }
  return m_report;
}

std::function<std::vector<const Report*>()> EditAddDialog::reportMaker() {
  return [this]() -> std::vector<const Report*> { return {&report()}; };
}

std::size_t EditAddDialog::makeCost() const { return m_values.report ? 0 : ReportLineCost::kTradeLine; }

double EditAddDialog::reportLineCount() const { return m_values.list.count() + 10.0; }

void EditAddDialog::OnSaveToFile() {
  // Only the steps still to come: the report is made and parsed once.
  ExportReports(reportMaker(), ReportExportWork(reportLineCount(), makeCost(), m_reportParsed),
                "Export " + windowTitle().toStdString());
}

void EditAddDialog::OnEditCopy() {
  CopyReportsToClipboard(reportMaker(), ReportCopyWork(reportLineCount(), makeCost(), m_reportParsed));
}

void EditAddDialog::OnPrintReport() {
  // Written once the printer is chosen; the printing parses, measures and draws it.
  printReports(
      this, [this]() -> std::vector<ReportPrintItem> { return {{&m_report, &reportLines()}}; },
      ReportPrintWork(reportLineCount(), makeCost()), windowTitle());
  // Back to the settings of the screen; the text is parsed again when next needed.
  applyReportSettings();
  m_reportParsed = false;
}
