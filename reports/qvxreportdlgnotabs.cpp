/*
 * Shows one report in a modal dialog whose menu bar and context menu share one set of actions. The
 * markup is kept beside the report because each layout parses it again, while export and copy work
 * from the report itself. Screen settings must be in place before a layout, and the width can be
 * fitted only after one, since it depends on the content width the layout finds.
 */
#include "reports/qvxreportdlgnotabs.h"

#include <QLayout>
#include <QMenuBar>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

#include "framework/screenroom.h"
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
  // Runs the pending widget layout at once, so that the view has its place in the resized window
  // before the report is laid out.
  layout->activate();
  applyScreenSettings();
  m_view->layoutReport(m_lines);
  fitReportWidth();
}

// Widens the window, never narrows it. Content of 800 with a frame of 1 and a bar of 17 wants 819;
// screen room of 700 cuts that to 700. Empty room sets no limit.
void QVXReportDlgNoTabs::fitReportWidth() {
  // The view's frame and room for the vertical bar a long report shows. The view has no size of
  // its own before the window is shown, so its parts are counted rather than measured.
  int wanted = m_report.m_nContentWidth + 2 * m_view->frameWidth() +
               m_view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_view->verticalScrollBar());
  const QRect room = ScreenRoomAt(parentWidget() ? parentWidget()->mapToGlobal(QPoint(0, 0)) : QPoint(0, 0));
  if (!room.isEmpty()) wanted = std::min(wanted, room.width());
  if (wanted <= width()) return;
  resize(wanted, height());
  layout()->activate();
  // The scroll ranges depend on the client size, so they are worked out again for the wider view.
  m_view->layoutReport(m_lines);
}

QVXReportDlgNoTabs::~QVXReportDlgNoTabs() = default;

void QVXReportDlgNoTabs::applyScreenSettings() {
  m_report.m_nTop = 15;
  m_report.m_nSpacing = 5;
  m_report.m_nLeft = 15;
  // Only a starting value: Report::Layout replaces it with the content width unless it is
  // printing.
  m_report.m_nWidth = 700;
  m_report.m_nFontHeight = 12;
  m_report.m_lcid = m_lcid;
}

void QVXReportDlgNoTabs::saveToFile() { ExportReports({&m_report}, "Export " + m_title.toStdString()); }

void QVXReportDlgNoTabs::print() {
  printReports(this, {{&m_report, &m_lines}}, m_title);
  // The printing call gets this same report object, so the screen's margins and font height are
  // set again and the line positions recomputed before the view goes on using it.
  applyScreenSettings();
  m_view->layoutReport(m_lines);
}

void QVXReportDlgNoTabs::copy() { CopyReportsToClipboard({&m_report}); }
