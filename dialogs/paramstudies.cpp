/*
 * Calculates how one performance figure changes as a position-sizing parameter varies, and lays
 * the result out as a plot. A runner is driven in order: Begin prepares the private market-system
 * copy and the point arrays, Step is repeated until Finished, and End lifts the calculation
 * shortcuts Begin set. Each step writes one x and y pair and then raises the done count, so the
 * layout can draw the finished part while a run is under way. The layout picks round axis steps
 * first and maps grid, labels and curve through the same axis ends.
 */
#include "dialogs/paramstudies.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/calc/montecarlo.h"
#include "engine/model/localenumber.h"

// The order must match the cases of ParamStudyStatistic, since the list index selects the figure
// there.
const std::array<const char*, kParamStudyYCount> kParamStudyYNames = {
    "Net Profit",    "Rate of Return", "Ave Trade",  "Ave Trade (%)",
    "Profit Factor", "Ret-DD Ratio",   "Mod Sharpe", "Max % DD",
};

namespace {

// Inverts the method table: slot p receives the code of the method whose study position is p. A
// negative position keeps a method out of the list. Positions must be unique and cover all slots,
// as an unfilled slot would stay at code 0.
constexpr std::array<std::int32_t, kParamStudyXCount> StudiedMethods() {
  std::array<std::int32_t, kParamStudyXCount> methods{};
  for (int code = 0; code < kSizingMethodCount; ++code)
    if (const int position = SizingMethodOf(code).study.position; position >= 0)
      methods[static_cast<std::size_t>(position)] = code;
  return methods;
}

constexpr std::array<const char*, kParamStudyXCount> StudyAxisNames() {
  std::array<const char*, kParamStudyXCount> names{};
  for (std::size_t i = 0; i < names.size(); ++i) names[i] = SizingMethodOf(StudiedMethods()[i]).study.name;
  return names;
}

}  // namespace

const std::array<const char*, kParamStudyXCount> kParamStudyXNames = StudyAxisNames();

const std::array<std::int32_t, kParamStudyXCount> kParamStudyXMethods = StudiedMethods();

// The range function belongs to the method's table row and works from the analysis's own scales,
// so the same X choice can give different ranges for different systems.
ParamStudyRange ParamStudyDefaultRange(int xIndex, const Analysis& a) {
  if (xIndex < 0 || xIndex >= kParamStudyXCount) return {0, 500};
  const SizingStudyAxis& axis = SizingMethodOf(kParamStudyXMethods[static_cast<std::size_t>(xIndex)]).study;
  const SizingInterval range = axis.range(a.GetRangeScales());
  return {range.lo, range.hi};
}

ParamStudyValues ParamStudyValues::From(const MarketSystem& system) {
  ParamStudySettings settings;
  const ParamStudyRange range = ParamStudyDefaultRange(settings.xIndex, system.m_analysis);
  settings.minX = range.minX;
  settings.maxX = range.maxX;
  // Built in place: the system is copied once.
  return {system, settings};
}

// Both switches use the same index order as kParamStudyYNames, so a new figure needs a case in
// each. An index outside the list gives 0. The values are those of the last calculation; nothing
// is recalculated here.
double ParamStudyStatistic(const Analysis& a, int yIndex, int calc) {
  if (calc == kStudyMonteCarlo) {
    switch (yIndex) {
      case 0: return a.m_mcNetProfit;
      case 1: return a.m_mcReturnPct;
      case 2: return a.m_mcAverageTrade;
      case 3: return a.m_mcAverageTradePct;
      case 4: return a.m_mcProfitFactor;
      case 5: return a.m_mcReturnDrawdownRatio;
      case 6: return a.m_mcModifiedSharpe;
      case 7: return a.m_mcMaxDrawdownPct;
      default: return 0;
    }
  }
  const PerfStats& s = a.m_statsAll;
  switch (yIndex) {
    case 0: return s.m_netProfit;
    case 1: return s.m_returnPct;
    case 2: return s.m_averageTrade;
    case 3: return s.m_averageTradePct;
    case 4: return s.m_profitFactor;
    case 5: return s.m_returnDrawdownRatio;
    case 6: return s.m_modifiedSharpe;
    case 7: return s.m_maxDrawdownPct;
    default: return 0;
  }
}

// ---- The run ---------------------------------------------------------------------------------

void ParamStudyRunner::Begin(const ParamStudySettings& settings) {
  m_settings = settings;
  Analysis& a = m_system.m_analysis;
  // An X index outside the list falls back to fixed units, so the method code is always usable.
  m_method = settings.xIndex >= 0 && settings.xIndex < kParamStudyXCount
                 ? kParamStudyXMethods[static_cast<std::size_t>(settings.xIndex)]
                 : kSizingFixedUnits;
  a.m_sizingMethod = m_method;
  // The method's other parameters stay as the user set them (fixed ratio: initial size and
  // delta fraction; generalized ratio: the exponent; profit risk: the percent of initial equity).
  const std::array<double, 3> kept = a.GetMethodParams(m_method);
  // Element 0 is the studied parameter and is not kept, because Step replaces it with the point's
  // x.
  m_second = kept[1];
  m_third = kept[2];
  // The user's parameters size the trades, not optimised or sliding-window values.
  a.m_useOptimalParams = 0;
  a.m_useSlidingWindow = 0;
  a.m_inSample = 0;

  // The array size is the planned number of points, which Finished and XAt rely on. A negative
  // count becomes 0, and such a run is finished at once.
  const std::size_t n = static_cast<std::size_t>(std::max(0, settings.points));
  m_x.assign(n, 0.0);
  m_y.assign(n, 0.0);
  m_done = 0;

  // The copy is private and a point reads only the figures the Monte Carlo results also hold.
  const bool sequence = settings.calc != kStudyMonteCarlo;
  // Both settings are written for either kind of study, so a Monte Carlo run after a
  // current-sequence run does not inherit its shortcuts.
  m_system.LeaveOutOfStats(sequence ? StatsLeftOut::kAllButMonteCarloResults
                                    : StatsLeftOut::kNothing);
  m_system.HoldTrades(sequence);
}

double ParamStudyRunner::XAt(int i) const {
  const double lo = m_settings.minX;
  const double hi = m_settings.maxX;
  const int n = static_cast<int>(m_x.size());
  // A single point sits in the middle of the range, which also avoids dividing by n - 1 = 0.
  // Otherwise both ends are included: 0 to 500 with 50 points advances by 500 / 49, about 10.2.
  if (n == 1) return lo + (hi - lo) / 2;
  return lo + (hi - lo) * i / (n - 1);
}

// Does nothing once all points are done. The parameter has to be set before the calculation, and
// the statistic is read after the calculation has ended, which for Monte Carlo means after the
// wait.
void ParamStudyRunner::Step(const std::function<void(platform::Event&)>& waitForMonteCarlo) {
  if (Finished()) return;
  const int i = m_done;
  const double x = XAt(i);
  m_system.m_analysis.SetMethodParams(x, m_second, m_third);
  if (m_settings.calc == kStudyMonteCarlo) {
    StartMonteCarlo(m_system);
    if (waitForMonteCarlo)
      waitForMonteCarlo(m_system.Control().mcDone);
    else
      m_system.Control().mcDone.wait();
    m_system.Control().mcDone.set();
  } else {
    int missing = 0;
    m_system.CalcEquity(missing);
  }
  m_x[static_cast<std::size_t>(i)] = x;
  m_y[static_cast<std::size_t>(i)] = ParamStudyStatistic(m_system.m_analysis, m_settings.yIndex, m_settings.calc);
  // Raised last, so pointsDone() covers only slots whose x and y are both filled.
  m_done = i + 1;
}

// Clears the two shortcuts so that later calculations on the copy produce full statistics again.
void ParamStudyRunner::End() {
  m_system.LeaveOutOfStats(StatsLeftOut::kNothing);
  m_system.HoldTrades(false);
}

// ---- Axes ------------------------------------------------------------------------------------

double NiceAxisStep(double raw) {
  // A raw step of 0.3 becomes 300, the candidates are 100, 200, 500 and 1000, and 500 gives 0.5. A
  // raw step of 500 / 7, about 71.4, is not scaled and gives 100. The comparison is strict, so a
  // raw step of exactly 50 also moves up to 100.
  const bool scaled = std::fabs(raw) < 10;
  const double a = scaled ? 1000 * raw : raw;
  if (!std::isfinite(a)) return raw;
  const double e = a != 0 ? std::trunc(std::log10(std::fabs(a))) : 0;
  const double power = std::pow(10.0, e);
  // For a zero or negative step this starting distance is not above zero, so no candidate can beat
  // it and the input comes back.
  double distance = 1e6 * a;
  double chosen = a;
  for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
    const double c = factor * power;
    if (distance > std::fabs(a - c) && c > a) {
      chosen = c;
      distance = std::fabs(a - c);
    }
  }
  return scaled ? chosen / 1000 : chosen;
}

// Rounds the lower end down and the upper end up, whatever their signs: 3 to 487 with step 100
// gives 0 to 500, and -130 to -30 gives -200 to 0. The negated test also catches a NaN step.
AxisEnds ParamStudyAxisEnds(double minValue, double maxValue, double step) {
  if (!(step > 0) || !std::isfinite(step)) return {minValue, maxValue};
  // k is kept in double: a 32-bit k overflows for values far beyond the step.
  const double kLo = minValue > 0 ? std::trunc(minValue / step) : std::floor(minValue / step);
  const double kHi = maxValue > 0 ? std::ceil(maxValue / step) : std::trunc(maxValue / step);
  const double lo = step * kLo;
  const double hi = step * kHi;
  if (!std::isfinite(lo) || !std::isfinite(hi)) return {minValue, maxValue};
  return {lo, hi};
}

namespace {

// Offset of v along an axis of `length` pixels over lo..hi; the middle when lo == hi. Values
// that do not map to a finite offset stay at the nearer edge (the middle for NaN).
int AxisOffset(double v, double lo, double hi, int length) {
  if (hi == lo) return length / 2;
  const double t = length / (hi - lo) * (v - lo);
  if (std::isnan(t)) return length / 2;
  constexpr double kLimit = 1e6;
  // The clamp has to come before the cast, because converting a double outside the range of int is
  // undefined.
  return static_cast<int>(std::trunc(std::clamp(t, -kLimit, kLimit)));
}

// Values lo, lo + step, ... while `more(v)`; none for a step that is not positive.
template <class More>
std::vector<double> Ticks(double first, double step, More more) {
  std::vector<double> values;
  if (!(step > 0) || !std::isfinite(step) || !std::isfinite(first)) return values;
  constexpr int kMaxTicks = 1000;  // an axis of a few steps; guards against drift loops
  for (int i = 0; i < kMaxTicks; ++i) {
    // Multiplying from the first value keeps rounding errors from adding up over the ticks.
    const double v = first + i * step;
    if (!more(v)) break;
    values.push_back(v);
  }
  return values;
}

}  // namespace

// Returns plain drawing data and paints nothing. With no points done it stops after the
// instruction texts, leaving grid and curve empty.
ParamPlotDisplay LayoutParamPlot(const std::vector<double>& xs, const std::vector<double>& ys, int pointsDone,
                                 double minX, double maxX, std::uint32_t lcid,
                                 const platform::TextMeasurer& measurer) {
  ParamPlotDisplay d;
  const int left = kPlotLeft, top = kPlotTop, w = kPlotWidth, h = kPlotHeight;
  d.left = left;
  d.top = top;
  d.right = left + w;
  d.bottom = top + h;
  const platform::FontSpec titleFont{"Arial", kTitleFontHeight, true};
  const platform::FontSpec labelFont{"Arial", kLabelFontHeight, true};

  // Limits the count to what both arrays hold, so every index below n is valid in each of them.
  const int n = std::clamp(pointsDone, 0, static_cast<int>(std::min(xs.size(), ys.size())));
  if (n == 0) {
    const std::string first = "To plot curve, select X and Y axis parameters from pull-down lists,";
    const std::string second = "enter minimum and maximum X values, and click PLOT CURVE.";
    const platform::TextExtent e = measurer.measure(titleFont, second);
    const int x = left + w / 2 - e.width / 2;
    // Both lines share the x that centres the second one. The block is three line heights tall,
    // with one blank line between: at a height of 12 the lines start at 181 and 205, around the
    // plot's middle at 199.
    const int y = top + h / 2 - 3 * e.height / 2;
    d.texts.push_back({x, y, kTitleFontHeight, first});
    d.texts.push_back({x, y + 2 * e.height, kTitleFontHeight, second});
    return d;
  }

  const std::string title = "Performance vs. Position Sizing";
  const platform::TextExtent te = measurer.measure(titleFont, title);
  d.texts.push_back({left + w / 2 - te.width / 2, top / 2 - te.height / 2, kTitleFontHeight, title});

  // Y axis over the points done, X axis over the dialog's range.
  double ymin = ys[0], ymax = ys[0];
  for (int i = 1; i < n; ++i) {
    ymin = std::min(ymin, ys[static_cast<std::size_t>(i)]);
    ymax = std::max(ymax, ys[static_cast<std::size_t>(i)]);
  }
  // The chosen step is larger than a seventh of the span, so the data covers fewer than seven
  // steps. When all y values are equal the step is 0, no y grid or labels appear and the curve
  // runs through the middle.
  const double sy = NiceAxisStep((ymax - ymin) / 7);
  const AxisEnds yEnds = ParamStudyAxisEnds(ymin, ymax, sy);
  const double sx = NiceAxisStep((maxX - minX) / 7);
  const AxisEnds xEnds = ParamStudyAxisEnds(minX, maxX, sx);
  // Pixels grow downwards, so the offset is taken from the bottom edge: on an axis of 0 to 500,
  // the value 250 lies 165 pixels up, at y = 34 + 330 - 165 = 199.
  const auto mapY = [&](double v) {
    return yEnds.hi != yEnds.lo ? top + h - AxisOffset(v, yEnds.lo, yEnds.hi, h) : top + h / 2;
  };
  const auto mapX = [&](double v) { return left + AxisOffset(v, xEnds.lo, xEnds.hi, w); };

  // Grid lines inside the frame.
  for (double v : Ticks(yEnds.lo + sy, sy, [&](double v) { return v < yEnds.hi; }))
    d.grid.push_back({left, mapY(v), left + w, mapY(v)});
  for (double v : Ticks(xEnds.lo + sx, sx, [&](double v) { return v < xEnds.hi; }))
    d.grid.push_back({mapX(v), top, mapX(v), top + h});

  // Y labels at both ends and between; X labels only at the inner lines.
  for (double v : Ticks(yEnds.lo, sy, [&](double v) { return v < yEnds.hi || std::fabs(v - yEnds.hi) <= 0.01; })) {
    // The tolerance of 0.01 in the loop's test keeps the top label when rounding puts the last
    // tick slightly past the axis end.
    const std::string text = FormatLocaleNumber(v, 0, 1, lcid);
    const platform::TextExtent e = measurer.measure(labelFont, text);
    d.texts.push_back({left - e.width - 3, mapY(v) - e.height / 2, kLabelFontHeight, text});
  }
  // A short axis can have fractional steps, which would show as repeated whole numbers without a
  // decimal: steps of 0.5 need 0.5, 1.0, 1.5.
  const int xDecimals = xEnds.hi - xEnds.lo < 10 ? 1 : 0;
  // The margin of 0.9 steps drops a last tick that rounding leaves just below the end. On 0 to 500
  // with step 100, the labels are 100 to 400.
  for (double v : Ticks(xEnds.lo + sx, sx, [&](double v) {
         return v < xEnds.hi && std::fabs(v - xEnds.hi) >= 0.9 * sx;
       })) {
    const std::string text = FormatLocaleNumber(v, 0, xDecimals, lcid);
    const platform::TextExtent e = measurer.measure(labelFont, text);
    d.texts.push_back({mapX(v) - e.width / 2, top + h + 3, kLabelFontHeight, text});
  }

  // The points keep the order in which they were calculated, since they are joined as one line.
  d.curve.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i)
    d.curve.push_back({mapX(xs[static_cast<std::size_t>(i)]), mapY(ys[static_cast<std::size_t>(i)])});
  return d;
}
