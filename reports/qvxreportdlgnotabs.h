#pragma once
// The modal window that shows one report (Monte Carlo or optimisation results) and offers to
// save it to a file, print it and copy it.
#include <QDialog>
#include <QIcon>
#include <QString>

#include <functional>

#include "platform/localetable.h"
#include "reports/report.h"
#include "reports/reportmenus.h"

class QMenuBar;
class ReportView;

class QVXReportDlgNoTabs : public QDialog {
  Q_OBJECT
 public:
  // Keeps a copy of `lines`.
  QVXReportDlgNoTabs(const ReportMarkup& lines, const QString& title, platform::LCID lcid,
                     const QIcon& icon = QIcon(), QWidget* parent = nullptr);
  ~QVXReportDlgNoTabs() override;

  const Report& report() const { return m_report; }
  ReportView* view() const { return m_view; }
  const ReportActions& actions() const { return m_actions; }

  void saveToFile();
  void print();
  void copy();

 private:
  void applyScreenSettings();
  // Opens wider than its first size when the report's widest line needs it, so that no column
  // starts cut off; never wider than the screen's room.
  void fitReportWidth();

  ReportMarkup m_lines;
  QString m_title;
  platform::LCID m_lcid;
  Report m_report;
  ReportView* m_view = nullptr;
  QMenuBar* m_menuBar = nullptr;
  ReportActions m_actions;
};
