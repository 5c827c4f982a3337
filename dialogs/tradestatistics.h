#pragma once
// The rules of "Create Trades From Statistics" and "Trade Risks" without widgets: drawing trades
// that match a few summary figures, and giving trades a risk taken from their own losses.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/calc/marketsystem.h"
#include "platform/fieldrange.h"
#include "platform/random.h"

// The values of "Create Trades From Statistics" (amounts may carry either sign).
struct MakeTradesValues {
  double percentWinners = 0;
  std::int32_t numberOfTrades = 0;
  double averageWin = 0;
  double largestWin = 0;
  double averageLoss = 0;
  double largestLoss = 0;
  std::int32_t unitsPerTrade = 1;
  std::int32_t applyIndex = 0;  // 0 replace, 1 append
  // What the captions follow: the locale whose currency symbol the amounts carry, and whether
  // the analysis trades shares (else contracts).
  std::uint32_t displayLcid = 0;
  bool shares = false;

  static constexpr platform::NumberRange kPercentWinnersRange{0, 100};
  static constexpr platform::IntRange kNumberOfTradesRange{1, 999999};
  static constexpr platform::IntRange kUnitsPerTradeRange{1, 1000000};

  // The presets the command shows: everything 0, units the analysis's default trade size (1
  // when that is not positive), "Replace existing"; the captions follow the system's display
  // locale and vehicle.
  static MakeTradesValues Presets(const MarketSystem& system);
};

// Captions of the dialog for the values' display locale and vehicle.
struct MakeTradesCaptions {
  std::string averageWin, largestWin, averageLoss, largestLoss, units;
};
MakeTradesCaptions MakeTradesCaptionsFor(const MakeTradesValues& values);

// One profit/loss per trade in the order drawn, wins positive, losses negative (a loss of 0 as
// minus zero). Every draw is a 15-bit value (0 to 32767) from `rng`. The four amounts of `values`
// become their absolute values.
void GenerateTrades(MakeTradesValues& values, platform::RandomSource& rng, double* out);

// "Trade Risks".
class TradeRisksModel {
 public:
  enum Option { LargestLoss = 0, AverageLoss = 1, Deviations = 2, FixedValue = 3 };

  // The loss statistics of the system's trades; texts empty when it has no trades.
  void LoadLossStatistics(const MarketSystem& system);
  // Deviation risk = average loss + X standard deviations; selects option 2.
  void Calculate();
  // The risk of the chosen option to the chosen trades.
  void ApplyRisks(MarketSystem& system) const;
  // The risk per unit that ApplyRisks stores (statistics negative, a typed value as typed).
  double RiskValue() const;

  bool hasTrades() const { return m_tradeCount >= 1; }
  std::string largestLossText() const { return money(m_largestLoss); }
  std::string averageLossText() const { return money(m_averageLoss); }
  std::string standardDeviationText() const { return money(m_standardDeviation); }
  std::string deviationRiskText() const { return money(m_deviationRisk); }

  std::int32_t m_tradeCount = 0;
  std::int32_t m_riskCount = 0;
  double m_largestLoss = 0;
  double m_averageLoss = 0;
  double m_standardDeviation = 0;
  double m_deviationRisk = 0;
  double m_deviations = 0;   // X
  static constexpr platform::NumberRange kDeviationsRange{0, 999};
  double m_fixedValue = 0;
  std::int32_t m_option = LargestLoss;
  std::int32_t m_applyIndex = 0;  // 0 all trades, 1 trades with no risk

 private:
  std::string money(double v) const;
  std::uint32_t m_lcid = 0;
};
