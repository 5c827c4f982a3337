/*
 * Shows a model's reports in a modeless window, one tab and one view per report. CreateModeless
 * builds the tabs and does the first refresh. A refresh updates the model, points the views at its
 * reports and lays them out again if they were rebuilt. The window keeps a reference to the model,
 * which must outlive it. Accepting, rejecting or closing only passes 1 or 2 to the request
 * callback; the window does not hide or delete itself.
 */
#include "app/resultsdialogs.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenuBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "platform/uiservices.h"
#include "reports/reportprinting.h"
#include "reports/reportview.h"

ResultsDialog::ResultsDialog(ResultsWindowModel& model, std::function<void(int)> requestClose, QWidget* parent)
    : QDialog(parent), m_model(model), m_requestClose(std::move(requestClose)) {
  setObjectName(model.kind() == ResultsKind::Portfolio ? QStringLiteral("PortResultsDialog")
                                                       : QStringLiteral("SimResultsDialog"));
  setWindowTitle(QString::fromUtf8(ResultsWindowModel::kCaption));
  setModal(false);
  setSizeGripEnabled(true);
  setWindowFlag(Qt::WindowMaximizeButtonHint, true);
  setWindowFlag(Qt::WindowMinimizeButtonHint, false);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  m_actions = createReportActions(this);
  connect(m_actions.saveToFile, &QAction::triggered, this, &ResultsDialog::OnSaveToFile);
  connect(m_actions.print, &QAction::triggered, this, &ResultsDialog::OnPrintReport);
  connect(m_actions.copy, &QAction::triggered, this, &ResultsDialog::OnEditCopy);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* menuBar = new QMenuBar(this);
  menuBar->setObjectName(QStringLiteral("resultsMenuBar"));
  addReportDialogMenu(*menuBar, m_actions);
  layout->setMenuBar(menuBar);
  m_tabs = new QTabWidget(this);
  m_tabs->setObjectName(QStringLiteral("resultsTabs"));
  m_tabs->setDocumentMode(true);
  layout->addWidget(m_tabs);
  resize(760, 560);
}

ResultsDialog::~ResultsDialog() = default;

bool ResultsDialog::CreateModeless() {
  // The tabs are built on the first call only; a later call reuses them and their views.
  if (m_tabs->count() == 0) {
    for (int k = 0; k < m_model.tabCount(); ++k) {
      // The tab widget owns the view, so the pointer kept in m_views must not be deleted
      // separately.
      auto* view = new ReportView(m_tabs);
      view->setObjectName(QStringLiteral("resultsView%1").arg(k));
      view->setContextMenuHandler([this](const QPoint& global) { showReportContextMenu(m_actions, this, global); });
      m_views.push_back(view);
      m_tabs->addTab(view, QString::fromStdString(m_model.tabCaptions()[static_cast<std::size_t>(k)]));
    }
    // Connected after the tabs are added, so the index change caused by the first addTab does not
    // reach the model. Qt reports -1 when no tab is current, and that is not stored.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int tab) {
      if (tab >= 0) m_model.currentTab = tab;
    });
  }
  // Set directly as well, because setCurrentIndex(0) emits nothing when the first tab is already
  // current.
  m_model.currentTab = 0;
  m_tabs->setCurrentIndex(0);
  show();
  // A window opened again on an unchanged document still lays the kept reports out for itself.
  if (refresh() == ResultsWindowModel::Rebuild::Unchanged) layoutAll();
  return true;
}

void ResultsDialog::RefreshReports() { refresh(); }

ResultsWindowModel::Rebuild ResultsDialog::refresh() {
  const ResultsWindowModel::Rebuild result = m_model.RefreshReports();
  bindViews();
  if (result == ResultsWindowModel::Rebuild::Rebuilt) layoutAll();
  setWindowTitle(QString::fromStdString(m_model.title()));
  update();
  return result;
}

void ResultsDialog::bindViews() {
  const bool bound = m_model.isBound();
  for (int k = 0; k < static_cast<int>(m_views.size()); ++k) {
    // With no document bound the views get null, so they do not keep pointing at a report of a
    // closed document.
    Report* shown = bound ? &m_model.report(k) : nullptr;
    if (m_views[static_cast<std::size_t>(k)]->report() != shown) m_views[static_cast<std::size_t>(k)]->setReport(shown);
    // Repainted even when the pointer is unchanged, since the same report object may hold new
    // content.
    m_views[static_cast<std::size_t>(k)]->viewport()->update();
  }
}

void ResultsDialog::layoutAll() {
  m_model.applyScreenSettings();
  for (int k = 0; k < static_cast<int>(m_views.size()); ++k)
    m_views[static_cast<std::size_t>(k)]->layoutReport(m_model.lines(k));
}

void ResultsDialog::OnSaveToFile() { ExportReports(m_model.reportsInTabOrder(), "Export " + m_model.title()); }

void ResultsDialog::OnPrintReport() {
  // A window whose document was closed has nothing current to print.
  if (!m_model.isBound()) return;
  std::vector<ReportPrintItem> items;
  for (int k = 0; k < m_model.tabCount(); ++k) items.push_back({&m_model.report(k), &m_model.lines(k)});
  printReports(this, items, QString::fromStdString(m_model.title()));
  // Printing was given the same reports and lines that the views use, so the screen settings and
  // layout are applied again afterwards.
  layoutAll();
}

void ResultsDialog::OnEditCopy() { platform::ui().copyTextToClipboard(m_model.copyText()); }

void ResultsDialog::accept() {
  // QDialog::accept is not called, as it would hide the window before the owner has handled the
  // request.
  if (m_requestClose) m_requestClose(1);
}

void ResultsDialog::reject() {
  if (m_requestClose) m_requestClose(2);
}

void ResultsDialog::closeEvent(QCloseEvent* event) {
  // The main frame decides: it deletes the window when it handles the request.
  event->ignore();
  if (m_requestClose) m_requestClose(2);
}

void ResultsDialog::keyPressEvent(QKeyEvent* event) {
  // No button is the default: Enter is OK for the whole window.
  if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
      accept();
      return;
    }
  }
  // QDialog turns Escape into reject(), which sends 2.
  QDialog::keyPressEvent(event);
}
