#pragma once
// The position-sizing methods as one table: for every method code, the names the program shows
// for it, how its parameters are labelled, summarised and listed, what each method needs from a
// trade, the ranges the optimisers search, whether the Monte Carlo lanes size it, and its place
// among the parameter studies. Every question about a method is a look-up in this table, so a
// method lives in one row and not in one switch per question; a row left incomplete fails to
// compile.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "engine/model/types.h"

// How a system counts its positions, which chooses the word in a text that names them. The
// generic form is the one the portfolio's dialogs use for members of either kind.
enum class SizingUnitForm : std::uint8_t { Units, Shares, Contracts, Generic };

// A text in each unit form; a text that does not change is given once.
struct SizingWords {
  const char* units = nullptr;
  const char* shares = nullptr;
  const char* contracts = nullptr;
  const char* generic = nullptr;

  constexpr SizingWords() = default;
  constexpr SizingWords(const char* all) : units(all), shares(all), contracts(all), generic(all) {}
  constexpr SizingWords(const char* u, const char* s, const char* c, const char* g = nullptr)
      : units(u), shares(s), contracts(c), generic(g) {}

  // The text in a form; a form the text was not given in reads as empty.
  constexpr const char* In(SizingUnitForm form) const {
    const char* text = form == SizingUnitForm::Units    ? units
                       : form == SizingUnitForm::Shares ? shares
                       : form == SizingUnitForm::Contracts ? contracts
                                                           : generic;
    return text ? text : "";
  }
  constexpr bool empty() const { return units == nullptr; }
};

// How a parameter's number is written.
enum class SizingNumber : std::uint8_t {
  Whole,    // a count, no decimals
  Money,    // an amount in the display currency
  Digits4,  // four significant digits
};

// One label and value of the parameter display (settings, summary pane, trade size).
struct SizingDisplayRow {
  SizingWords label;
  const char* slidingLabel = nullptr;  // the label under sliding windows, where it differs
  int param = -1;                      // the parameter shown (0 to 2); -1 shows `text` alone
  SizingNumber number = SizingNumber::Digits4;
  const char* text = "";               // the fixed value, or the words after the number
  bool showsState = false;             // the main value: marked optimal, or replaced by the window state
  bool byVehicle = false;              // the label names shares or contracts even in units
};

// One piece of the one-line summary of a method's parameters.
struct SizingSummaryPart {
  SizingWords before;
  int param = 0;
  SizingNumber number = SizingNumber::Digits4;
  SizingWords after = "";
};

// A parameter as the sizing dialogs' method list shows it.
struct SizingListParam {
  const char* caption = "";
  SizingWords unit = "";
};

// What a method reads besides the equity and its parameters.
enum SizingNeed : std::uint8_t {
  kNeedsRisk = 1,        // the risk of each trade
  kNeedsEntryPrice = 2,  // the entry price of each trade, on either vehicle
  kNeedsMargin = 4,      // the margin: per contract, or for stocks a percentage of the entry value
  kNeedsAtr = 8,         // the ATR of each trade
};

// What a method's search and study ranges scale with, from the settings of the system (and,
// for the portfolio's search, of the portfolio).
struct SizingRangeScales {
  double equity = 0;         // the starting equity (the portfolio's, in the portfolio's search)
  double maxUnits = 0;       // the size limit in units of trading
  double ratioExponent = 0;  // the generalized ratio's exponent
  bool stocks = false;       // the vehicle is stocks
  bool byAmount = false;     // stocks sized by amount rather than in units
  int members = 1;           // the members sharing the account (the portfolio's search)
};

// A range of the main parameter: the refining search's ends and smallest step, or the
// exhaustive search's start, end and step.
struct SizingSearchRange {
  double lo = 0, hi = 0, step = 0;
};

// The portfolio search's five boxes of one member's main parameter, the widest first.
struct SizingSearchBoxes {
  std::array<double, 5> lower{};
  std::array<double, 5> upper{};
};

// The ends of a parameter-study axis.
struct SizingInterval {
  double lo = 0, hi = 0;
};

// How the optimisers search a method's main parameter. A method without a parameter the user
// chooses has none of them.
struct SizingOptimizerRanges {
  SizingSearchRange (*refining)(const SizingRangeScales&) = nullptr;
  SizingSearchRange (*exhaustive)(const SizingRangeScales&) = nullptr;
  SizingSearchBoxes (*portfolio)(const SizingRangeScales&) = nullptr;

  constexpr bool complete() const { return refining && exhaustive && portfolio; }
};

// A method's place among the parameter studies' X choices: the position in the list (-1 for a
// method without one), the axis's name and its default range.
struct SizingStudyAxis {
  int position = -1;
  const char* name = "";
  SizingInterval (*range)(const SizingRangeScales&) = nullptr;
};

struct SizingMethod {
  int code;
  SizingWords name;       // the method's name in reports, the summary and the dialogs
  SizingWords shortName;  // the parameter column's heading in the equity table
  SizingWords paramName;  // the optimised parameter's name
  const char* tableName;  // the method's cell in the portfolio equity table
  int paramCount;         // parameters the method keeps in the settings (0 to 3)
  bool noParameter;       // sizes without any parameter (as given; as many as margin allows)
  bool paramFromTrades;   // the parameter is worked out from the trades, not chosen by the user
  std::uint8_t needs;     // SizingNeed flags
  std::array<SizingDisplayRow, 3> display;
  std::array<SizingSummaryPart, 3> summary;  // none: the summary reads "NA"
  // The sizing dialogs' method list.
  int listPosition;
  const char* listCaption;
  std::array<SizingListParam, 3> listParams;
  int listParamCount;
  const char* description;
  // What the engine and the parameter studies do with the method.
  SizingOptimizerRanges optimizer{};
  bool monteCarloLanes = false;  // the Monte Carlo run's fast path: shuffles sized side by side in lanes
  SizingStudyAxis study{};

  constexpr bool Needs(SizingNeed need) const { return (needs & need) != 0; }
  // The user chooses its main parameter (rather than the trades deciding it, or none).
  constexpr bool ParameterChosen() const { return paramCount > 0 && !paramFromTrades; }
};

// The rows, in the order of their codes. Inline here so that the loops made for one method read
// its row when they are compiled, not while they run.
namespace sizing_rows {

// ---- The optimisers' ranges ----------------------------------------------------------------
// The expressions stay as they are written: the searches step from these figures, and their
// results depend on each rounding.

// Whole sizes from a thousandth of the size limit (at least one) to the limit.
constexpr SizingSearchRange UnitsRange(const SizingRangeScales& s) {
  const double m = std::max(1.0, s.maxUnits / 1000);
  return {m, s.maxUnits, m};
}
// An amount of equity per unit: a thousandth of the equity to all of it, a tenth of that for
// stocks sized by amount.
constexpr SizingSearchRange AmountRange(const SizingRangeScales& s) {
  const double h = s.byAmount ? s.equity / 10 : s.equity;
  return {h / 1000, h, h / 1000};
}
constexpr SizingSearchRange RatioRefining(const SizingRangeScales& s) {
  const double e = s.equity;
  if (s.byAmount) return {0, e / 10, e / 10000};
  return {e / 1000, e, e / 1000};
}
constexpr SizingSearchRange GenRatioRefining(const SizingRangeScales& s) {
  const double g = 2 * s.ratioExponent * s.equity;
  if (s.byAmount) return {0, g / 10, g / 10000};
  return {g / 1000, g, g / 1000};
}
constexpr SizingSearchRange GenRatioExhaustive(const SizingRangeScales& s) {
  const double g = 2 * s.ratioExponent * s.equity;
  const double h = s.byAmount ? g / 10 : g;
  return {h / 1000, h, h / 1000};
}
constexpr SizingSearchRange PercentRefining(const SizingRangeScales&) { return {0, 100, 0.1}; }
constexpr SizingSearchRange PercentExhaustive(const SizingRangeScales&) { return {0, 100, 0.05}; }
constexpr SizingSearchRange To2000Range(const SizingRangeScales&) { return {0, 2000, 1}; }
constexpr SizingSearchRange LeverageRange(const SizingRangeScales&) { return {0.1, 100, 0.1}; }
constexpr SizingSearchRange DrawdownRange(const SizingRangeScales&) { return {1, 2000, 1}; }
constexpr SizingSearchRange PositionValueRange(const SizingRangeScales& s) {
  const double e = s.equity;
  return {100 * e / 1000, 100 * e, 100 * e / 1000};
}

constexpr SizingSearchBoxes UnitsBoxes(const SizingRangeScales& s) {
  const double u = s.maxUnits;
  return {{0, 0, 0, 0, 0}, {u, u / 10, u / 100, s.stocks ? u / 1000 : u / 200, s.stocks ? 100.0 : 10.0}};
}
// Boxes from fractions of `top` up to it.
constexpr SizingSearchBoxes Fractions(double top) {
  return {{top / 1000, top / 100, top / 10, top / 5, top / 2}, {top, top, top, top, top}};
}
// The equity of every member (a tenth for stocks sized by amount).
constexpr double MembersAmount(const SizingRangeScales& s) {
  double amount = static_cast<double>(s.members) * s.equity;
  if (s.byAmount) amount /= 10;
  return amount;
}
constexpr SizingSearchBoxes AmountBoxes(const SizingRangeScales& s) { return Fractions(MembersAmount(s)); }
constexpr SizingSearchBoxes GenRatioBoxes(const SizingRangeScales& s) {
  return Fractions(2 * s.ratioExponent * MembersAmount(s));
}
constexpr SizingSearchBoxes PercentBoxes(const SizingRangeScales&) { return {{0, 0, 0, 0, 0}, {100, 50, 25, 10, 5}}; }
constexpr SizingSearchBoxes To2000Boxes(const SizingRangeScales&) { return {{0, 0, 0, 0, 0}, {2000, 200, 50, 20, 5}}; }
constexpr SizingSearchBoxes To5000Boxes(const SizingRangeScales&) { return {{0, 0, 0, 0, 0}, {5000, 1000, 200, 50, 10}}; }
constexpr SizingSearchBoxes LeverageBoxes(const SizingRangeScales&) {
  return {{0.1, 0.1, 0.1, 0.1, 0.1}, {100, 50, 20, 10, 5}};
}
constexpr SizingSearchBoxes DrawdownBoxes(const SizingRangeScales&) {
  return {{1, 10, 100, 200, 500}, {1000, 1000, 1000, 1000, 1000}};
}
constexpr SizingSearchBoxes PositionValueBoxes(const SizingRangeScales& s) {
  const double e = s.equity;
  return {{0, 0, 0, 0, 0}, {100 * e, 10 * e, e, e / 10, e / 50}};
}

// ---- The parameter studies' default ranges -------------------------------------------------
constexpr SizingInterval TradeSizeStudy(const SizingRangeScales&) { return {0, 500}; }
constexpr SizingInterval EquityStudy(const SizingRangeScales& s) { return {1, s.equity}; }
constexpr SizingInterval GenRatioStudy(const SizingRangeScales& s) { return {1, 2 * s.ratioExponent * s.equity}; }
constexpr SizingInterval PositionValueStudy(const SizingRangeScales& s) { return {1, 10 * s.equity}; }
constexpr SizingInterval PercentStudy(const SizingRangeScales&) { return {0, 100}; }
constexpr SizingInterval LeverageStudy(const SizingRangeScales&) { return {1, 20}; }
constexpr SizingInterval DrawdownStudy(const SizingRangeScales&) { return {50, 500}; }

// ---- The vocabulary ------------------------------------------------------------------------
using Row = SizingDisplayRow;
using Part = SizingSummaryPart;
using Param = SizingListParam;
inline constexpr SizingNumber kWhole = SizingNumber::Whole;
inline constexpr SizingNumber kMoney = SizingNumber::Money;
inline constexpr SizingNumber kDigits4 = SizingNumber::Digits4;

inline constexpr SizingWords kUnitWord{"units", "shares", "contracts", "shr/cntr"};
inline constexpr SizingWords kPerUnit{"per unit", "per share", "per contract", "per shr/cntr"};
inline constexpr SizingWords kSizeLabel{"No. Shares:", "No. Shares:", "No. Contracts:"};  // by vehicle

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

inline constexpr SizingMethod kMethods[kSizingMethodCount] = {
    {kSizingFixedUnits,
     {"Fixed Units", "Fixed Shares", "Fixed Contracts"},
     {"Fix Units", "Fix Share", "Fix Cntr"},
     {"Number of Units", "Number of Shares", "Number of Contracts"},
     "Fixed Size", 1, false, false, 0,
     {mainValue({"No. Units:", "No. Shares:", "No. Contracts:"}, kWhole)},
     {part({"Units = ", "Shares = ", "Contracts = "}, 0, kWhole)},
     1, "Fixed size",
     {Param{"", {"units per trade", "shares per trade", "contracts per trade", "shr/cntr per trade"}}}, 1,
     "The specified size is used for each trade except where modified by other rules.",
     {UnitsRange, UnitsRange, UnitsBoxes}, true, {0, "Trade Size", TradeSizeStudy}},
    {kSizingFixedAmount,
     {"Fixed Amount/Unit", "Fixed Amount/Share", "Fixed Amount/Contract"},
     {"Amnt/Unit", "Amnt/Share", "Amnt/Cntr"},
     {"Amount per Unit", "Amount per Share", "Amount per Contract"},
     "Fix Amount Per", 1, false, false, 0,
     {mainValue({"Amount/Unit:", "Amount/Share:", "Amount/Contract:"}, kMoney)},
     {part({"Amount/Unit = ", "Amount/Share = ", "Amount/Contract = "}, 0, kMoney)},
     3, "Fixed amount of equity",
     {Param{"    Equity:", kPerUnit}}, 1,
     "One share/contract/unit is taken for each specified amount of equity.",
     {AmountRange, AmountRange, AmountBoxes}, true, {2, "Fixed Eqty Amount", EquityStudy}},
    {kSizingFixedRisk, "Fixed Risk", "Fix Frac", "Fixed Fraction", "Fixed Frac", 1, false, false, kNeedsRisk,
     {mainValue("Fixed Fraction (%):", kDigits4, "", "Fixed Fraction:")},
     {part("ff = ", 0, kDigits4, "%")},
     6, "Fixed risk/fixed fractional",
     {Param{"         Risk", "% of equity per trade"}}, 1,
     "Specified percent of account equity is risked on each trade. Requires risk value for each trade.",
     {PercentRefining, PercentExhaustive, PercentBoxes}, true, {4, "Fixed Fraction (%)", PercentStudy}},
    {kSizingFixedRatio, "Fixed Ratio", "Delta", "Delta", "Fixed Ratio", 3, false, false, 0,
     {value({"Initial Units:", "Initial Shares:", "Initial Contracts:"}, 1, kWhole), mainValue("Delta:", kMoney),
      value("Delta Frac (decrease):", 2, kDigits4)},
     {part("Initial = ", 1, kWhole, {" units", " shares", " contracts"}), part(", Delta = ", 0, kMoney),
      part(", Delta Frac = ", 2, kDigits4)},
     9, "Fixed ratio",
     {Param{"Delta:     ", kPerUnit}, Param{"Initial size:", kUnitWord}, Param{"Delta Frac: ", "(decreasing)"}}, 3,
     "The key parameter is the delta, which is the amount of profit per share/contract/unit to increase the "
     "position size by 1.",
     {RatioRefining, AmountRange, AmountBoxes}, true, {6, "Delta (Fix Ratio)", EquityStudy}},
    {kSizingGeneralizedRatio, "Generalized Ratio", "Delta", "Delta", "Gen Ratio", 2, false, false, 0,
     {mainValue("Delta:", kMoney), value("Exponent:", 1, kDigits4)},
     {part("Delta = ", 0, kMoney), part(", Exp = ", 1, kDigits4)},
     10, "Generalized ratio",
     {Param{"Delta:     ", kPerUnit}, Param{"Exponent:", "(0 or greater)"}}, 2,
     "Generalized form of fixed ratio. The exponent is used to control the rate of change in position sizing.",
     {GenRatioRefining, GenRatioExhaustive, GenRatioBoxes}, true, {7, "Delta (Gen Ratio)", GenRatioStudy}},
    {kSizingNone, "None", "No param", "NA", "As Given", 0, true, false, 0,
     {fixed(kSizeLabel, "From input data", true)},
     {},
     0, "None", {}, 0,
     "Position size is taken directly from size specified in input data.",
     {}, true},
    {kSizingKelly, "Kelly Formula", "f Value", "f Value", "Kelly", 1, false, true, 0,
     {value("Kelly f Value (%):", 0, kDigits4)},
     {part("Kelly f = ", 0, kDigits4, "%")},
     5, "Kelly formula",
     {Param{"          f = ", "%"}}, 1,
     "Specialized form of fixed fractional where the fixed fraction is determined by the Kelly formula.",
     {}, true},
    {kSizingOptimalF, "Optimal f", "f Value", "f Value", "Optimal f", 1, false, true, 0,
     {value("Optimal f Value (%):", 0, kDigits4)},
     {part("Optimal f = ", 0, kDigits4, "%")},
     7, "Optimal f",
     {Param{"          f = ", "%"}}, 1,
     "Specialized form of fixed fractional where the fixed fraction maximizes the geometric rate of equity "
     "growth.",
     {}, true},
    {kSizingProfitRisk, "Profit Risk", "% Profit", "Profit Risk", "Profit Risk", 2, false, false, kNeedsRisk,
     {value("Starting Equity Risk (%):", 1, kDigits4), mainValue("Profit Risk (%):", kDigits4, "", "Profit Risk:")},
     {part("Equity% = ", 1, kDigits4, "%"), part(", Profit% = ", 0, kDigits4, "%")},
     8, "Profit risk method",
     {Param{"         Risk", "% of profits"}, Param{"         Risk", "% initial equity"}}, 2,
     "Similar to fixed fractional. Risks % of initial equity plus % of profits. Requires risk value for each "
     "trade.",
     {To2000Range, To2000Range, To2000Boxes}, true, {5, "Profit Risk (%)", PercentStudy}},
    {kSizingMarginTarget, "Margin Target", "Margin %", "Margin Percentage", "Margin Targ", 1, false, false,
     kNeedsMargin,
     {mainValue("Margin %:", kDigits4)},
     {part("Margin = ", 0, kDigits4, "%")},
     11, "Margin target",
     {Param{"Margin:     ", "% of equity"}}, 1,
     "Position size is chosen so that % of equity allocated to margin matches selected target.",
     {To2000Range, To2000Range, To2000Boxes}, true, {8, "Margin (%)", PercentStudy}},
    {kSizingLeverageTarget, "Leverage Target", "Leverage", "Leverage", "Leverage Targ", 1, false, false,
     kNeedsEntryPrice,
     {mainValue("Leverage:", kDigits4, " to 1")},
     {part("Leverage = ", 0, kDigits4, " to 1")},
     12, "Leverage target",
     {Param{"", "to 1 leverage"}}, 1,
     "Position size is chosen so that leverage matches selected target.",
     {LeverageRange, LeverageRange, LeverageBoxes}, true, {9, "Leverage", LeverageStudy}},
    {kSizingPercentEquity, "Percent Equity", "% Equity", "Percent of Equity", "Percent Equity", 1, false, false,
     kNeedsEntryPrice,
     {mainValue("% of Equity:", kDigits4)},
     {part("%Equity = ", 0, kDigits4, "%")},
     13, "Percent of equity",
     {Param{"Pos Value:     ", "% of equity"}}, 1,
     "Primarily for stocks. Number of shares is chosen so that position value is equal to specified % of "
     "equity.",
     {To2000Range, To2000Range, To5000Boxes}, true, {10, "% of Equity", PercentStudy}},
    {kSizingMaxDrawdown, "Max Drawdown", "% DD", "Percent of Drawdown", "Max DD", 1, false, false, kNeedsMargin,
     {mainValue("% of Drawdown:", kDigits4)},
     {part("%Drawdown = ", 0, kDigits4, "%")},
     14, "Max drawdown method",
     {Param{"Max DD:     ", "% of drawdown"}}, 1,
     "First share/contract/unit requires margin plus specifed % of DD; additional ones require specified % of "
     "DD.",
     {DrawdownRange, DrawdownRange, DrawdownBoxes}, true, {11, "% of Max DD", DrawdownStudy}},
    {kSizingMaxPossible, "Max Possible", "No param", "Maximum", "Maximum", 0, true, false, kNeedsMargin,
     {fixed(kSizeLabel, "Max Possible", true)},
     {},
     15, "Maximum possible", {}, 0,
     "Trade as many shares/contracts as account equity and margin requirements will allow.",
     {}, true},
    {kSizingConstantValue, "Constant Value", "Pos Value", "Position Value", "Constant Value", 1, false, false,
     kNeedsEntryPrice,
     {mainValue("Pos Value:", kMoney)},
     {part("Pos Value = ", 0, kMoney)},
     2, "Constant Value",
     {Param{"Pos Value:     ", ""}}, 1,
     "Each trade is sized so position has specified value (e.g., $1000 per trade).",
     {PositionValueRange, PositionValueRange, PositionValueBoxes}, true, {1, "Pos Value", PositionValueStudy}},
    {kSizingPercentVolatility, "Percent Volatility", "% Vol", "Percent of Volatility", "Percent Vol", 1, false,
     false, kNeedsAtr,
     {mainValue("% of Volatility:", kDigits4)},
     {part("%Volatility = ", 0, kDigits4, "%")},
     4, "Percent Volatility",
     {Param{"Volatility:     ", "% of equity"}}, 1,
     "Trade is sized so that volatility is specified % of account equity. Requires ATR value for each trade.",
     {PercentRefining, PercentExhaustive, PercentBoxes}, true, {3, "Volatility (%)", PercentStudy}},
    {kSizingUndefined, "Undefined", "No param", "NA", "Undefined", 0, false, false, 0,
     {fixed("Undefined:", "NA")},
     {},
     16, "Undefined", {}, 0,
     "No position sizing method has been chosen.",
     {}, true},
};

// A code outside the table: its texts say so.
inline constexpr SizingMethod kUnknownMethod{-1, "Unknown", "Unknown", "Unknown", "Unknown", 0, false, false, 0,
                                             {fixed("Unknown:", "Unknown")}, {}, -1, "None", {}, 0, ""};
// A position outside the method list: an entry that chooses no method.
inline constexpr SizingMethod kNoListEntry{kSizingUndefined, "Unknown", "Unknown", "Unknown", "Unknown", 0, false,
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

// A method whose parameter the user chooses is searched by both optimisers and studied: a row
// left without its ranges would give the searches nothing to search. Each range is called here,
// and a call through a missing one is no constant, so such a row does not compile. (The
// pointers are not compared with null: under the sanitizers GCC does not take a function's
// address for a constant.)
constexpr bool ChosenParametersHaveRanges() {
  const SizingRangeScales scales{.equity = 1000, .maxUnits = 1000, .ratioExponent = 1};
  for (const SizingMethod& m : kMethods) {
    if (!m.ParameterChosen()) continue;
    const SizingSearchRange refining = m.optimizer.refining(scales);
    const SizingSearchRange exhaustive = m.optimizer.exhaustive(scales);
    const SizingSearchBoxes boxes = m.optimizer.portfolio(scales);
    const SizingInterval axis = m.study.range(scales);
    if (!(refining.lo < refining.hi && exhaustive.lo < exhaustive.hi && boxes.lower[0] < boxes.upper[0] &&
          axis.lo < axis.hi && m.study.position >= 0))
      return false;
  }
  return true;
}
static_assert(ChosenParametersHaveRanges(), "every method with a chosen parameter has its ranges and study axis");

constexpr int StudyAxisCount() {
  int n = 0;
  for (const SizingMethod& m : kMethods) n += m.study.position >= 0 ? 1 : 0;
  return n;
}
constexpr bool StudyPositionsDistinct() {
  bool taken[kSizingMethodCount] = {};
  for (const SizingMethod& m : kMethods) {
    if (m.study.position < 0) continue;
    if (m.study.position >= StudyAxisCount() || taken[m.study.position]) return false;
    taken[m.study.position] = true;
  }
  return true;
}
static_assert(StudyPositionsDistinct(), "the studied methods fill the study list, one place each");

}  // namespace sizing_rows

// The parameter studies' X choices: one per method whose parameter the user chooses.
inline constexpr int kSizingStudyAxisCount = sizing_rows::StudyAxisCount();

// The row of a method code. Any code outside 0 to 16 gets the row of unknown codes, whose
// texts read "Unknown".
constexpr const SizingMethod& SizingMethodOf(int code) {
  return code >= 0 && code < kSizingMethodCount ? sizing_rows::kMethods[code] : sizing_rows::kUnknownMethod;
}
// The method at a position of the sizing dialogs' method list; positions outside the list get
// an entry with no method.
const SizingMethod& SizingMethodAtListPosition(int position);
// True for the codes 0 to 16.
constexpr bool IsSizingMethodCode(int code) { return code >= 0 && code < kSizingMethodCount; }
// The parameter as the method trades it: a fixed size is a whole number of contracts, shares or
// units (a fraction is traded as the whole size below it).
inline double TradedParameter(int method, double param) {
  return method == kSizingFixedUnits ? std::trunc(param) : param;
}
