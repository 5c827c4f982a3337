/*
 * Writes a results report as markup and shows it in a modal viewer, for a market system or a
 * portfolio. The four entry points take the same path: fill a local ReportMarkup from the model,
 * which they only read, build the window title, and hand both to RunViewer with a locale and a
 * help key. Nothing is kept between calls, and the int that RunModal gives goes back to the caller
 * unchanged.
 */
#include "app/chartresults.h"

#include <algorithm>

#include "charts/viewcommands.h"
#include "engine/calc/marketsystem.h"
#include "engine/calc/portfolio.h"
#include "reports/marketsystemreports.h"
#include "reports/portreports.h"

#include "framework/dialogrunner.h"
#include "framework/helptopics.h"
#include "reports/qvxreportdlgnotabs.h"
#include "resources/programpictures.h"

namespace {

// `helpKey` tells the help which report the viewer shows.
int RunViewer(const ReportMarkup& lines, const std::string& title, platform::LCID lcid, QWidget* parent,
              const char* helpKey) {
  // The dialog lives on the stack and is destroyed as this function returns. The caller's markup
  // is a local one level up, so it outlives the viewer even if the dialog keeps referring to it.
  QVXReportDlgNoTabs dialog(lines, QString::fromStdString(title), lcid, ProgramIcon(), parent);
  // Set before RunModal, which does not return until the viewer is done; set afterwards, the key
  // would come too late.
  SetHelpKey(&dialog, helpKey);
  return RunModal(dialog);
}

}  // namespace

int ShowMonteCarloResults(const MarketSystem& ms, const QVX2ChartFormat& format, const std::string& documentTitle,
                          const std::string& chartTitle, QWidget* parent) {
  ReportMarkup lines;
  WriteMonteCarloReport(lines, documentTitle, ms, format);
  return RunViewer(lines, ResultsTitle("Monte Carlo Results: ", format.m_bAutoTitle != 0, chartTitle, false),
                   ms.m_info.displayLcid, parent, "MonteCarloResults");
}

int ShowOptimizationResults(const MarketSystem& ms, const QVX2ChartFormat& format, const std::string& documentTitle,
                            const std::string& chartTitle, QWidget* parent) {
  ReportMarkup lines;
  WriteOptimizationReport(lines, documentTitle, ms, format);
  return RunViewer(lines, ResultsTitle("Optimization Results: ", format.m_bAutoTitle != 0, chartTitle, false),
                   ms.m_info.displayLcid, parent, "OptimizationResults");
}

int ShowPortfolioMonteCarloResults(const Portfolio& p, const PortChartFormat& format, const std::string& documentTitle,
                                   const std::string& chartTitle, QWidget* parent) {
  ReportMarkup lines;
  // The portfolio writers take the markup as their last argument, the market system writers as
  // their first.
  WritePortfolioMonteCarloReport(documentTitle, p, format, lines);
  return RunViewer(lines, ResultsTitle("Monte Carlo Results: ", format.m_bAutoTitle != 0, chartTitle, true),
                   p.m_combined.m_info.displayLcid, parent, "PortMonteCarloResults");
}

int ShowPortfolioOptimizationResults(const Portfolio& p, const PortChartFormat& format,
                                     const std::string& documentTitle, const std::string& chartTitle,
                                     QWidget* parent) {
  ReportMarkup lines;
  WritePortfolioOptimizationReport(documentTitle, p, format, lines);
  return RunViewer(lines, ResultsTitle("Optimization Results: ", format.m_bAutoTitle != 0, chartTitle, true),
                   p.m_combined.m_info.displayLcid, parent, "PortOptimizationResults");
}

