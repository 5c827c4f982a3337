// The results windows the chart views' Monte Carlo and optimisation commands open: the report
// viewer, titled after the chart.
#include <gtest/gtest.h>

#include <QMainWindow>

#include <string>
#include <vector>

#include "app/chartresults.h"
#include "charts/chartfixture.h"
#include "engine/calc/marketsystem.h"
#include "framework/dialogrunner.h"
#include "reports/qvxreportdlgnotabs.h"

// Builds a small system by hand and opens both results windows on it, with no engine or Monte
// Carlo run. The title follows the format: automatic titles give the system's default name,
// otherwise the caller's chart title is used.
TEST(ChartCommandWindows, ResultsViewerTitlesAndCurveChoice) {
  MarketSystem ms;
  std::vector<double> eq{10000};
  std::vector<int> sizes;
  for (int i = 1; i <= 20; ++i) {
    // Every fourth trade loses 150 and the others gain 200, so 20 trades lead from 10000 to 12250.
    // The curve has 21 points, one more than there are sizes, because it includes the starting
    // equity.
    eq.push_back(eq.back() + (i % 4 == 0 ? -150 : 200));
    sizes.push_back(1 + i % 5);
  }
  charttest::Fill(ms, eq, sizes);
  ms.WritableCurve().drawdown.assign(eq.size(), 0.0);
  ms.WritableCurve().drawdownPct.assign(eq.size(), 0.0);
  ms.WritableCurve().netProfitLoss.assign(sizes.size(), 10.0);
  ms.m_analysis.m_mcValid = 1;
  QMainWindow main;
  QVX2ChartFormat format;
  std::vector<std::string> titles;
  {
    // The script answers dialogs only until this block ends, so both windows must be opened inside
    // it.
    ScopedDialogScript script([&](QDialog& d) {
      EXPECT_NE(dynamic_cast<QVXReportDlgNoTabs*>(&d), nullptr);
      titles.push_back(d.windowTitle().toStdString());
      return int(QDialog::Accepted);
    });
    ShowMonteCarloResults(ms, format, "doc", "My chart", &main);
    format.m_bAutoTitle = 0;
    ShowOptimizationResults(ms, format, "doc", "My chart", &main);
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"Monte Carlo Results: Market System", "Optimization Results: My chart"}));
}
