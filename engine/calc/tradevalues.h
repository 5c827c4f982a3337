#pragma once
// What one trade means to the engine, and the codes of what a pass or a sizing formula found
// missing or wrong.
#include <cstdint>

// Result codes of an equity pass.
enum EquityPassResult : std::int32_t {
  kPassDone = 1,
  kPassNoTrades = 0,
  kPassEquityBelowZero = -1,
  kPassProfitLossUndefined = -2,
};

// Missing-data codes reported by the sizing formulas and the equity pass.
enum MissingDataCode : std::int32_t {
  kMissingNothing = 0,
  kMissingRisk = 4,
  kMissingEntryPrice = 5,
  kMissingAtr = 6,
};

// What the last trade of an order tells about the next one (MarketSystem::LastTradeInputsOf).
struct LastTradeInputs {
  double unitRisk = 0;    // the risk of one share or contract
  double entryPrice = 0;  // in account currency, as the pass reads a trade's entry
  double atr = 0;         // in account currency
};

// What one trade means to the engine (the outputs of MarketSystem::GetTradeValues).
struct TradeValues {
  double profitLoss = 0;      // of the stated size, or of one unit when taken from prices
  double risk = 0;
  std::int32_t size = 0;
  double unitProfitLoss = 0;  // before costs
  double unitRisk = 0;        // positive
  std::int32_t plUndefined = 0;
  std::int32_t riskMissing = 0;
  std::int32_t sizeMissing = 0;
  std::int32_t fromPrices = 0;
};
