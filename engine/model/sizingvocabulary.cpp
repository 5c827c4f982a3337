// The answers of the analysis settings about their sizing method, read from the table of sizing methods, and
// the mapping of each method's parameters onto the fields of the settings.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "engine/model/analysis.h"
#include "engine/model/localenumber.h"
#include "engine/model/sizingmethods.h"

namespace {

// Whole units of a parameter, truncated toward zero and kept inside int32.
std::int32_t wholeUnits(double v) {
  // kMax is exact in double. The tests below are negated so that NaN, which fails every
  // comparison, enters the first branch and becomes 0.
  constexpr double kMax = std::numeric_limits<std::int32_t>::max();
  if (!(v < kMax)) return std::isnan(v) ? 0 : std::numeric_limits<std::int32_t>::max();
  // The lower limit is -2147483647, one above the smallest int32. Inside the limits the cast drops
  // the fraction, so -3.9 becomes -3.
  if (!(v > -kMax)) return -std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(v);
}

std::string written(SizingNumber number, double v, LCID lcid) {
  switch (number) {
    case SizingNumber::Whole: return FormatLocaleNumber(v, 0, 0, lcid);
    case SizingNumber::Money: return FormatLocaleNumber(v, 1, 1, lcid);
    case SizingNumber::Digits4: break;
  }
  return FormatSignificant(v, 4, lcid);
}

// Trading in units takes precedence: with m_tradeInUnits set the wording is Units whatever
// m_vehicle holds.
SizingUnitForm unitForm(const AnalysisSettings& a) {
  if (a.m_tradeInUnits != 0) return SizingUnitForm::Units;
  return a.m_vehicle != 0 ? SizingUnitForm::Shares : SizingUnitForm::Contracts;
}

// Unlike unitForm, this ignores m_tradeInUnits, so rows marked byVehicle name shares or contracts
// even when trading in units.
SizingUnitForm vehicleForm(const AnalysisSettings& a) {
  return a.m_vehicle != 0 ? SizingUnitForm::Shares : SizingUnitForm::Contracts;
}

// Where a method keeps one parameter in the settings: a real or a whole-number field, or
// nowhere. A mirror only reads the field another parameter writes; the limits apply when the
// parameters are stored together.
struct StoredParam {
  // The helpers below set one of the two pointers. With both null, read yields 0 and write changes
  // nothing.
  double AnalysisSettings::*real = nullptr;
  std::int32_t AnalysisSettings::*whole = nullptr;
  bool mirror = false;
  bool atLeastOne = false;
  double atMost = std::numeric_limits<double>::infinity();
};
using Stored = std::array<StoredParam, 3>;

constexpr StoredParam real(double AnalysisSettings::*field, double atMost = std::numeric_limits<double>::infinity()) {
  return StoredParam{field, nullptr, false, false, atMost};
}
constexpr StoredParam whole(std::int32_t AnalysisSettings::*field, bool atLeastOne = false) {
  return StoredParam{nullptr, field, false, atLeastOne};
}
constexpr StoredParam mirror(double AnalysisSettings::*field) { return StoredParam{field, nullptr, true}; }

// Indexed directly by method code, so the rows must follow the order of the codes, and a code must
// pass IsSizingMethodCode first. Entries left out of a row are default StoredParam values that
// store nothing. In the fifth row the third entry mirrors the second, so GetMethodParams returns
// delta, exponent, exponent.
const Stored kStored[kSizingMethodCount] = {
    {whole(&Analysis::m_fixedUnits)},
    {real(&Analysis::m_amountPerUnit)},
    {real(&Analysis::m_fixedFraction)},
    {real(&Analysis::m_fixedRatioDelta), whole(&Analysis::m_initialSize, true),
     real(&Analysis::m_genRatioDeltaFraction)},
    {real(&Analysis::m_genRatioDelta), real(&Analysis::m_genRatioExponent, 1000000.0),
     mirror(&Analysis::m_genRatioExponent)},
    {},  // none
    {real(&Analysis::m_kellyF)},
    {real(&Analysis::m_optimalF)},
    {real(&Analysis::m_profitRiskProfitPct), real(&Analysis::m_profitRiskInitialPct),
     mirror(&Analysis::m_profitRiskInitialPct)},
    {real(&Analysis::m_marginTargetPct, 100.0)},
    {real(&Analysis::m_leverageTarget)},
    {real(&Analysis::m_equityPct)},
    {real(&Analysis::m_maxDrawdownPct)},
    {},  // maximum possible
    {real(&Analysis::m_positionValue)},
    {real(&Analysis::m_volatilityPct)},
    {},  // undefined
};

double read(const AnalysisSettings& a, const StoredParam& p) {
  if (p.real) return a.*p.real;
  if (p.whole) return static_cast<double>(a.*p.whole);
  return 0;
}

void write(AnalysisSettings& a, const StoredParam& p, double v) {
  // Without this return the third argument of SetMethodParams would overwrite the field that the
  // second one has just filled.
  if (p.mirror) return;
  if (p.real) a.*p.real = v;
  if (p.whole) a.*p.whole = wholeUnits(v);
}

}  // namespace

std::string AnalysisSettings::GetMethodName() const { return SizingMethodOf(m_sizingMethod).name.In(unitForm(*this)); }

std::string AnalysisSettings::GetMethodShortName() const {
  return SizingMethodOf(m_sizingMethod).shortName.In(unitForm(*this));
}

std::string AnalysisSettings::GetMethodParamName() const {
  return SizingMethodOf(m_sizingMethod).paramName.In(unitForm(*this));
}

// Returns label and value strings in turn, two for each display row used. The numbers come from
// the settings unless a valid all-trades optimum replaces them; a sliding window changes labels
// and state rows instead.
std::vector<std::string> Analysis::GetMethodParamRows(std::uint32_t lcid) const {
  const int m = m_sizingMethod;
  const SizingMethod& method = SizingMethodOf(m);
  std::array<double, 3> v{};
  enum class State { Plain, Optimal, SlidingIn, SlidingOut } state = State::Plain;
  if (IsSizingMethodCode(m)) {
    v = GetMethodParams(m);
    // SetMethodParam can store a negative value, so the rows show magnitudes.
    for (double& x : v) x = std::fabs(x);
    // m_optimData keeps the all-trades result of method m at index m and its sliding-window result
    // kSizingMethodCount entries later.
    const OptimData& sliding = m_optimData[static_cast<std::size_t>(kSizingMethodCount + m)];
    const OptimData& all = m_optimData[static_cast<std::size_t>(m)];
    // With the sliding window on but no usable result for it, the state stays Plain; the
    // all-trades optimum is not used as a substitute.
    if (m_useSlidingWindow != 0 && sliding.m_valid != 0 && !sliding.m_windowParam.empty()) {
      state = m_inSample != 0 ? State::SlidingIn : State::SlidingOut;
    } else if (m_useSlidingWindow == 0 && m_useOptimalParams != 0 && all.m_valid != 0) {
      state = State::Optimal;
      v = {all.m_optimalParam1, all.m_optimalParam2, all.m_optimalParam3};
    }
  }
  const bool slidingState = state == State::SlidingIn || state == State::SlidingOut;

  std::vector<std::string> rows;
  for (const SizingDisplayRow& row : method.display) {
    if (row.label.empty()) break;
    const char* label = row.label.In(row.byVehicle ? vehicleForm(*this) : unitForm(*this));
    rows.emplace_back(slidingState && row.slidingLabel ? row.slidingLabel : label);
    // A negative param marks a row of fixed text and has to be tested before param serves as an
    // index.
    if (row.param < 0) {
      rows.emplace_back(row.text);
    } else if (!row.showsState) {
      rows.push_back(written(row.number, v[static_cast<std::size_t>(row.param)], lcid) + row.text);
    } else if (slidingState) {
      rows.emplace_back(state == State::SlidingIn ? "Sliding Window, In-Sample" : "Sliding Window, Walk-forward");
    } else {
      rows.push_back(written(row.number, v[static_cast<std::size_t>(row.param)], lcid) + row.text +
                     (state == State::Optimal ? " (Optimal)" : ""));
    }
  }
  return rows;
}

// Formats the values passed in, not the stored ones; the settings supply only the unit wording. A
// method whose first summary part is empty gives NA.
std::string AnalysisSettings::FormatMethodParams(int method, double first, double second, double third,
                                         std::uint32_t lcid) const {
  const SizingMethod& row = SizingMethodOf(method);
  if (row.summary[0].before.empty()) return "NA";
  const double params[3] = {first, second, third};
  const SizingUnitForm form = unitForm(*this);
  std::string text;
  for (const SizingSummaryPart& part : row.summary) {
    if (part.before.empty()) break;
    text += part.before.In(form);
    text += written(part.number, params[part.param], lcid);
    text += part.after.In(form);
  }
  return text;
}

void AnalysisSettings::SetMethodParams(double first, double second, double third) {
  if (!IsSizingMethodCode(m_sizingMethod)) return;
  const Stored& stored = kStored[m_sizingMethod];
  const double values[3] = {std::fabs(first), std::fabs(second), std::fabs(third)};
  for (std::size_t i = 0; i < 3; ++i) {
    const StoredParam& p = stored[i];
    // Caps are applied to the magnitude: a margin target of -150 is stored as 100.
    double v = std::min(values[i], p.atMost);
    // Truncation comes before the floor: 2.9 becomes 2, while 0.4 becomes 0 and then 1.
    if (p.atLeastOne) v = std::max<double>(1, wholeUnits(v));
    write(*this, p, v);
  }
}

// Works for any method code, not just the selected one. Slots without a field, and all slots of an
// invalid code, read as 0.
std::array<double, 3> AnalysisSettings::GetMethodParams(int method) const {
  if (!IsSizingMethodCode(method)) return {0, 0, 0};
  const Stored& stored = kStored[method];
  return {read(*this, stored[0]), read(*this, stored[1]), read(*this, stored[2])};
}

double AnalysisSettings::GetMethodParam() const { return GetMethodParams(m_sizingMethod)[0]; }

SizingRangeScales AnalysisSettings::GetRangeScales() const {
  SizingRangeScales s;
  s.equity = m_startingEquity;
  // The cast forces real division: a maximum of 250 with a unit size of 100 gives 2.5. The test on
  // m_unitSize also keeps a zero out of the divisor.
  s.maxUnits = m_tradeInUnits && m_unitSize > 0 ? static_cast<double>(m_maxSize) / m_unitSize : m_maxSize;
  s.ratioExponent = m_genRatioExponent;
  s.stocks = m_vehicle == 1;
  s.byAmount = m_tradeInUnits == 0 && s.stocks;
  return s;
}

void AnalysisSettings::SetMethodParam(double value) {
  // Kelly and optimal f come from the trades: they are stored only through SetMethodParams.
  if (!IsSizingMethodCode(m_sizingMethod) || SizingMethodOf(m_sizingMethod).paramFromTrades) return;
  // Unlike SetMethodParams, this applies no absolute value, cap or floor of 1; only wholeUnits
  // still bounds a whole-number field.
  write(*this, kStored[m_sizingMethod][0], value);
}

// The method is found by its place in the list, so item.code tells the caller which method code
// that place holds.
AnalysisSettings::MethodListItem AnalysisSettings::DescribeMethodListItem(int position, int genericWords) const {
  const SizingMethod& method = SizingMethodAtListPosition(position);
  const SizingUnitForm form = genericWords != 0 ? SizingUnitForm::Generic : unitForm(*this);
  MethodListItem item;
  item.code = method.code;
  item.listCaption = method.listCaption;
  std::string* captions[3] = {&item.caption1, &item.caption2, &item.caption3};
  std::string* units[3] = {&item.unit1, &item.unit2, &item.unit3};
  int* has[3] = {&item.hasParam1, &item.hasParam2, &item.hasParam3};
  for (int i = 0; i < 3; ++i) {
    const SizingListParam& p = method.listParams[static_cast<std::size_t>(i)];
    // A null caption or an empty unit leaves the item's default in place, while the hasParam flags
    // depend on listParamCount alone.
    if (p.caption) *captions[i] = p.caption;
    if (!p.unit.empty()) *units[i] = p.unit.In(form);
    *has[i] = i < method.listParamCount ? 1 : 0;
  }
  item.description = method.description;
  return item;
}
