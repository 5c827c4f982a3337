/*
 * Draws random trades that follow given averages and largest amounts, and gives a system's trades
 * a risk derived from its own losses. For each trade GenerateTrades first draws win or loss, then
 * an amount from that side's range, with a running mean per side. For the risks,
 * LoadLossStatistics has to run first, as Calculate and the statistical options of RiskValue use
 * its figures; ApplyRisks then writes the chosen value into the system's sequence.
 */
#include "dialogs/tradestatistics.h"

#include <algorithm>
#include <cmath>

#include "engine/calc/samplestats.h"
#include "engine/model/localenumber.h"

namespace {

// The fifteen low bits of one draw: the thresholds below are written for 0 to 32767.
int Draw15(platform::RandomSource& rng) { return static_cast<int>(rng.next() & 0x7FFF); }

std::string Trim(std::string s) {
  const auto blank = [](unsigned char c) { return c == ' ' || c == '\t' || c == 0xA0; };
  while (!s.empty() && blank(static_cast<unsigned char>(s.back()))) s.pop_back();
  std::size_t b = 0;
  while (b < s.size() && blank(static_cast<unsigned char>(s[b]))) ++b;
  return s.substr(b);
}

// A range [low, largest] whose uniform draws average `average`, or [0, largest] with the
// running-mean check when the largest is more than twice the average.
struct DrawRange {
  double average, largest, low;
  bool check;
  DrawRange(double avg, double big) : average(avg), largest(big) {
    check = largest - average > average;
    // An average of 100 and a largest of 150 give 50 to 150; 100 and 500 give 0 to 500 with the
    // check.
    low = check ? 0.0 : 2 * average - largest;
  }
  double draw(platform::RandomSource& rng) const {
    // A largest below the average puts low above it: 100 and 80 give a low of 120, and the
    // absolute width on top of the smaller end draws from 80 to 120.
    return std::fabs(largest - low) * (Draw15(rng) / 32767.0) + std::min(low, largest);
  }
};

// mean and count belong to one side and start at 0, so the first value of a side is never redrawn.
double Amount(platform::RandomSource& rng, const DrawRange& range, double& mean, int& count) {
  double v = range.draw(rng);
  // Draw again (at most 32768 draws in all) while the running mean is already above the average
  // and this value would push it further.
  for (int draws = 1; range.check && mean > range.average && v > range.average && draws < 32768; ++draws)
    v = range.draw(rng);
  mean = (mean * count + v) / (count + 1);
  ++count;
  return v;
}

}  // namespace

MakeTradesValues MakeTradesValues::Presets(const MarketSystem& system) {
  MakeTradesValues v;
  v.unitsPerTrade = system.m_analysis.m_defaultSize > 0 ? system.m_analysis.m_defaultSize : 1;
  v.displayLcid = system.m_info.displayLcid;
  v.shares = system.m_analysis.m_vehicle == 1;
  return v;
}

MakeTradesCaptions MakeTradesCaptionsFor(const MakeTradesValues& values) {
  const std::string symbol = Trim(GetCurrencySymbol(values.displayLcid));
  MakeTradesCaptions c;
  c.averageWin = "Average win (" + symbol + "):";
  c.largestWin = "Largest win (" + symbol + "):";
  c.averageLoss = "Average loss (" + symbol + "):";
  c.largestLoss = "Largest loss (" + symbol + "):";
  c.units = values.shares ? "shares per trade" : "contracts per trade";
  return c;
}

void GenerateTrades(MakeTradesValues& values, platform::RandomSource& rng, double* out) {
  values.averageWin = std::fabs(values.averageWin);
  values.largestWin = std::fabs(values.largestWin);
  values.averageLoss = std::fabs(values.averageLoss);
  values.largestLoss = std::fabs(values.largestLoss);
  const DrawRange wins(values.averageWin, values.largestWin);
  const DrawRange losses(values.averageLoss, values.largestLoss);
  // At 50 percent the threshold is 16384, so the draws 0 to 16383 win, half of the 32768 possible.
  // At 100 every draw is below it, and at 0 none is.
  const double winThreshold = values.percentWinners / 100.0 * 32768.0;
  double winMean = 0, lossMean = 0;
  int winCount = 0, lossCount = 0;
  for (int i = 0; i < values.numberOfTrades; ++i) {
    if (winThreshold > Draw15(rng))
      out[i] = Amount(rng, wins, winMean, winCount);
    else
      out[i] = -Amount(rng, losses, lossMean, lossCount);
  }
}

// ---- Trade risks ------------------------------------------------------------------------------

void TradeRisksModel::LoadLossStatistics(const MarketSystem& system) {
  m_lcid = system.m_info.displayLcid;
  m_tradeCount = system.m_sequence.m_tradeCount;
  m_riskCount = system.m_sequence.m_riskCount;
  if (m_tradeCount < 1) return;
  std::vector<double> losses;
  const int n = std::min<int>(m_tradeCount, static_cast<int>(system.m_sequence.m_trades.size()));
  for (int i = 0; i < n; ++i) {
    if (system.m_sequence.m_trades[static_cast<std::size_t>(i)].m_tradeType != kTradeRegular) continue;
    // A unit result of 0 counts as a loss: 200, -100, 0 and -50 give the losses 100, 0 and 50, so
    // the largest is 100 and the average 50.
    const double unit = system.GetTradeValues(i, 0.0).unitProfitLoss;
    if (unit <= 0) losses.push_back(std::fabs(unit));
  }
  m_largestLoss = losses.empty() ? 0 : *std::max_element(losses.begin(), losses.end());
  double sum = 0;
  for (const double l : losses) sum += l;
  m_averageLoss = losses.empty() ? 0 : sum / static_cast<double>(losses.size());
  m_standardDeviation = StandardDeviation(losses.data(), static_cast<int>(losses.size()));
  m_deviationRisk = m_averageLoss;
}

void TradeRisksModel::Calculate() {
  m_option = Deviations;
  // An average of 50, a standard deviation of 40 and an X of 2 give 130, which RiskValue returns
  // as -130.
  m_deviationRisk = m_averageLoss + m_deviations * m_standardDeviation;
}

double TradeRisksModel::RiskValue() const {
  switch (m_option) {
    case LargestLoss: return -m_largestLoss;
    case AverageLoss: return -m_averageLoss;
    case Deviations: return -m_deviationRisk;
    default: return m_fixedValue;
  }
}

void TradeRisksModel::ApplyRisks(MarketSystem& system) const {
  const double v = RiskValue();
  Sequence& seq = system.m_sequence;
  const int n = seq.m_tradeCount;
  int r = seq.m_riskCount;
  const int slots = std::min<int>(seq.m_capacity, static_cast<int>(seq.m_trades.size()));
  const double equity = system.m_analysis.m_startingEquity;
  // At a starting equity of 10000 the factor below is 0.01, so a risk of -500 is stored as -5. The
  // equity test also keeps the division from meeting a zero.
  const bool percent = system.m_analysis.m_plRiskInPercent != 0 && equity > 0;
  const auto give = [&](int i) {
    if (i < 0 || i >= slots) return;  // a position without a trade
    system.SetTradeRisk(i, v);
    // Percent-of-equity data read a stated risk as a percent of the starting equity: store it so,
    // or the money amount would be read as that many percent.
    if (percent) seq.m_trades.Edit()[static_cast<std::size_t>(i)].m_risk *= 100.0 / equity;
  };
  if (m_applyIndex == 0) {
    // Covers the longer of trades and risks; the risk count may grow to the trade count but does
    // not shrink.
    const int last = n >= r ? n : r;
    for (int i = 0; i < last; ++i) give(i);
    if (n >= r) r = n;
  } else {
    for (int i = 0; i < r; ++i)
      if (i < slots && !seq.m_trades[static_cast<std::size_t>(i)].m_hasRisk) give(i);
    // Positions from the old risk count on get the risk without a look at m_hasRisk. With 10
    // trades and 6 risks these are positions 6 to 9, and the count becomes 10.
    for (int i = r; i < n; ++i) give(i);
    if (n > r) r = n;
  }
  seq.m_riskCount = r;
}

std::string TradeRisksModel::money(double v) const {
  if (m_tradeCount < 1) return {};
  return FormatLocaleNumber(v, 1, 1, m_lcid);
}

