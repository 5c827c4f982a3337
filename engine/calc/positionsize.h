#pragma once
// The size of one position for one sizing method, as a template on the method: the equity
// pass picks the method once and runs a loop made for it, with the method's formula inlined
// and no switch per entry. CalcPositionSize gives the same sizes for a method known only at
// run time. Internal to the engine's sizing code.
#include <algorithm>
#include <cmath>

#include "engine/calc/marketsystem.h"
#include "engine/calc/sizingmath.h"

// The settings the sizing loop of a pass reads at every entry and exit, copied from the
// analysis once: the loop's stores into the work arrays then do not make it read them again.
// The names are those of Analysis, so that the formulas below read either.
struct PassSettings {
  explicit PassSettings(const Analysis& a)
      : m_vehicle(a.m_vehicle),
        m_plIncludesCosts(a.m_plIncludesCosts),
        m_pricesIncludeSlippage(a.m_pricesIncludeSlippage),
        m_commissionPerTrade(a.m_commissionPerTrade),
        m_slippagePerTrade(a.m_slippagePerTrade),
        m_tradeInUnits(a.m_tradeInUnits),
        m_unitSize(a.m_unitSize),
        m_maxSize(a.m_maxSize),
        m_defaultSize(a.m_defaultSize),
        m_winRule(a.m_winRule),
        m_lossRule(a.m_lossRule),
        m_fixedUntilOn(a.m_fixedUntilOn),
        m_fixedUntilSize(a.m_fixedUntilSize),
        m_minSizeOn(a.m_minSizeOn),
        m_minSize(a.m_minSize),
        m_futuresCommission(a.m_futuresCommission),
        m_futuresSlippage(a.m_futuresSlippage),
        m_stockCommission(a.m_stockCommission),
        m_stockSlippage(a.m_stockSlippage),
        m_pointValue(a.m_pointValue),
        m_futuresMargin(a.m_futuresMargin),
        m_stockMarginPct(a.m_stockMarginPct),
        m_fixedUntilEquity(a.m_fixedUntilEquity) {}

  std::int32_t m_vehicle, m_plIncludesCosts, m_pricesIncludeSlippage, m_commissionPerTrade,
      m_slippagePerTrade, m_tradeInUnits, m_unitSize, m_maxSize, m_defaultSize, m_winRule,
      m_lossRule, m_fixedUntilOn, m_fixedUntilSize, m_minSizeOn, m_minSize;
  double m_futuresCommission, m_futuresSlippage, m_stockCommission, m_stockSlippage, m_pointValue,
      m_futuresMargin, m_stockMarginPct, m_fixedUntilEquity;
};

// Net P/L of `size` units of a regular trade whose one-unit P/L is x, after slippage and
// commissions; a is the Analysis or the PassSettings of a pass.
template <class Settings>
[[gnu::always_inline]] inline double NetOfCostsWith(const Settings& a, int size, double x,
                                                   int fromPrices) {
  const double n = size;
  const bool stocks = a.m_vehicle == 1;
  // Stock costs are charged on both sides of the trade.
  const auto commission = [&] {
    return a.m_commissionPerTrade ? 2 * a.m_stockCommission : 2 * n * a.m_stockCommission;
  };
  const auto slippage = [&] {
    return a.m_slippagePerTrade ? 2 * a.m_stockSlippage : 2 * n * a.m_stockSlippage;
  };

  if (!fromPrices) {
    if (a.m_plIncludesCosts) return n * x;
    if (!stocks) return (x - a.m_futuresCommission - a.m_futuresSlippage) * n;
    if (size < 1) return n * x;
    return n * x - (commission() + slippage());
  }
  if (!stocks) {
    const double slip = a.m_pricesIncludeSlippage ? 0.0 : a.m_futuresSlippage;
    return (x - a.m_futuresCommission - slip) * n;
  }
  if (size < 1) return n * x;
  if (a.m_pricesIncludeSlippage) return n * x - commission();
  return n * x - (commission() + slippage());
}

// NetOfCostsWith for a pass, its settings read once: futures take their commission and
// slippage by the source of the result, a cost that does not apply being 0 (x - 0.0 is x, bit
// for bit), so a futures result costs two subtractions and a product with no jump on a
// setting. Stocks take NetOfCostsWith as it is.
struct PassCosts {
  explicit PassCosts(const PassSettings& a)
      : futures(a.m_vehicle != 1),
        commission{a.m_plIncludesCosts ? 0.0 : a.m_futuresCommission, a.m_futuresCommission},
        slippage{a.m_plIncludesCosts ? 0.0 : a.m_futuresSlippage,
                 a.m_pricesIncludeSlippage ? 0.0 : a.m_futuresSlippage} {}

  [[gnu::always_inline]] double Net(const PassSettings& a, int size, double x, int fromPrices) const {
    if (futures) {
      const int from = fromPrices != 0;
      return (x - commission[from] - slippage[from]) * static_cast<double>(size);
    }
    return NetOfCostsWith(a, size, x, fromPrices);
  }

  bool futures;
  double commission[2], slippage[2];  // by whether the result comes from the prices
};

// The margin settings ApplyMarginLimit reads, taken from the analysis once.
struct MarginTerms {
  explicit MarginTerms(const Analysis& a)
      : stocks(a.m_vehicle == 1),
        unitsApply(a.m_tradeInUnits && a.m_unitSize > 0),
        futuresMargined(a.m_vehicle != 1 && a.m_futuresMargin > 0),
        maxSize(a.m_maxSize),
        unitSize(a.m_unitSize),
        futuresMargin(a.m_futuresMargin),
        stockMarginPct(a.m_stockMarginPct) {}

  // ApplyMarginLimit for a position whose entry value is e.
  double Book(double e, double equity, double& committedMargin, int& size,
              double& marginPerUnit) const {
    double cap = maxSize;
    bool margined = false;
    if (futuresMargined) {
      marginPerUnit = futuresMargin;
      margined = true;
    } else if (stocks && e > 0 && stockMarginPct > 0) {
      marginPerUnit = stockMarginPct * 0.01 * e;
      margined = true;
    }
    if (margined) {
      double q = (equity - committedMargin) / marginPerUnit;
      if (q < 0) q = 0;
      if (q <= maxSize) cap = std::trunc(q);
    }
    if (size > cap) size = SaturatingTrunc(cap);
    if (unitsApply) size = size / unitSize * unitSize;
    const double margin = size * marginPerUnit;
    committedMargin += margin;
    return margin;
  }

  bool stocks, unitsApply, futuresMargined;
  std::int32_t maxSize, unitSize;
  double futuresMargin, stockMarginPct;
};

inline double MarketSystem::NetOfCosts(int position, int size, double unitProfitLoss,
                                       int fromPrices) const {
  // Costs, fees, additions and withdrawals are booked as they are.
  if (IsNonRegularWithinOrder(position)) return unitProfitLoss;
  return NetOfCostsWith(m_analysis, size, unitProfitLoss, fromPrices);
}

template <int Method>
double MarketSystem::PositionSizeOf(const SizingQuestion& q, int& levelReached, int& code) {
  code = 0;
  if (IsNonRegularWithinOrder(q.position)) return 0;
  return RegularPositionSizeOf<Method>(m_analysis, q, levelReached, code);
}

// Inlined into the loops of a pass, which call it once per entry with settings they hold.
template <int Method, class Settings>
[[gnu::always_inline]] inline double MarketSystem::RegularPositionSizeOf(const Settings& a,
                                                                         const SizingQuestion& q,
                                                                         int& levelReached,
                                                                         int& code) {
  const int position = q.position;
  const double unitRisk = q.unitRisk;
  const double equity = q.equity;
  int notSized = q.notSized;
  const double p1 = q.p1, p2 = q.p2, p3 = q.p3;
  const double startingEquity = q.startingEquity;
  const bool stocks = a.m_vehicle == 1;
  const bool unitsApply = a.m_tradeInUnits && a.m_unitSize > 0;
  const double u = a.m_unitSize;
  const double maxQ = a.m_maxSize;
  const double pv = stocks ? 1.0 : a.m_pointValue;
  const bool within = position <= m_sequence.m_orderLength - 1;

  // The entry value, which only some methods read.
  const auto entryValue = [&] { return EntryValue(position, q.nextEntryPrice); };
  const auto nonNegative = [](double x) { return x <= 0 ? 0.0 : x; };
  const auto inUnits = [&](double x) { return unitsApply ? x * u : x; };

  double s = 0;
  if (!notSized) {
    if constexpr (Method == kSizingFixedUnits) {
      s = inUnits(p1);
    } else if constexpr (Method == kSizingFixedAmount) {
      s = inUnits(nonNegative(equity / (p1 == 0 ? 0.01 : p1)));
    } else if constexpr (Method == kSizingFixedRisk) {
      if (unitRisk == 0) {
        code = kMissingRisk;
      } else {
        s = nonNegative(p1 * 0.01 * equity / std::fabs(unitRisk));
      }
    } else if constexpr (Method == kSizingFixedRatio) {
      s = inUnits(FixedRatioSize(equity, p1, p2, p3));
    } else if constexpr (Method == kSizingGeneralizedRatio) {
      s = inUnits(GeneralizedRatioSize(equity, startingEquity, p1, p2));
    } else if constexpr (Method == kSizingNone || Method == kSizingUndefined) {
      const TradeRow* row = m_pass.Row(position);
      const Trade* t =
          m_sequence.m_orderLength > 0 && !row ? Order().TradeAtIndex(Order().SizingTradeIndex(position)) : nullptr;
      const std::int32_t stated = row ? row->size : t ? t->m_size : 0;
      if (stated > 0) {
        s = stated;
      } else {
        s = a.m_defaultSize >= 1 ? a.m_defaultSize : 1;
      }
    } else if constexpr (Method == kSizingKelly || Method == kSizingOptimalF) {
      // The loss the fraction was fitted against: the one after costs.
      const double loss = m_oneUnit.largestNetLoss;
      s = loss <= 0 ? maxQ : inUnits(nonNegative(p1 * 0.01 * equity / loss));
    } else if constexpr (Method == kSizingProfitRisk) {
      if (unitRisk == 0) {
        code = kMissingRisk;
      } else {
        s = nonNegative(((equity - startingEquity) * p1 + p2 * startingEquity) /
                        (std::fabs(unitRisk) * 100));
      }
    } else if constexpr (Method == kSizingMarginTarget) {
      const double e = entryValue();
      if (!stocks) {
        s = a.m_futuresMargin > 0 ? equity * 0.01 * p1 / a.m_futuresMargin : maxQ;
      } else if (e > 0) {
        const double m = e * a.m_stockMarginPct / 100;
        s = m > 0 ? equity * 0.01 * p1 / m : maxQ;
      } else {
        s = maxQ;
        code = kMissingEntryPrice;
      }
    } else if constexpr (Method == kSizingLeverageTarget || Method == kSizingPercentEquity) {
      const double e = entryValue();
      if (e == 0) {
        code = kMissingEntryPrice;
      } else {
        const double value = pv * std::fabs(e);
        const double target = Method == kSizingLeverageTarget ? equity * p1 : equity * 0.01 * p1;
        s = value > 0 ? nonNegative(target / value) : 0.0;
      }
    } else if constexpr (Method == kSizingMaxDrawdown) {
      const double e = entryValue();
      double m = 0;
      if (!stocks) {
        m = std::max(a.m_futuresMargin, 0.0);
      } else if (e != 0) {
        m = std::fabs(e) * a.m_stockMarginPct / 100;
      } else {
        code = kMissingEntryPrice;
      }
      if (m_oneUnit.maxDrawdown <= 0 || p1 == 0) {
        s = maxQ;
      } else {
        s = std::max((equity - m) / (p1 * 0.01 * m_oneUnit.maxDrawdown), 0.0);
      }
    } else if constexpr (Method == kSizingMaxPossible) {
      const double e = entryValue();
      if (!stocks) {
        s = a.m_futuresMargin > 0 ? equity / a.m_futuresMargin : maxQ;
      } else if (e != 0) {
        const double m = std::fabs(e) * a.m_stockMarginPct / 100;
        s = m > 0 ? equity / m : maxQ;
      } else {
        s = maxQ;
        code = kMissingEntryPrice;
      }
    } else if constexpr (Method == kSizingConstantValue) {
      const double e = entryValue();
      if (e == 0) {
        code = kMissingEntryPrice;
      } else {
        const double value = pv * std::fabs(e);
        s = value == 0 ? 0.0 : nonNegative(p1 / value);
      }
    } else if constexpr (Method == kSizingPercentVolatility) {
      // The converted ATR of the position's trade (beyond the order, the next trade's).
      double v = 0;
      if (const double* passAtr = m_pass.Atr(position)) {
        v = *passAtr;
      } else if (!within) {
        v = q.nextAtr;
      } else {
        const Trade* t = Order().TradeAt(position);
        v = t ? t->m_atr * t->m_conversionFactor : 0.0;
      }
      if (v == 0) {
        code = kMissingAtr;
      } else {
        const double w = std::fabs(pv * v);
        s = w > 0 ? nonNegative(equity * 0.01 * p1 / w) : 0.0;
      }
    } else {
      // A method the program does not know sizes nothing.
      s = 0;
    }

    double curveAdjustment = 0;
    double dependencyAdjustment = 0;
    if (q.equityCurveRule)
      ApplyEquityCurveRule(q.lastExitPosition, s, curveAdjustment, notSized);
    if (q.dependencyRule && (a.m_winRule != kRuleNone || a.m_lossRule != kRuleNone))
      ApplyDependencyRule(q.lastExitPosition, s, dependencyAdjustment, notSized);
    s = s + (curveAdjustment + dependencyAdjustment);
    s = std::min(s, maxQ);
    s = std::max(s, 0.0);
  }
  if (notSized) s = 0;
  if (unitsApply) s = std::trunc(s / u) * u;

  if (a.m_fixedUntilOn && !levelReached) {
    if (equity < a.m_fixedUntilEquity) {
      s = a.m_fixedUntilSize;
    } else {
      levelReached = 1;
    }
  }
  if (a.m_minSizeOn && s <= a.m_minSize) s = a.m_minSize;
  return s;
}

// Calls f with the method as a compile-time constant (std::integral_constant); a method the
// program does not know comes as -1.
template <class F>
decltype(auto) WithSizingMethod(int method, F&& f) {
#define QVX_SIZING_CASE(m) \
  case m:                  \
    return f(std::integral_constant<int, m>());
  switch (method) {
    QVX_SIZING_CASE(kSizingFixedUnits)
    QVX_SIZING_CASE(kSizingFixedAmount)
    QVX_SIZING_CASE(kSizingFixedRisk)
    QVX_SIZING_CASE(kSizingFixedRatio)
    QVX_SIZING_CASE(kSizingGeneralizedRatio)
    QVX_SIZING_CASE(kSizingNone)
    QVX_SIZING_CASE(kSizingKelly)
    QVX_SIZING_CASE(kSizingOptimalF)
    QVX_SIZING_CASE(kSizingProfitRisk)
    QVX_SIZING_CASE(kSizingMarginTarget)
    QVX_SIZING_CASE(kSizingLeverageTarget)
    QVX_SIZING_CASE(kSizingPercentEquity)
    QVX_SIZING_CASE(kSizingMaxDrawdown)
    QVX_SIZING_CASE(kSizingMaxPossible)
    QVX_SIZING_CASE(kSizingConstantValue)
    QVX_SIZING_CASE(kSizingPercentVolatility)
    QVX_SIZING_CASE(kSizingUndefined)
    default:
      return f(std::integral_constant<int, -1>());
  }
#undef QVX_SIZING_CASE
}
