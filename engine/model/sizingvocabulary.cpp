// The fixed vocabulary of the position-sizing methods and the mapping of each method's
// parameters onto the fields of Analysis.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "engine/model/analysis.h"
#include "engine/model/localenumber.h"

const std::int32_t g_methodListIndex[kSizingMethodCount] = {1, 3, 6, 9, 10, 0, 5, 7, 8,
                                                           11, 12, 13, 14, 15, 2, 4, 16};

namespace {

enum UnitForm { kUnits = 0, kShares = 1, kContracts = 2 };

const char* pick(int form, const char* units, const char* shares, const char* contracts) {
  return form == kUnits ? units : form == kShares ? shares : contracts;
}

bool validMethod(int m) { return m >= 0 && m < kSizingMethodCount; }

std::string whole(double v, LCID lcid) { return FormatLocaleNumber(v, 0, 0, lcid); }
std::string money(double v, LCID lcid) { return FormatLocaleNumber(v, 1, 1, lcid); }
std::string digits4(double v, LCID lcid) { return FormatSignificant(v, 4, lcid); }

// Whole units of a parameter, truncated toward zero and kept inside int32.
std::int32_t wholeUnits(double v) {
  constexpr double kMax = std::numeric_limits<std::int32_t>::max();
  if (!(v < kMax)) return std::isnan(v) ? 0 : std::numeric_limits<std::int32_t>::max();
  if (!(v > -kMax)) return -std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(v);
}


int unitForm(const Analysis& a) {
  if (a.m_tradeInUnits != 0) return kUnits;
  return a.m_vehicle != 0 ? kShares : kContracts;
}

}  // namespace

std::string Analysis::GetMethodName() const {
  const int form = unitForm(*this);
  switch (m_sizingMethod) {
    case 0: return pick(form, "Fixed Units", "Fixed Shares", "Fixed Contracts");
    case 1: return pick(form, "Fixed Amount/Unit", "Fixed Amount/Share", "Fixed Amount/Contract");
    case 2: return "Fixed Risk";
    case 3: return "Fixed Ratio";
    case 4: return "Generalized Ratio";
    case 5: return "None";
    case 6: return "Kelly Formula";
    case 7: return "Optimal f";
    case 8: return "Profit Risk";
    case 9: return "Margin Target";
    case 10: return "Leverage Target";
    case 11: return "Percent Equity";
    case 12: return "Max Drawdown";
    case 13: return "Max Possible";
    case 14: return "Constant Value";
    case 15: return "Percent Volatility";
    case 16: return "Undefined";
    default: return "Unknown";
  }
}

std::string Analysis::GetMethodShortName() const {
  const int form = unitForm(*this);
  switch (m_sizingMethod) {
    case 0: return pick(form, "Fix Units", "Fix Share", "Fix Cntr");
    case 1: return pick(form, "Amnt/Unit", "Amnt/Share", "Amnt/Cntr");
    case 2: return "Fix Frac";
    case 3:
    case 4: return "Delta";
    case 5: return "No param";
    case 6:
    case 7: return "f Value";
    case 8: return "% Profit";
    case 9: return "Margin %";
    case 10: return "Leverage";
    case 11: return "% Equity";
    case 12: return "% DD";
    case 13: return "No param";
    case 14: return "Pos Value";
    case 15: return "% Vol";
    case 16: return "No param";
    default: return "Unknown";
  }
}

std::string Analysis::GetMethodParamName() const {
  const int form = unitForm(*this);
  switch (m_sizingMethod) {
    case 0: return pick(form, "Number of Units", "Number of Shares", "Number of Contracts");
    case 1: return pick(form, "Amount per Unit", "Amount per Share", "Amount per Contract");
    case 2: return "Fixed Fraction";
    case 3:
    case 4: return "Delta";
    case 5: return "NA";
    case 6:
    case 7: return "f Value";
    case 8: return "Profit Risk";
    case 9: return "Margin Percentage";
    case 10: return "Leverage";
    case 11: return "Percent of Equity";
    case 12: return "Percent of Drawdown";
    case 13: return "Maximum";
    case 14: return "Position Value";
    case 15: return "Percent of Volatility";
    case 16: return "NA";
    default: return "Unknown";
  }
}

std::vector<std::string> Analysis::GetMethodParamRows(std::uint32_t lcid) const {
  const int m = m_sizingMethod;
  const int form = unitForm(*this);
  if (!validMethod(m)) return {"Unknown:", "Unknown"};

  std::array<double, 3> v = GetMethodParams(m);
  for (double& x : v) x = std::fabs(x);

  enum class State { Plain, Optimal, SlidingIn, SlidingOut } state = State::Plain;
  const OptimData& sliding = m_optimData[static_cast<std::size_t>(kSizingMethodCount + m)];
  const OptimData& all = m_optimData[static_cast<std::size_t>(m)];
  if (m_useSlidingWindow != 0 && sliding.m_valid != 0 && !sliding.m_windowParam.empty()) {
    state = m_inSample != 0 ? State::SlidingIn : State::SlidingOut;
  } else if (m_useSlidingWindow == 0 && m_useOptimalParams != 0 && all.m_valid != 0) {
    state = State::Optimal;
    v = {all.m_optimalParam1, all.m_optimalParam2, all.m_optimalParam3};
  }
  const bool slidingState = state == State::SlidingIn || state == State::SlidingOut;

  // The main value in the method's format, with the state's wording.
  auto mainText = [&](const std::string& number, const char* plainForm, const char* optimalForm) {
    switch (state) {
      case State::SlidingIn: return std::string("Sliding Window, In-Sample");
      case State::SlidingOut: return std::string("Sliding Window, Walk-forward");
      case State::Optimal: return number + optimalForm;
      default: return number + plainForm;
    }
  };
  auto main = [&](const std::string& number) { return mainText(number, "", " (Optimal)"); };

  switch (m) {
    case 0: return {pick(form, "No. Units:", "No. Shares:", "No. Contracts:"), main(whole(v[0], lcid))};
    case 1: return {pick(form, "Amount/Unit:", "Amount/Share:", "Amount/Contract:"), main(money(v[0], lcid))};
    case 2:
      return {slidingState ? "Fixed Fraction:" : "Fixed Fraction (%):", main(digits4(v[0], lcid))};
    case 3:
      return {pick(form, "Initial Units:", "Initial Shares:", "Initial Contracts:"), whole(v[1], lcid),
              "Delta:", main(money(v[0], lcid)), "Delta Frac (decrease):", digits4(v[2], lcid)};
    case 4: return {"Delta:", main(money(v[0], lcid)), "Exponent:", digits4(v[1], lcid)};
    case 5: return {m_vehicle != 0 ? "No. Shares:" : "No. Contracts:", "From input data"};
    case 6: return {"Kelly f Value (%):", digits4(v[0], lcid)};
    case 7: return {"Optimal f Value (%):", digits4(v[0], lcid)};
    case 8:
      return {"Starting Equity Risk (%):", digits4(v[1], lcid),
              slidingState ? "Profit Risk:" : "Profit Risk (%):", main(digits4(v[0], lcid))};
    case 9: return {"Margin %:", main(digits4(v[0], lcid))};
    case 10: return {"Leverage:", mainText(digits4(v[0], lcid), " to 1", " to 1 (Optimal)")};
    case 11: return {"% of Equity:", main(digits4(v[0], lcid))};
    case 12: return {"% of Drawdown:", main(digits4(v[0], lcid))};
    case 13: return {m_vehicle != 0 ? "No. Shares:" : "No. Contracts:", "Max Possible"};
    case 14: return {"Pos Value:", main(money(v[0], lcid))};
    case 15: return {"% of Volatility:", main(digits4(v[0], lcid))};
    default: return {"Undefined:", "NA"};
  }
}

std::string Analysis::FormatMethodParams(int method, double first, double second, double third,
                                         std::uint32_t lcid) const {
  const int form = unitForm(*this);
  switch (method) {
    case 0: return pick(form, "Units = ", "Shares = ", "Contracts = ") + whole(first, lcid);
    case 1: return pick(form, "Amount/Unit = ", "Amount/Share = ", "Amount/Contract = ") + money(first, lcid);
    case 2: return "ff = " + digits4(first, lcid) + "%";
    case 3:
      return "Initial = " + whole(second, lcid) + " " + pick(form, "units", "shares", "contracts") +
             ", Delta = " + money(first, lcid) + ", Delta Frac = " + digits4(third, lcid);
    case 4: return "Delta = " + money(first, lcid) + ", Exp = " + digits4(second, lcid);
    case 6: return "Kelly f = " + digits4(first, lcid) + "%";
    case 7: return "Optimal f = " + digits4(first, lcid) + "%";
    case 8: return "Equity% = " + digits4(second, lcid) + "%, Profit% = " + digits4(first, lcid) + "%";
    case 9: return "Margin = " + digits4(first, lcid) + "%";
    case 10: return "Leverage = " + digits4(first, lcid) + " to 1";
    case 11: return "%Equity = " + digits4(first, lcid) + "%";
    case 12: return "%Drawdown = " + digits4(first, lcid) + "%";
    case 14: return "Pos Value = " + money(first, lcid);
    case 15: return "%Volatility = " + digits4(first, lcid) + "%";
    default: return "NA";
  }
}

void Analysis::SetMethodParams(double first, double second, double third) {
  first = std::fabs(first);
  second = std::fabs(second);
  third = std::fabs(third);
  switch (m_sizingMethod) {
    case kSizingFixedUnits: m_fixedUnits = wholeUnits(first); break;
    case kSizingFixedAmount: m_amountPerUnit = first; break;
    case kSizingFixedRisk: m_fixedFraction = first; break;
    case kSizingFixedRatio:
      m_fixedRatioDelta = first;
      m_genRatioDeltaFraction = third;
      m_initialSize = std::max<std::int32_t>(1, wholeUnits(second));
      break;
    case kSizingGeneralizedRatio:
      m_genRatioDelta = first;
      m_genRatioExponent = std::min(second, 1000000.0);
      break;
    case kSizingKelly: m_kellyF = first; break;
    case kSizingOptimalF: m_optimalF = first; break;
    case kSizingProfitRisk:
      m_profitRiskProfitPct = first;
      m_profitRiskInitialPct = second;
      break;
    case kSizingMarginTarget: m_marginTargetPct = std::min(first, 100.0); break;
    case kSizingLeverageTarget: m_leverageTarget = first; break;
    case kSizingPercentEquity: m_equityPct = first; break;
    case kSizingMaxDrawdown: m_maxDrawdownPct = first; break;
    case kSizingConstantValue: m_positionValue = first; break;
    case kSizingPercentVolatility: m_volatilityPct = first; break;
    default: break;
  }
}

std::array<double, 3> Analysis::GetMethodParams(int method) const {
  const Analysis& a = *this;
  switch (method) {
    case kSizingFixedUnits: return {static_cast<double>(a.m_fixedUnits), 0, 0};
    case kSizingFixedAmount: return {a.m_amountPerUnit, 0, 0};
    case kSizingFixedRisk: return {a.m_fixedFraction, 0, 0};
    case kSizingFixedRatio:
      return {a.m_fixedRatioDelta, static_cast<double>(a.m_initialSize), a.m_genRatioDeltaFraction};
    case kSizingGeneralizedRatio: return {a.m_genRatioDelta, a.m_genRatioExponent, a.m_genRatioExponent};
    case kSizingKelly: return {a.m_kellyF, 0, 0};
    case kSizingOptimalF: return {a.m_optimalF, 0, 0};
    case kSizingProfitRisk:
      return {a.m_profitRiskProfitPct, a.m_profitRiskInitialPct, a.m_profitRiskInitialPct};
    case kSizingMarginTarget: return {a.m_marginTargetPct, 0, 0};
    case kSizingLeverageTarget: return {a.m_leverageTarget, 0, 0};
    case kSizingPercentEquity: return {a.m_equityPct, 0, 0};
    case kSizingMaxDrawdown: return {a.m_maxDrawdownPct, 0, 0};
    case kSizingConstantValue: return {a.m_positionValue, 0, 0};
    case kSizingPercentVolatility: return {a.m_volatilityPct, 0, 0};
    default: return {0, 0, 0};
  }
}

double Analysis::GetMethodParam() const { return GetMethodParams(m_sizingMethod)[0]; }

void Analysis::SetMethodParam(double value) {
  switch (m_sizingMethod) {
    case kSizingFixedUnits: m_fixedUnits = wholeUnits(value); break;
    case kSizingFixedAmount: m_amountPerUnit = value; break;
    case kSizingFixedRisk: m_fixedFraction = value; break;
    case kSizingFixedRatio: m_fixedRatioDelta = value; break;
    case kSizingGeneralizedRatio: m_genRatioDelta = value; break;
    case kSizingProfitRisk: m_profitRiskProfitPct = value; break;
    case kSizingMarginTarget: m_marginTargetPct = value; break;
    case kSizingLeverageTarget: m_leverageTarget = value; break;
    case kSizingPercentEquity: m_equityPct = value; break;
    case kSizingMaxDrawdown: m_maxDrawdownPct = value; break;
    case kSizingConstantValue: m_positionValue = value; break;
    case kSizingPercentVolatility: m_volatilityPct = value; break;
    default: break;  // Kelly and optimal f are stored through SetMethodParams
  }
}

Analysis::MethodListItem Analysis::DescribeMethodListItem(int position, int genericWords) const {
  std::string unit, perUnit;
  if (genericWords != 0) {
    unit = "shr/cntr";
    perUnit = "per shr/cntr";
  } else {
    const int form = unitForm(*this);
    unit = pick(form, "units", "shares", "contracts");
    perUnit = pick(form, "per unit", "per share", "per contract");
  }

  MethodListItem item;
  switch (position) {
    case 0:
      item.code = kSizingNone;
      item.listCaption = "None";
      item.hasParam1 = 0;
      item.description = "Position size is taken directly from size specified in input data.";
      break;
    case 1:
      item.code = kSizingFixedUnits;
      item.listCaption = "Fixed size";
      item.unit1 = unit + " per trade";
      item.description = "The specified size is used for each trade except where modified by other rules.";
      break;
    case 2:
      item.code = kSizingConstantValue;
      item.listCaption = "Constant Value";
      item.caption1 = "Pos Value:     ";
      item.description = "Each trade is sized so position has specified value (e.g., $1000 per trade).";
      break;
    case 3:
      item.code = kSizingFixedAmount;
      item.listCaption = "Fixed amount of equity";
      item.caption1 = "    Equity:";
      item.unit1 = perUnit;
      item.description = "One share/contract/unit is taken for each specified amount of equity.";
      break;
    case 4:
      item.code = kSizingPercentVolatility;
      item.listCaption = "Percent Volatility";
      item.caption1 = "Volatility:     ";
      item.unit1 = "% of equity";
      item.description =
          "Trade is sized so that volatility is specified % of account equity. Requires ATR value for each trade.";
      break;
    case 5:
      item.code = kSizingKelly;
      item.listCaption = "Kelly formula";
      item.caption1 = "          f = ";
      item.unit1 = "%";
      item.description =
          "Specialized form of fixed fractional where the fixed fraction is determined by the Kelly formula.";
      break;
    case 6:
      item.code = kSizingFixedRisk;
      item.listCaption = "Fixed risk/fixed fractional";
      item.caption1 = "         Risk";
      item.unit1 = "% of equity per trade";
      item.description =
          "Specified percent of account equity is risked on each trade. Requires risk value for each trade.";
      break;
    case 7:
      item.code = kSizingOptimalF;
      item.listCaption = "Optimal f";
      item.caption1 = "          f = ";
      item.unit1 = "%";
      item.description =
          "Specialized form of fixed fractional where the fixed fraction maximizes the geometric rate of equity "
          "growth.";
      break;
    case 8:
      item.code = kSizingProfitRisk;
      item.listCaption = "Profit risk method";
      item.caption1 = "         Risk";
      item.unit1 = "% of profits";
      item.caption2 = "         Risk";
      item.unit2 = "% initial equity";
      item.hasParam2 = 1;
      item.description =
          "Similar to fixed fractional. Risks % of initial equity plus % of profits. Requires risk value for "
          "each trade.";
      break;
    case 9:
      item.code = kSizingFixedRatio;
      item.listCaption = "Fixed ratio";
      item.caption1 = "Delta:     ";
      item.unit1 = perUnit;
      item.caption2 = "Initial size:";
      item.unit2 = unit;
      item.caption3 = "Delta Frac: ";
      item.unit3 = "(decreasing)";
      item.hasParam2 = 1;
      item.hasParam3 = 1;
      item.description =
          "The key parameter is the delta, which is the amount of profit per share/contract/unit to increase "
          "the position size by 1.";
      break;
    case 10:
      item.code = kSizingGeneralizedRatio;
      item.listCaption = "Generalized ratio";
      item.caption1 = "Delta:     ";
      item.unit1 = perUnit;
      item.caption2 = "Exponent:";
      item.unit2 = "(0 or greater)";
      item.hasParam2 = 1;
      item.description =
          "Generalized form of fixed ratio. The exponent is used to control the rate of change in position "
          "sizing.";
      break;
    case 11:
      item.code = kSizingMarginTarget;
      item.listCaption = "Margin target";
      item.unit1 = "% of equity";
      item.description = "Position size is chosen so that % of equity allocated to margin matches selected target.";
      break;
    case 12:
      item.code = kSizingLeverageTarget;
      item.listCaption = "Leverage target";
      item.unit1 = "to 1 leverage";
      item.description = "Position size is chosen so that leverage matches selected target.";
      break;
    case 13:
      item.code = kSizingPercentEquity;
      item.listCaption = "Percent of equity";
      item.unit1 = "%";
      item.description =
          "Primarily for stocks. Number of shares is chosen so that position value is equal to specified % of "
          "equity.";
      break;
    case 14:
      item.code = kSizingMaxDrawdown;
      item.listCaption = "Max drawdown method";
      item.unit1 = "% of drawdown";
      item.description =
          "First share/contract/unit requires margin plus specifed % of DD; additional ones require specified % "
          "of DD.";
      break;
    case 15:
      item.code = kSizingMaxPossible;
      item.listCaption = "Maximum possible";
      item.hasParam1 = 0;
      item.description =
          "Trade as many shares/contracts as account equity and margin requirements will allow.";
      break;
    case 16:
      item.code = kSizingUndefined;
      item.listCaption = "Undefined";
      item.hasParam1 = 0;
      item.description = "No position sizing method has been chosen.";
      break;
    default:
      item.code = kSizingUndefined;
      item.listCaption = "None";
      item.hasParam1 = 0;
      break;
  }
  return item;
}
