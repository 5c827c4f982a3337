// The runs test of the portfolio: the combined system's test, with each exit point's trade
// taken through the order maps of the last pass.
#include "engine/calc/portfolio.h"

void Portfolio::RunsTest(int first, int count, int& sign, double& confidence, int& runs,
                         int& winRuns, int& lossRuns, double& avgWinRunLength,
                         double& avgLossRunLength) {
  WithExitOrder([&] {
    m_combined.RunsTest(first, count, sign, confidence, runs, winRuns, lossRuns, avgWinRunLength,
                        avgLossRunLength);
  });
}

void Portfolio::RunDependencyAnalysis() {
  WithExitOrder([this] { m_combined.RunDependencyAnalysis(false); });
}
