// Dependency between trades: the Wald-Wolfowitz runs test on the sequence of wins and losses,
// over the whole range and over sliding windows.
#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/calc/marketsystem.h"
#include "engine/calc/runstest.h"
#include "platform/uiservices.h"

double NormalCdf(double x) {
  // Abramowitz and Stegun 26.2.17 with seven-digit constants.
  const double t = 1 / (1 + 0.2316419 * std::fabs(x));
  const double phi = 0.3989423 * std::exp(-(x * x) / 2);
  const double q =
      phi * t * (0.3193815 + t * (-0.3565638 + t * (1.781478 + t * (-1.821256 + t * 1.330274))));
  return x > 0 ? 1 - q : q;
}

namespace {

// Sign and confidence of the runs test for `total` trades of which `wins` won, in `runs` runs.
void RunsStatistic(long long total, long long wins, long long runs, int& sign, double& confidence) {
  sign = 0;
  confidence = 0;
  // Without both wins and losses the statistic is undefined: no test.
  const long long losses = total - wins;
  if (wins <= 0 || losses <= 0) return;

  const double k = static_cast<double>(total);
  const double e = 2.0 * static_cast<double>(wins) * static_cast<double>(losses) / k;
  const double v = e * (e - 1) / (k - 1);
  const double s = std::sqrt(v);
  const double d = static_cast<double>(runs) - (e + 1);
  if (!(std::fabs(d) > 0)) {
    // Exactly the expected number of runs: no evidence of dependency either way.
    sign = 1;
    return;
  }
  const double z = std::fabs(s) > 0 ? d / s : 100 * d / std::fabs(d);
  sign = z > 0 ? -1 : 1;  // more runs than expected: wins and losses alternate
  confidence = (NormalCdf(std::fabs(z)) - 0.5) * 100 * 2;
}

bool RegularAt(const MarketSystem& ms, int position) {
  const Trade* t = ms.Order().TradeAt(position);
  return t == nullptr || t->m_tradeType == kTradeRegular;
}

// Runs test of `windows` sliding windows of `length` trades each, window i starting at trade i;
// `trades` holds the position of every trade of the order, so that costs, additions and
// withdrawals standing between them neither count towards a window nor move one. Positions the
// last pass did not fill are left out.
void TestWindows(const MarketSystem& ms, const std::vector<int>& trades, int length, int windows,
                 std::vector<std::int32_t>& signs, std::vector<double>& confidences) {
  if (length <= 0 || trades.empty()) return;  // empty windows: no test in any of them
  int held = ms.m_sequence.m_orderLength;
  held = std::min(held, static_cast<int>(ms.Curve().sizes.size()));
  held = std::min(held, static_cast<int>(ms.Curve().netProfitLoss.size()));
  if (held <= 0) return;

  // Running counts over the positions, so that each window is read in constant time instead
  // of trade by trade: regular trades, their wins, the sized ones, and the regular trades
  // whose result differs from the regular trade before them (each such change opens a run).
  const std::size_t h = static_cast<std::size_t>(held);
  std::vector<std::int32_t> regular(h + 1, 0), wins(h + 1, 0), sized(h + 1, 0), changes(h + 1, 0);
  int previous = -1;
  for (std::size_t q = 0; q < h; ++q) {
    const bool isRegular = RegularAt(ms, static_cast<int>(q));
    const int win = ms.Curve().netProfitLoss[q] > 0 ? 1 : 0;
    const bool change = isRegular && previous >= 0 && win != previous;
    regular[q + 1] = regular[q] + (isRegular ? 1 : 0);
    wins[q + 1] = wins[q] + (isRegular ? win : 0);
    sized[q + 1] = sized[q] + (isRegular && ms.Curve().sizes[q] != 0 ? 1 : 0);
    changes[q + 1] = changes[q] + (change ? 1 : 0);
    if (isRegular) previous = win;
  }

  const long long tradeCount = static_cast<long long>(trades.size());
  for (int i = 0; i < windows && i < tradeCount; ++i) {
    // A window longer than the trades ends at the last trade.
    const long long last = std::min<long long>(static_cast<long long>(i) + length, tradeCount) - 1;
    const std::size_t b = static_cast<std::size_t>(std::min(trades[static_cast<std::size_t>(i)], held));
    const std::size_t e = static_cast<std::size_t>(std::min(trades[static_cast<std::size_t>(last)] + 1, held));
    if (b >= e || sized[e] - sized[b] < 2) continue;
    // The window's first trade opens its first run whatever came before it.
    const long long runs = 1 + (changes[e] - changes[b]) - (changes[b + 1] - changes[b]);
    int sign = 0;
    double confidence = 0;
    RunsStatistic(regular[e] - regular[b], wins[e] - wins[b], runs, sign, confidence);
    signs[static_cast<std::size_t>(i)] = sign;
    confidences[static_cast<std::size_t>(i)] = confidence;
  }
}
}  // namespace

// Positions are limited to the order. No test (sign 0) with fewer than two sized regular
// trades, or without wins or without losses.
void MarketSystem::RunsTest(int first, int count, int& sign, double& confidence, int& runs,
                            int& winRuns, int& lossRuns, double& avgWinRunLength,
                            double& avgLossRunLength) const {
  sign = 0;
  confidence = 0;
  runs = 0;
  winRuns = 0;
  lossRuns = 0;
  avgWinRunLength = 0;
  avgLossRunLength = 0;
  if (count <= 0) return;

  // Only positions the last pass filled are read: a range reaching past the order is cut.
  int held = m_sequence.m_orderLength;
  held = std::min(held, static_cast<int>(m_curve.sizes.size()));
  held = std::min(held, static_cast<int>(m_curve.netProfitLoss.size()));
  const long long begin = std::max(first, 0);
  const long long end = std::min(static_cast<long long>(first) + count, static_cast<long long>(held));
  if (begin >= end) return;

  const auto regularAt = [this](int q) { return RegularAt(*this, q); };

  int sizedRegular = 0;
  for (long long q = begin; q < end && sizedRegular < 2; ++q)
    if (m_curve.sizes[static_cast<std::size_t>(q)] != 0 && regularAt(static_cast<int>(q))) ++sizedRegular;
  if (sizedRegular < 2) return;

  // Runs of the win/loss sequence of the regular trades (unsized ones take part as losses).
  long long total = 0, wins = 0;
  long long winLengthSum = 0, lossLengthSum = 0;
  long long currentWin = 0, currentLoss = 0;
  int previous = -1;
  for (long long q = begin; q < end; ++q) {
    if (!regularAt(static_cast<int>(q))) continue;
    const int win = m_curve.netProfitLoss[static_cast<std::size_t>(q)] > 0 ? 1 : 0;
    ++total;
    wins += win;
    if (previous < 0) {
      runs = 1;
      if (win) {
        winRuns = 1;
        currentWin = 1;
      } else {
        lossRuns = 1;
        currentLoss = 1;
      }
    } else if (win == previous) {
      if (win)
        ++currentWin;
      else
        ++currentLoss;
    } else {
      ++runs;
      if (win) {
        ++winRuns;
        lossLengthSum += currentLoss;
        currentWin = 1;
      } else {
        ++lossRuns;
        winLengthSum += currentWin;
        currentLoss = 1;
      }
    }
    previous = win;
  }
  if (previous == 1)
    winLengthSum += currentWin;
  else
    lossLengthSum += currentLoss;
  if (winRuns > 0) avgWinRunLength = static_cast<double>(winLengthSum) / winRuns;
  if (lossRuns > 0) avgLossRunLength = static_cast<double>(lossLengthSum) / lossRuns;

  RunsStatistic(total, wins, runs, sign, confidence);
}


void MarketSystem::RunDependencyAnalysis(bool showWaitCursor) {
  Analysis& a = m_analysis;
  a.m_dependencyWindowCount = 0;
  std::vector<std::int32_t>().swap(a.m_windowDependency);
  std::vector<double>().swap(a.m_windowConfidence);
  std::optional<platform::WaitCursor> wait;
  if (showWaitCursor) wait.emplace();

  const int n = m_sequence.m_orderLength;
  RunsTest(0, n, a.m_dependencySign, a.m_dependencyConfidence, a.m_totalRuns, a.m_winRuns,
           a.m_lossRuns, a.m_avgWinRunLength, a.m_avgLossRunLength);

  if (a.m_dependencyWindowsOn) {
    // Windows are counted, and their labels read, in trades.
    const std::vector<int> trades = Order().TradePositions();
    const long long count = static_cast<long long>(trades.size());
    const int w = a.m_dependencyWindowLength;
    const long long windows = std::min<long long>(count, std::max<long long>(count - w + 1, 1));
    if (windows >= 1) {
      a.m_dependencyWindowCount = static_cast<std::int32_t>(windows);
      a.m_windowDependency.assign(static_cast<std::size_t>(windows), 0);
      a.m_windowConfidence.assign(static_cast<std::size_t>(windows), 0.0);
      TestWindows(*this, trades, w, static_cast<int>(windows), a.m_windowDependency, a.m_windowConfidence);
    }
  }
  a.m_dependencyDone = 1;
}
