/*
 * Works out what the position sizing sheet shows and what it writes back, without widgets. Load()
 * copies from a market system what the parameter sources offer for each method, so later choices
 * need no engine data. Select() turns a list position and a source into a method code and three
 * values, which may then be edited, and Apply() writes the outcome to an analysis. The calls must
 * come in that order, because Load() alone leaves the shown item and values unset.
 */
#include "dialogs/possizemodel.h"

#include <algorithm>
#include <vector>

#include "engine/model/optimdata.h"
#include "engine/model/sizingmethods.h"

// The code is tested first, so SizingMethodOf is asked only about valid ones. A list position of
// kSizingUndefined or above also counts as no entry.
int MethodListPosition(int code) {
  if (!IsSizingMethodCode(code)) return -1;
  const int p = SizingMethodOf(code).listPosition;
  return p < kSizingUndefined ? p : -1;
}

void PosSizeMethodModel::Load(const MarketSystem& ms) {
  const Analysis& a = ms.m_analysis;
  method = a.m_sizingMethod;
  for (int p = 0; p < kSizingUndefined; ++p) m_listItems[static_cast<std::size_t>(p)] = a.DescribeMethodListItem(p, 0);
  m_noListItem = a.DescribeMethodListItem(-1, 0);
  // The last position's trade, counted from the range's first trade as the sizing pass counts
  // it; a trade the window arrays do not reach shows 0.
  const int last = std::max(0, ms.m_sequence.m_orderLength - 1);
  // With 5 trades in the range, last is 4 and WindowIndex maps it to a place in the window arrays;
  // an empty range uses index 0.
  const int index = ms.m_sequence.m_orderLength > 0 ? ms.WindowIndex(last) : 0;
  const auto at = [index](const std::vector<double>& perTrade) {
    const double v = index >= 0 && index < static_cast<int>(perTrade.size()) ? perTrade[static_cast<std::size_t>(index)] : 0;
    return v == kNoWindowParam ? 0 : v;
  };
  for (int code = 0; code < kSizingMethodCount; ++code) {
    const auto m = static_cast<std::size_t>(code);
    m_sourceValues[kUser][m] = a.GetMethodParams(code);
    const OptimData& all = a.m_optimData[m];
    if (all.m_valid) m_sourceValues[kOptimAll][m] = {all.m_optimalParam1, all.m_optimalParam2, all.m_optimalParam3};
    // m_optimData holds the all-trades results first and the window results after them: method 2
    // is found at 2 and at kSizingMethodCount + 2. Only the first window parameter is looked up
    // per trade. A result that is not valid leaves its values as they were, zeros in a new model.
    const OptimData& window = a.m_optimData[static_cast<std::size_t>(kSizingMethodCount) + m];
    if (window.m_valid && !window.m_inSampleParam.empty())
      m_sourceValues[kWindowIn][m] = {at(window.m_inSampleParam), window.m_optimalParam2, window.m_optimalParam3};
    if (window.m_valid && !window.m_outOfSampleParam.empty())
      m_sourceValues[kWindowOut][m] = {at(window.m_outOfSampleParam), window.m_optimalParam2, window.m_optimalParam3};
  }
  // The optimal flag is tested first, so it decides when both flags are set.
  if (a.m_useOptimalParams) source = kOptimAll;
  else if (a.m_useSlidingWindow) source = a.m_inSample ? kWindowIn : kWindowOut;
  else source = kUser;
  position = MethodListPosition(method);
}

void PosSizeMethodModel::Select(int listPosition, int parameterSource) {
  position = listPosition;
  source = parameterSource;
  m_item = position >= 0 && position < kSizingUndefined ? m_listItems[static_cast<std::size_t>(position)] : m_noListItem;
  method = m_item.code;
  values = {0, 0, 0};
  if (method < 0 || method >= kSizingMethodCount) return;
  const auto m = static_cast<std::size_t>(method);
  // A paramFromTrades method shows the user's stored values under every source.
  if (source == kUser || SizingMethodOf(method).paramFromTrades) values = m_sourceValues[kUser][m];
  else if (source == kOptimAll) values = m_sourceValues[kOptimAll][m];
  else values = m_sourceValues[source == kWindowIn ? kWindowIn : kWindowOut][m];
}

bool PosSizeMethodModel::Visible(int value) const {
  if (value == 0) return m_item.hasParam1 != 0;
  if (value == 1) return m_item.hasParam2 != 0;
  return m_item.hasParam3 != 0;
}

bool PosSizeMethodModel::ReadOnly(int value) const {
  if (source != kUser) return true;
  return value == 0 && SizingMethodOf(method).paramFromTrades;
}

// The two source flags are written as a pair, so at most one is set afterwards. m_inSample changes
// only for a window source and the parameters only for kUser, so optimised values do not replace
// the user's own.
void PosSizeMethodModel::Apply(AnalysisSettings& a) const {
  if (!opened) return;
  switch (source) {
    case kOptimAll:
      a.m_useOptimalParams = 1;
      a.m_useSlidingWindow = 0;
      break;
    case kWindowIn:
    case kWindowOut:
      a.m_useOptimalParams = 0;
      a.m_useSlidingWindow = 1;
      a.m_inSample = source == kWindowIn ? 1 : 0;
      break;
    default:
      a.m_useOptimalParams = 0;
      a.m_useSlidingWindow = 0;
      break;
  }
  a.m_sizingMethod = method;
  if (source == kUser) a.SetMethodParams(values[0], values[1], values[2]);
}

PosSizeValues PosSizeValues::From(const MarketSystem& ms, int showMovingAverage, int page) {
  PosSizeValues v;
  v.page = page;
  v.method.Load(ms);
  v.crossover = CrossoverSettings::From(ms.m_analysis, showMovingAverage);
  return v;
}

CrossoverSettings CrossoverSettings::From(const AnalysisSettings& a, int show) {
  CrossoverSettings s;
  s.stop = a.m_eqStopOn;
  s.stopDirection = a.m_eqStopBelow;
  s.increase = a.m_eqIncreaseOn;
  s.increasePercent = a.m_eqIncreasePct;
  s.increaseDirection = a.m_eqIncreaseBelow;
  s.decrease = a.m_eqDecreaseOn;
  s.decreasePercent = a.m_eqDecreasePct;
  s.decreaseDirection = a.m_eqDecreaseAbove;
  s.maLength = a.m_maLength;
  s.showMovingAverage = show;
  s.maType = a.m_maType;
  return s;
}

// showMovingAverage is not written here: From() gets it as an argument, not from the analysis, so
// the caller has to store it.
void CrossoverSettings::To(AnalysisSettings& a) const {
  a.m_eqStopOn = stop;
  a.m_eqStopBelow = stopDirection;
  a.m_eqIncreaseOn = increase;
  a.m_eqIncreasePct = increasePercent;
  a.m_eqIncreaseBelow = increaseDirection;
  a.m_eqDecreaseOn = decrease;
  a.m_eqDecreasePct = decreasePercent;
  a.m_eqDecreaseAbove = decreaseDirection;
  a.m_maLength = maLength;
  a.m_maType = maType;
}

// After Open, or an event that checks a box, stop is never on together with a resize rule. {0, 1,
// 1} with StopChecked gives {1, 0, 0}, and IncreaseTouched then gives {0, 1, 0}. Clearing a box
// turns no other one on.
CrossoverChecks ApplyCrossoverEvent(CrossoverChecks c, CrossoverEvent event) {
  switch (event) {
    case CrossoverEvent::Open:
      // Resizing wins over stopping; both resize rules may be on together.
      if (c.increase || c.decrease) c.stop = 0;
      c.increase = c.increase ? 1 : 0;
      c.decrease = c.decrease ? 1 : 0;
      c.stop = c.stop ? 1 : 0;
      return c;
    case CrossoverEvent::StopChecked:
    case CrossoverEvent::StopDirection:
      return {1, 0, 0};
    case CrossoverEvent::StopCleared:
      c.stop = 0;
      return c;
    case CrossoverEvent::IncreaseChecked:
    case CrossoverEvent::IncreaseTouched:
      c.increase = 1;
      c.stop = 0;
      return c;
    case CrossoverEvent::IncreaseCleared:
      c.increase = 0;
      return c;
    case CrossoverEvent::DecreaseChecked:
    case CrossoverEvent::DecreaseTouched:
      c.decrease = 1;
      c.stop = 0;
      return c;
    case CrossoverEvent::DecreaseCleared:
      c.decrease = 0;
      return c;
  }
  return c;
}
