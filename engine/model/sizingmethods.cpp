#include "engine/model/sizingmethods.h"

namespace {

using Row = SizingDisplayRow;
using Part = SizingSummaryPart;
using Param = SizingListParam;
constexpr SizingNumber kWhole = SizingNumber::Whole;
constexpr SizingNumber kMoney = SizingNumber::Money;
constexpr SizingNumber kDigits4 = SizingNumber::Digits4;

constexpr SizingWords kUnitWord{"units", "shares", "contracts", "shr/cntr"};
constexpr SizingWords kPerUnit{"per unit", "per share", "per contract", "per shr/cntr"};
constexpr SizingWords kSizeLabel{"No. Shares:", "No. Shares:", "No. Contracts:"};  // by vehicle

// The main value of a method's display: marked when optimal, replaced by the window state.
constexpr Row mainValue(SizingWords label, SizingNumber number, const char* after = "", const char* slidingLabel = nullptr) {
  return Row{label, slidingLabel, 0, number, after, true, false};
}
constexpr Row value(SizingWords label, int param, SizingNumber number) {
  return Row{label, nullptr, param, number, "", false, false};
}
constexpr Row fixed(SizingWords label, const char* text, bool byVehicle = false) {
  return Row{label, nullptr, -1, kDigits4, text, false, byVehicle};
}
constexpr Part part(SizingWords before, int param, SizingNumber number, SizingWords after = "") {
  return Part{before, param, number, after};
}

constexpr SizingMethod kMethods[kSizingMethodCount] = {
    {kSizingFixedUnits,
     {"Fixed Units", "Fixed Shares", "Fixed Contracts"},
     {"Fix Units", "Fix Share", "Fix Cntr"},
     {"Number of Units", "Number of Shares", "Number of Contracts"},
     "Fixed Size", 1, false, false, 0,
     {mainValue({"No. Units:", "No. Shares:", "No. Contracts:"}, kWhole)},
     {part({"Units = ", "Shares = ", "Contracts = "}, 0, kWhole)},
     1, "Fixed size",
     {Param{"", {"units per trade", "shares per trade", "contracts per trade", "shr/cntr per trade"}}}, 1,
     "The specified size is used for each trade except where modified by other rules."},
    {kSizingFixedAmount,
     {"Fixed Amount/Unit", "Fixed Amount/Share", "Fixed Amount/Contract"},
     {"Amnt/Unit", "Amnt/Share", "Amnt/Cntr"},
     {"Amount per Unit", "Amount per Share", "Amount per Contract"},
     "Fix Amount Per", 1, false, false, 0,
     {mainValue({"Amount/Unit:", "Amount/Share:", "Amount/Contract:"}, kMoney)},
     {part({"Amount/Unit = ", "Amount/Share = ", "Amount/Contract = "}, 0, kMoney)},
     3, "Fixed amount of equity",
     {Param{"    Equity:", kPerUnit}}, 1,
     "One share/contract/unit is taken for each specified amount of equity."},
    {kSizingFixedRisk, "Fixed Risk", "Fix Frac", "Fixed Fraction", "Fixed Frac", 1, false, false, kNeedsRisk,
     {mainValue("Fixed Fraction (%):", kDigits4, "", "Fixed Fraction:")},
     {part("ff = ", 0, kDigits4, "%")},
     6, "Fixed risk/fixed fractional",
     {Param{"         Risk", "% of equity per trade"}}, 1,
     "Specified percent of account equity is risked on each trade. Requires risk value for each trade."},
    {kSizingFixedRatio, "Fixed Ratio", "Delta", "Delta", "Fixed Ratio", 3, false, false, 0,
     {value({"Initial Units:", "Initial Shares:", "Initial Contracts:"}, 1, kWhole), mainValue("Delta:", kMoney),
      value("Delta Frac (decrease):", 2, kDigits4)},
     {part("Initial = ", 1, kWhole, {" units", " shares", " contracts"}), part(", Delta = ", 0, kMoney),
      part(", Delta Frac = ", 2, kDigits4)},
     9, "Fixed ratio",
     {Param{"Delta:     ", kPerUnit}, Param{"Initial size:", kUnitWord}, Param{"Delta Frac: ", "(decreasing)"}}, 3,
     "The key parameter is the delta, which is the amount of profit per share/contract/unit to increase the "
     "position size by 1."},
    {kSizingGeneralizedRatio, "Generalized Ratio", "Delta", "Delta", "Gen Ratio", 2, false, false, 0,
     {mainValue("Delta:", kMoney), value("Exponent:", 1, kDigits4)},
     {part("Delta = ", 0, kMoney), part(", Exp = ", 1, kDigits4)},
     10, "Generalized ratio",
     {Param{"Delta:     ", kPerUnit}, Param{"Exponent:", "(0 or greater)"}}, 2,
     "Generalized form of fixed ratio. The exponent is used to control the rate of change in position sizing."},
    {kSizingNone, "None", "No param", "NA", "As Given", 0, true, false, 0,
     {fixed(kSizeLabel, "From input data", true)},
     {},
     0, "None", {}, 0,
     "Position size is taken directly from size specified in input data."},
    {kSizingKelly, "Kelly Formula", "f Value", "f Value", "Kelly", 1, false, true, 0,
     {value("Kelly f Value (%):", 0, kDigits4)},
     {part("Kelly f = ", 0, kDigits4, "%")},
     5, "Kelly formula",
     {Param{"          f = ", "%"}}, 1,
     "Specialized form of fixed fractional where the fixed fraction is determined by the Kelly formula."},
    {kSizingOptimalF, "Optimal f", "f Value", "f Value", "Optimal f", 1, false, true, 0,
     {value("Optimal f Value (%):", 0, kDigits4)},
     {part("Optimal f = ", 0, kDigits4, "%")},
     7, "Optimal f",
     {Param{"          f = ", "%"}}, 1,
     "Specialized form of fixed fractional where the fixed fraction maximizes the geometric rate of equity "
     "growth."},
    {kSizingProfitRisk, "Profit Risk", "% Profit", "Profit Risk", "Profit Risk", 2, false, false, kNeedsRisk,
     {value("Starting Equity Risk (%):", 1, kDigits4), mainValue("Profit Risk (%):", kDigits4, "", "Profit Risk:")},
     {part("Equity% = ", 1, kDigits4, "%"), part(", Profit% = ", 0, kDigits4, "%")},
     8, "Profit risk method",
     {Param{"         Risk", "% of profits"}, Param{"         Risk", "% initial equity"}}, 2,
     "Similar to fixed fractional. Risks % of initial equity plus % of profits. Requires risk value for each "
     "trade."},
    {kSizingMarginTarget, "Margin Target", "Margin %", "Margin Percentage", "Margin Targ", 1, false, false,
     kNeedsMargin,
     {mainValue("Margin %:", kDigits4)},
     {part("Margin = ", 0, kDigits4, "%")},
     11, "Margin target",
     {Param{"Margin:     ", "% of equity"}}, 1,
     "Position size is chosen so that % of equity allocated to margin matches selected target."},
    {kSizingLeverageTarget, "Leverage Target", "Leverage", "Leverage", "Leverage Targ", 1, false, false,
     kNeedsEntryPrice,
     {mainValue("Leverage:", kDigits4, " to 1")},
     {part("Leverage = ", 0, kDigits4, " to 1")},
     12, "Leverage target",
     {Param{"", "to 1 leverage"}}, 1,
     "Position size is chosen so that leverage matches selected target."},
    {kSizingPercentEquity, "Percent Equity", "% Equity", "Percent of Equity", "Percent Equity", 1, false, false,
     kNeedsEntryPrice,
     {mainValue("% of Equity:", kDigits4)},
     {part("%Equity = ", 0, kDigits4, "%")},
     13, "Percent of equity",
     {Param{"Pos Value:     ", "% of equity"}}, 1,
     "Primarily for stocks. Number of shares is chosen so that position value is equal to specified % of "
     "equity."},
    {kSizingMaxDrawdown, "Max Drawdown", "% DD", "Percent of Drawdown", "Max DD", 1, false, false, kNeedsMargin,
     {mainValue("% of Drawdown:", kDigits4)},
     {part("%Drawdown = ", 0, kDigits4, "%")},
     14, "Max drawdown method",
     {Param{"Max DD:     ", "% of drawdown"}}, 1,
     "First share/contract/unit requires margin plus specifed % of DD; additional ones require specified % of "
     "DD."},
    {kSizingMaxPossible, "Max Possible", "No param", "Maximum", "Maximum", 0, true, false, kNeedsMargin,
     {fixed(kSizeLabel, "Max Possible", true)},
     {},
     15, "Maximum possible", {}, 0,
     "Trade as many shares/contracts as account equity and margin requirements will allow."},
    {kSizingConstantValue, "Constant Value", "Pos Value", "Position Value", "Constant Value", 1, false, false,
     kNeedsEntryPrice,
     {mainValue("Pos Value:", kMoney)},
     {part("Pos Value = ", 0, kMoney)},
     2, "Constant Value",
     {Param{"Pos Value:     ", ""}}, 1,
     "Each trade is sized so position has specified value (e.g., $1000 per trade)."},
    {kSizingPercentVolatility, "Percent Volatility", "% Vol", "Percent of Volatility", "Percent Vol", 1, false,
     false, kNeedsAtr,
     {mainValue("% of Volatility:", kDigits4)},
     {part("%Volatility = ", 0, kDigits4, "%")},
     4, "Percent Volatility",
     {Param{"Volatility:     ", "% of equity"}}, 1,
     "Trade is sized so that volatility is specified % of account equity. Requires ATR value for each trade."},
    {kSizingUndefined, "Undefined", "No param", "NA", "Undefined", 0, false, false, 0,
     {fixed("Undefined:", "NA")},
     {},
     16, "Undefined", {}, 0,
     "No position sizing method has been chosen."},
};

// A code outside the table: its texts say so.
constexpr SizingMethod kUnknownMethod{-1, "Unknown", "Unknown", "Unknown", "Unknown", 0, false, false, 0,
                                      {fixed("Unknown:", "Unknown")}, {}, -1, "None", {}, 0, ""};
// A position outside the method list: an entry that chooses no method.
constexpr SizingMethod kNoListEntry{kSizingUndefined, "Unknown", "Unknown", "Unknown", "Unknown", 0, false,
                                    false, 0, {fixed("Unknown:", "Unknown")}, {}, -1, "None", {}, 0, ""};

constexpr bool CodesInOrder() {
  for (int i = 0; i < kSizingMethodCount; ++i)
    if (kMethods[i].code != i) return false;
  return true;
}
static_assert(CodesInOrder(), "the rows stand in the order of their codes");

constexpr bool ListPositionsDistinct() {
  bool taken[kSizingMethodCount] = {};
  for (const SizingMethod& m : kMethods) {
    if (m.listPosition < 0 || m.listPosition >= kSizingMethodCount || taken[m.listPosition]) return false;
    taken[m.listPosition] = true;
  }
  return true;
}
static_assert(ListPositionsDistinct(), "every method has a place of its own in the method list");

}  // namespace

const SizingMethod& SizingMethodOf(int code) {
  return IsSizingMethodCode(code) ? kMethods[code] : kUnknownMethod;
}

const SizingMethod& SizingMethodAtListPosition(int position) {
  for (const SizingMethod& m : kMethods)
    if (m.listPosition == position) return m;
  return kNoListEntry;
}
