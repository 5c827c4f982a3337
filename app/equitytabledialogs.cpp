#include "app/equitytabledialogs.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTableView>
#include <QVBoxLayout>

#include <optional>

#include "engine/calc/marketsystem.h"
#include "framework/columnwidths.h"
#include "framework/helptopics.h"
#include "platform/uiservices.h"
#include "reports/reportprinting.h"
#include "resources/programpictures.h"

EquityTableDialog::EquityTableDialog(const ModelFactory& makeModel, EquityTableSort* sort, Source source,
                                     std::function<void(int)> requestClose, QWidget* parent)
    : QDialog(parent),
      m_ownSort(sort ? nullptr : std::make_unique<EquityTableSort>()),
      m_model(makeModel(sort ? *sort : *m_ownSort)),
      m_source(std::move(source)),
      m_requestClose(std::move(requestClose)) {
  setObjectName(QStringLiteral("EquityTableDialog"));
  setWindowTitle(QStringLiteral("Equity Table"));
  setModal(false);
  setSizeGripEnabled(true);
  setWindowFlag(Qt::WindowMinMaxButtonsHint, true);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_table = new QTableView(this);
  m_table->setObjectName(QStringLiteral("equityTable"));
  m_table->setModel(m_model.get());
  m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_table->setSelectionMode(QAbstractItemView::SingleSelection);
  m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_table->setWordWrap(false);
  m_table->setSortingEnabled(false);  // the model sorts on raw values, not on the shown texts
  m_table->verticalHeader()->hide();
  // One height for every row: the view never measures rows to lay them out.
  m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  m_table->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  m_table->horizontalHeader()->setSectionsClickable(true);
  m_table->horizontalHeader()->setHighlightSections(false);
  connect(m_table->horizontalHeader(), &QHeaderView::sectionClicked, this, &EquityTableDialog::onHeadingClicked);
  layout->addWidget(m_table);

  m_actions = createReportActions(this);
  connect(m_actions.saveToFile, &QAction::triggered, this, &EquityTableDialog::OnSaveToFile);
  connect(m_actions.print, &QAction::triggered, this, &EquityTableDialog::OnPrintReport);
  connect(m_actions.copy, &QAction::triggered, this, &EquityTableDialog::OnEditCopy);
  m_table->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(m_table, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { showReportContextMenu(m_actions, this, m_table->viewport()->mapToGlobal(pos)); });
  resize(800, 420);
}

EquityTableDialog::~EquityTableDialog() {
  // The view goes before the model it shows.
  delete m_table;
}

bool EquityTableDialog::CreateModeless() {
  show();
  // A Cancel while a long list is taken in opens no window.
  if (!RefreshTable(kOpeningText)) {
    hide();
    return false;
  }
  // The progress window took the keys while it was up: they come back to the window opened.
  raise();
  activateWindow();
  return true;
}

bool EquityTableDialog::RefreshTable() { return RefreshTable(kRefreshingText); }

bool EquityTableDialog::RefreshTable(const char* text) {
  const EquityTableSource source = m_source ? m_source() : EquityTableSource{};
  // A long list is taken in under the progress window, the table's rows first, then the
  // search for each column's widest value; a short one at once.
  std::optional<platform::ProgressScope> progress;
  if (source.system && source.system->m_sequence.m_orderLength >= kRowsWorthAWindow) progress.emplace(text);
  constexpr double kRowsShare = 0.85;
  const auto step = [&](double from, double share) {
    return [&progress, from, share](double done) { return !progress || progress->step(from + share * done); };
  };
  const bool whole = refreshModel(source, progress ? step(0, kRowsShare) : EquityTableModel::Step());
  m_shown = whole ? source.document : nullptr;
  m_writeReport = source.document ? source.writeReport : nullptr;
  m_proposedExportPath = source.document ? source.proposedExportPath : nullptr;
  if (source.system) m_lcid = source.system->m_info.displayLcid;
  if (source.document) setWindowTitle(m_model->title());
  const std::vector<int> widths = m_model->columnWidths();
  for (int k = 0; k < m_model->columnCount() && k < static_cast<int>(widths.size()); ++k)
    m_table->setColumnWidth(k, widths[static_cast<std::size_t>(k)]);
  // A column too narrow for its widest value ("17,929,650 (…") widens to show it whole.
  if (whole) WidenColumnsToFit(m_table, m_model->widestTexts(progress ? step(kRowsShare, 1 - kRowsShare)
                                                                      : EquityTableModel::Step()));
  return whole && (!progress || progress->step(1.0));
}

void EquityTableDialog::onHeadingClicked(int column) {
  const EquityTableSource source = m_source ? m_source() : EquityTableSource{};
  // Only while a document of this kind is active; the shown one is the active one then.
  if (!source.document) return;
  if (source.document != m_shown) RefreshTable();
  m_model->sortByColumn(column);
}

void EquityTableDialog::applyReportSettings() {
  m_report.m_nTop = 5;
  m_report.m_nSpacing = 5;
  m_report.m_nLeft = 10;
  m_report.m_nWidth = 600;
  m_report.m_nFontHeight = 10;
  m_report.m_lcid = m_lcid;
}

bool EquityTableDialog::writeReport() {
  // The report is written only when a command needs it, from the document shown, if it lives.
  if (!m_shown || !m_writeReport) return false;
  ReportWorkProgress::Weight making(ReportLineCost::kEquityTableLine);
  m_writeReport(m_lines);
  applyReportSettings();
  return true;
}

bool EquityTableDialog::layoutReport() {
  if (!writeReport()) return false;
  m_report.LayoutText(m_lines);
  return true;
}

std::function<std::vector<const Report*>()> EquityTableDialog::reportMaker() {
  return [this]() -> std::vector<const Report*> {
    if (!layoutReport()) return {};
    return {&m_report};
  };
}

double EquityTableDialog::reportLines() const {
  // A line a row, and a few around the table.
  return m_model->rowCount() + 5.0;
}

void EquityTableDialog::OnSaveToFile() {
  if (m_shown && m_writeReport)
    ExportReports(reportMaker(), ReportExportWork(reportLines(), ReportLineCost::kEquityTableLine),
                  "Export " + windowTitle().toStdString(), m_proposedExportPath ? m_proposedExportPath() : std::string());
}

void EquityTableDialog::OnEditCopy() {
  if (m_shown && m_writeReport)
    CopyReportsToClipboard(reportMaker(), ReportCopyWork(reportLines(), ReportLineCost::kEquityTableLine));
}

void EquityTableDialog::OnPrintReport() {
  if (!m_shown || !m_writeReport) return;
  // Written once the printer is chosen; the printing lays it out (measured, twice where wide) and draws it.
  printReports(
      this,
      [this]() -> std::vector<ReportPrintItem> {
        if (!writeReport()) return {};
        return {{&m_report, &m_lines}};
      },
      ReportPrintWork(reportLines(), ReportLineCost::kEquityTableLine), windowTitle());
}

void EquityTableDialog::accept() {
  if (m_requestClose) m_requestClose(1);
}

void EquityTableDialog::reject() {
  if (m_requestClose) m_requestClose(2);
}

void EquityTableDialog::keyPressEvent(QKeyEvent* event) {
  // The window has no visible buttons; Enter ends in OK as a hidden default button would.
  if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
      accept();
      return;
    }
  }
  QDialog::keyPressEvent(event);
}

void EquityTableDialog::closeEvent(QCloseEvent* event) {
  event->ignore();
  if (m_requestClose) m_requestClose(2);
}

TradeViewDialog::TradeViewDialog(std::function<void(int)> requestClose, QWidget* parent, EquityTableSort* sort,
                                 Source source)
    : EquityTableDialog([](EquityTableSort& s) { return std::make_unique<TradeViewModel>(s); }, sort,
                        std::move(source), std::move(requestClose), parent) {
  setWindowIcon(ProgramIcon());
}

bool TradeViewDialog::refreshModel(const EquityTableSource& source, const EquityTableModel::Step& step) {
  const bool ofKind = source.document && source.system && source.systemFormat && !source.portfolio;
  return static_cast<TradeViewModel&>(model()).RefreshTable(ofKind ? source.document : nullptr,
                                                            ofKind ? source.system : nullptr, source.systemFormat, step);
}

PortTradeViewDlg::PortTradeViewDlg(std::function<void(int)> requestClose, QWidget* parent, EquityTableSort* sort,
                                   Source source)
    : EquityTableDialog([](EquityTableSort& s) { return std::make_unique<PortTradeViewModel>(s); }, sort,
                        std::move(source), std::move(requestClose), parent) {
  setWindowIcon(ProgramIcon());
  SetHelpKey(this, "PortEquityTable");
}

bool PortTradeViewDlg::refreshModel(const EquityTableSource& source, const EquityTableModel::Step& step) {
  const bool ofKind = source.document && source.portfolio && source.portFormat;
  return static_cast<PortTradeViewModel&>(model()).RefreshTable(
      ofKind ? source.document : nullptr, ofKind ? source.portfolio : nullptr, source.portFormat, step);
}
