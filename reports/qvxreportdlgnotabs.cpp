#include "reports/qvxreportdlgnotabs.h"

#include <QLayout>
#include <QMenuBar>
#include <QVBoxLayout>

#include "reports/reportprinting.h"
#include "reports/reportview.h"

QVXReportDlgNoTabs::QVXReportDlgNoTabs(const ReportMarkup& lines, const QString& title, platform::LCID lcid,
                                       const QIcon& icon, QWidget* parent)
    : QDialog(parent), m_lines(lines), m_title(title), m_lcid(lcid) {
  setObjectName(QStringLiteral("QVXReportDlgNoTabs"));
  setWindowTitle(m_title);
  if (!icon.isNull()) setWindowIcon(icon);
  setModal(true);
  setSizeGripEnabled(true);
  setWindowFlag(Qt::WindowMaximizeButtonHint, true);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  m_actions = createReportActions(this);
  connect(m_actions.saveToFile, &QAction::triggered, this, &QVXReportDlgNoTabs::saveToFile);
  connect(m_actions.print, &QAction::triggered, this, &QVXReportDlgNoTabs::print);
  connect(m_actions.copy, &QAction::triggered, this, &QVXReportDlgNoTabs::copy);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  m_menuBar = new QMenuBar(this);
  m_menuBar->setObjectName(QStringLiteral("reportMenuBar"));
  addReportDialogMenu(*m_menuBar, m_actions);
  layout->setMenuBar(m_menuBar);
  m_view = new ReportView(this);
  layout->addWidget(m_view);
  m_view->setReport(&m_report);
  m_view->setContextMenuHandler(
      [this](const QPoint& global) { showReportContextMenu(m_actions, this, global); });

  resize(590, 510);
  layout->activate();
  applyScreenSettings();
  m_view->layoutReport(m_lines);
}

QVXReportDlgNoTabs::~QVXReportDlgNoTabs() = default;

void QVXReportDlgNoTabs::applyScreenSettings() {
  m_report.m_nTop = 15;
  m_report.m_nSpacing = 5;
  m_report.m_nLeft = 15;
  m_report.m_nWidth = 700;
  m_report.m_nFontHeight = 12;
  m_report.m_lcid = m_lcid;
}

void QVXReportDlgNoTabs::saveToFile() { ExportReports({&m_report}, "Export " + m_title.toStdString()); }

void QVXReportDlgNoTabs::print() {
  printReports(this, {{&m_report, &m_lines}}, m_title);
  applyScreenSettings();
  m_view->layoutReport(m_lines);
}

void QVXReportDlgNoTabs::copy() { CopyReportsToClipboard({&m_report}); }
