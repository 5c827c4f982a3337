/*
 * Works out where a chart's parts go and how its axes run, for a chart of one system and for one
 * of a portfolio; nothing is painted here. A format is copied into the chart first, then Layout
 * asks the subclass's Resolve() what is plotted, corrects modes the data cannot support, and
 * derives margins, plot size, panes and axis scales in that order. Logical positions are twips
 * from the plot's bottom left corner, upward, while device positions are pixels, downward.
 * Corrections go into the saved format as well as the chart, and the returned ChartCorrection
 * tells the caller what to signal, update or report.
 */
#include "charts/chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "engine/calc/marketsystem.h"
#include "engine/calc/portfolio.h"
#include "engine/model/localenumber.h"
#include "platform/datetext.h"
#include "platform/localetable.h"

namespace {

// The step of r: its nice step when that exceeds 1, else 1 (no axis steps by fractions).
double StepOf(double r) {
  // A zero, negative or NaN r comes back from NiceStep as it is, fails the comparison and gives 1,
  // so a caller may divide by the step.
  const double s = NiceStep(r);
  return s > 1 ? s : 1;
}

// Strips spaces only, not tabs; a string of nothing but spaces gives an empty one.
std::string TrimBlanks(const std::string& s) {
  const auto first = s.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

}  // namespace

// The smallest of 1, 2, 5 or 10 times a power of ten that is strictly above x: 2300 gives 5000,
// and exactly 2000 gives 5000 too. The exponent is cut toward zero, so below 1 the choice is
// coarser: 0.03 gives 0.1, not 0.05.
double NiceStep(double x) {
  if (!std::isfinite(x) || x <= 0) return x;
  const int e = x > 0 ? static_cast<int>(std::trunc(std::log10(std::fabs(x)))) : 0;
  const double power = std::pow(10.0, e);
  for (double m : {1.0, 2.0, 5.0, 10.0}) {
    const double candidate = m * power;
    if (candidate > x && candidate - x < 1e6 * x) return candidate;
  }
  // Reached near the top of the double range, where a candidate overflows to infinity and the
  // difference test fails; x itself is then the step.
  return x;
}

// Moves x down to its leading digit: 3470 gives 3000, and -3470 gives -4000. Values under 10 in
// size come back unchanged.
double RoundToOneDigit(double x) {
  const double a = std::fabs(x);
  if (!std::isfinite(a) || a <= 0) return x;
  const int e = static_cast<int>(std::trunc(std::log10(a)));
  if (e <= 0) return x;
  const double d = std::pow(10.0, e);
  return x > 0 ? std::floor(a / d) * d : -std::ceil(a / d) * d;
}

ChartBody::ChartBody() = default;

void ChartBody::CopyFormat(const ChartFormatFields& format, const std::string& title) {
  ChartFormatFields f = format;
  // Only the copy is clamped; the caller's format keeps its values.
  f.ClampToValidRanges();
  m_bGrid = f.m_bGrid;
  m_bMarkers = f.m_bMarkers;
  m_bMovingAverage = f.m_bMovingAverage;
  m_bIdealCurve = f.m_bIdealCurve;
  m_bAreaFill = f.m_bAreaFill;
  m_bNewHighs = f.m_bNewHighs;
  m_nScale = f.m_nScale;
  m_nPlotBy = f.m_nPlotBy;
  m_crEquity = f.m_crEquity;
  m_crSizeBars = f.m_crSizeBars;
  m_crMovingAverage = f.m_crMovingAverage;
  m_crIdeal = f.m_crIdeal;
  m_crNewHigh = f.m_crNewHigh;
  m_strLabelFace = f.m_strLabelFace;
  m_strTitleFace = f.m_strTitleFace;
  m_nLabelPointSize = f.m_nLabelPointSize;
  m_nTitlePointSize = f.m_nTitlePointSize;
  m_nEquityWidth = f.m_nEquityWidth;
  m_nMovingAverageWidth = f.m_nMovingAverageWidth;
  m_nIdealWidth = f.m_nIdealWidth;
  m_bSplitUserSet = f.m_bSplitUserSet;
  m_nSizePaneHeight = f.m_nSizePaneHeight;
  m_nCurveMode = f.m_nCurveMode;
  m_strTitle = title;
  // Layout sets the size pane's height to 0 while plotting per period, so the format's height is
  // kept here before it is lost.
  if (m_nPlotBy != kPlotByTrade && m_nCurveMode == kCurveCurrentSequence) m_nSplitWhileHidden = m_nSizePaneHeight;
}

void QVX2Chart::ApplyFormat(QVX2ChartFormat& format, const Sequence& sequence) {
  const std::string title = format.GetTitle(sequence);
  CopyFormat(format, title);
}

void PortChart::ApplyFormat(PortChartFormat& format, const Sequence& sequence) {
  const std::string title = format.GetTitle(sequence);
  CopyFormat(format, title);
}

ChartBody::Plotted QVX2Chart::Resolve() const {
  Plotted p;
  p.system = m_system;
  p.busySystem = m_system;
  p.format = m_format;
  if (!m_system) return p;
  const Analysis& a = m_system->m_analysis;
  p.idealStart = a.m_startingEquity;
  const int method = a.m_sizingMethod;
  p.linearIdeal = method == kSizingFixedUnits || method == kSizingNone || method == kSizingConstantValue;
  // Results still being computed count as not valid, which makes CorrectModes leave the band mode
  // during a run.
  p.monteCarloValid = m_system->Control().mcRunning.load() == 0 && a.m_mcValid != 0;
  p.datesSequence = &m_system->m_sequence;
  return p;
}

// A single member is plotted only when the format asks for one, the chart and the format are both
// on the current sequence, and the index lies within both the member list and the member count.
// Otherwise the combined system is plotted; the result is null only without a portfolio.
const MarketSystem* PortChart::PlottedSystem() const {
  if (!m_portfolio) return nullptr;
  const bool member = m_format && !m_format->m_bPlotPortfolio && m_nCurveMode == kCurveCurrentSequence &&
                      m_format->m_nCurveMode == kCurveCurrentSequence;
  if (member && m_format->m_nMember >= 0 &&
      m_format->m_nMember < static_cast<int>(m_portfolio->m_members.size()) &&
      m_format->m_nMember < m_portfolio->m_memberCount)
    return &m_portfolio->m_members[static_cast<std::size_t>(m_format->m_nMember)];
  return &m_portfolio->m_combined;
}

ChartBody::Plotted PortChart::Resolve() const {
  Plotted p;
  p.portfolio = true;
  p.format = m_format;
  p.busyText = "Portfolio optimization in progress. Please wait...";
  p.busyMeasure = "Portfolio";
  if (!m_portfolio) return p;
  const MarketSystem& combined = m_portfolio->m_combined;
  p.system = PlottedSystem();
  // Even when one member is plotted, the busy check, the ideal curve's start, the Monte Carlo
  // state and the dates come from the combined system.
  p.busySystem = &combined;
  p.idealStart = combined.m_analysis.m_startingEquity;
  p.monteCarloValid = combined.Control().mcRunning.load() == 0 && combined.m_analysis.m_mcValid != 0;
  p.datesSequence = &combined.m_sequence;
  const auto linearMethod = [](int m) {
    return m == kSizingFixedUnits || m == kSizingNone || m == kSizingConstantValue;
  };
  if (p.system == &combined) {
    p.equityLegend = "Equity (Portfolio)";
    // The portfolio's ideal curve is linear only if no member uses another sizing method; an empty
    // method list counts as linear.
    p.linearIdeal = std::all_of(m_portfolio->m_memberMethod.begin(), m_portfolio->m_memberMethod.end(), linearMethod);
  } else {
    // m_format cannot be null here: PlottedSystem returns a member only after checking it. A
    // member beyond the method list is judged by its own system's sizing method below.
    const int member = m_format->m_nMember;
    p.equityLegend = "Equity (Market System " + std::to_string(member + 1) + ")";
    const auto& methods = m_portfolio->m_memberMethod;
    p.linearIdeal = member < static_cast<int>(methods.size()) ? linearMethod(methods[static_cast<std::size_t>(member)])
                                                               : linearMethod(p.system->m_analysis.m_sizingMethod);
  }
  return p;
}

// ---- Mapping ----------------------------------------------------------------------------------

ChartPoint ChartBody::DataToPoint(double x, double y) const {
  ChartPoint p;
  // The edges count as inside; a NaN coordinate fails the comparisons and counts as outside.
  p.inside = m_dXMin <= x && x <= m_dXMax && m_dYMin <= y && y <= m_dYMax;
  p.x = m_dXMax == m_dXMin ? 0 : TruncToInt(MapX(x));
  // The equity pane sits on top of the size pane. With a plot 8000 high, a size pane of 2000 and
  // an axis from 0 to 30000, y = 15000 lands at 2000 + 3000 = 5000. On a logarithmic axis m_dYMin
  // and m_dYMax are log10 values, so y must be one too.
  p.y = m_dYMax == m_dYMin ? 0 : TruncToInt(m_nSizePaneHeight + std::trunc((m_nPlotHeight - m_nSizePaneHeight) / (m_dYMax - m_dYMin) * (y - m_dYMin)));
  return p;
}

// Moves the origin to the plot's bottom left and turns Y upward: at 15 twips per pixel, a point
// 100 pixels above the bottom edge gets y = 1500.
TwipsPoint ChartBody::DeviceToLogical(DevicePoint p) const {
  return {TruncToInt((p.x - m_nPlotLeftPx) * m_dTwipsPerPixel), TruncToInt((m_nPlotBottomPx - p.y) * m_dTwipsPerPixelY)};
}

DeviceRect ChartBody::PlotDeviceRect() const {
  return {m_nPlotLeftPx, m_nPlotBottomPx - TruncToInt(m_nPlotHeight / m_dTwipsPerPixelY),
          m_nPlotLeftPx + TruncToInt(m_nPlotWidth / m_dTwipsPerPixel), m_nPlotBottomPx};
}

std::string DateRangeMessage(const Sequence& sequence) {
  // m_dateProblem is a code: 0 or less is the general case, 1 means identical dates, and a higher
  // value is the trade's number plus one, so 5 names trade 4.
  if (sequence.m_dateProblem <= 0) return "Invalid date/time range for trades. Check for missing or invalid exit date(s).";
  if (sequence.m_dateProblem == 1) return "Invalid date/time range for trades. All entry and exit dates are identical.";
  char buf[160];
  std::snprintf(buf, sizeof buf,
                "Invalid date/time range for trades. One or more missing exit dates. Check trade number %d",
                sequence.m_dateProblem - 1);
  return buf;
}

// ---- Layout -----------------------------------------------------------------------------------

void ChartBody::CorrectModes(const Plotted& p, ChartCorrection& c) {
  // Plotting per period needs usable trade dates; without them the chart falls back to one
  // point per trade, in the chart and in the saved format alike.
  if (m_nCurveMode == kCurveCurrentSequence && m_nPlotBy != kPlotByTrade && p.datesSequence &&
      !p.datesSequence->m_hasDates) {
    // Chart and format change together; if only the chart did, the next CopyFormat would bring the
    // unusable mode back.
    m_nPlotBy = kPlotByTrade;
    if (p.format) p.format->m_nPlotBy = kPlotByTrade;
    c.signalViewReady = !p.portfolio;
    c.setModified = c.updateViews = true;
    c.message = DateRangeMessage(*p.datesSequence);
  }
  // Bands need valid Monte Carlo results.
  if (m_nCurveMode == kCurveMonteCarloBands && !p.monteCarloValid) {
    // A chart of one system drops its bands without a message; only a portfolio explains it.
    m_nCurveMode = kCurveCurrentSequence;
    if (p.format) p.format->m_nCurveMode = kCurveCurrentSequence;
    c.signalViewReady = !p.portfolio;
    c.setModified = c.updateViews = true;
    if (p.portfolio && c.message.empty())
      c.message = "Monte Carlo plotting is no longer valid. Please re-run Monte Carlo analysis.";
  }
}

// The order of steps matters: the data range decides the width of the Y labels, these the margins,
// the margins the plot size, that the pane split, and the split how many ticks fit on the Y axes.
ChartCorrection ChartBody::Layout(const platform::TextMeasurer& measurer, const ChartDevice& device) {
  ChartCorrection correction;
  Plotted p = Resolve();
  CorrectModes(p, correction);
  if (correction.Any()) p = Resolve();  // the plotted system depends on the curve mode

  const MarketSystem* s = p.system;
  std::string symbol;
  if (s) platform::LocaleTable::getInfo(s->m_info.displayLcid, platform::LocaleField::SCurrency, 5, symbol);
  // Without a system the symbol stays empty and the title reads "Equity ()".
  m_strYTitle = "Equity (" + TrimBlanks(symbol) + ")";
  if (s && !p.portfolio) m_bFutures = s->m_analysis.m_vehicle == 0 ? 1 : 0;

  // Vertical sizes use the vertical resolution, so that a printer with different horizontal
  // and vertical resolutions gets the plot's height and position right.
  const double lpx = device.dpiX < 1 ? 1 : device.dpiX;
  // A resolution below 1 is taken as 1, so that the divisions below stay finite.
  const double lpy = device.dpiY < 1 ? 1 : device.dpiY;
  m_dTwipsPerPixel = m_nUnitsPerInch / lpx;
  m_dTwipsPerPixelY = m_nUnitsPerInch / lpy;
  // Fixed pixel sizes become twips for this device: 4 pixels at 96 dpi are 60 twips.
  const auto twipsX = [&](int px) { return TruncToInt(1440.0 * px / lpx); };
  const auto twipsY = [&](int px) { return TruncToInt(1440.0 * px / lpy); };
  m_nSpacing = twipsX(m_nSpacingPx);
  m_nMarkerSize = twipsX(m_nMarkerSizePx);
  m_nTickLength = twipsX(m_nTickLengthPx);
  m_nMaxBarWidth = twipsX(m_nMaxBarWidthPx);
  m_nSpacingY = twipsY(m_nSpacingYPx);
  m_nMinBarHeight = twipsY(m_nMinBarHeightPx);
  m_nBarGap = twipsY(m_nBarGapPx);
  m_nTwipsPerPoint = static_cast<int>(1440 / 72.0);
  m_nLabelHeight = m_nLabelPointSize * m_nTwipsPerPoint;
  m_nTitleHeight = m_nTitlePointSize * m_nTwipsPerPoint;

  const int n = s ? s->m_sequence.m_orderLength : 0;
  // With no trades there is no range to show, so a flat span stands above 0 or above the starting
  // equity.
  if (!s) {
    m_dYDataMin = 0;
    m_dYDataMax = m_dFlatSpan;
  } else if (n < 1) {
    m_dYDataMin = s->m_analysis.m_startingEquity;
    m_dYDataMax = m_dYDataMin + m_dFlatSpan;
  } else if (m_nCurveMode == kCurveCurrentSequence) {
    m_dYDataMin = s->m_analysis.m_statsAll.m_lowestEquity;
    m_dYDataMax = s->m_analysis.m_statsAll.m_highestEquity;
  } else {
    // The largest float, as a start that the first point replaces in both directions.
    const double big = 3.4028234663852886e38;
    m_dYDataMax = -big;
    m_dYDataMin = big;
    const auto at = [](const auto& v, int i) -> double {
      return i < static_cast<int>(v.size()) ? v[static_cast<std::size_t>(i)] : 0.0;
    };
    // Runs to n inclusive, as the curve has a starting point before the first trade. Values absent
    // from a vector, or past the curve's point count, read as 0 and so pull 0 into the range.
    for (int i = 0; i <= n; ++i) {
      const double e = i < s->Curve().pointCount ? at(s->Curve().equity, i) : 0.0;
      m_dYDataMax = std::max({m_dYDataMax, at(s->Curve().mcHighEquity, i), e});
      m_dYDataMin = std::min({m_dYDataMin, at(s->Curve().mcLowEquity, i), e});
    }
  }

  MeasureMargins(measurer, p);

  {
    const platform::FontSpec dataFont{m_strDataLabelFace, m_nDataLabelPointSize * m_nTwipsPerPoint, false};
    // Unlike the margins, the data label's sizes are kept in device pixels, hence the conversion
    // from twips.
    m_nDataLabelLineHeight = TruncToInt(std::lround(measurer.measure(dataFont, "WypqQ/").height * lpy / 1440.0));
    const double sampleWidth = measurer.measure(dataFont, "DD: $98,000.44 (88.8%)8/30/2008 8:44:00AM").width * lpx / 1440.0;
    // The sample text has 41 characters, so this is their average width, rounded up.
    m_nDataLabelCharWidth = TruncToInt(std::ceil(sampleWidth / 41.0));
  }

  m_nPlotLeftPx = TruncToInt(m_nLeftMargin / m_dTwipsPerPixel);
  m_nPlotBottomPx = device.height - TruncToInt(m_nBottomMargin / m_dTwipsPerPixelY);
  m_nPlotWidth = TruncToInt(device.width * m_dTwipsPerPixel) - m_nLeftMargin - m_nSpacing;
  m_nPlotHeight = TruncToInt(device.height * m_dTwipsPerPixelY) - m_nTopMargin - m_nBottomMargin;

  // The size pane exists only for the current sequence plotted by trade. Zooming one pane alone
  // gives it the whole height; with both or neither zoomed, the user's height holds, or else a
  // quarter of the plot, 2000 of 8000.
  if ((m_bEquityZoomed && !m_bSizeZoomed) || m_nPlotBy != kPlotByTrade || m_nCurveMode != kCurveCurrentSequence)
    m_nSizePaneHeight = 0;
  else if (m_bSizeZoomed && !m_bEquityZoomed)
    m_nSizePaneHeight = m_nPlotHeight;
  else if (!m_bSplitUserSet)
    m_nSizePaneHeight = TruncToInt(m_nPlotHeight * 0.25);
  // A user height taller than the plot (a smaller window than when it was set) still leaves
  // the equity pane its top.
  m_nSizePaneHeight = std::clamp(m_nSizePaneHeight, 0, std::max(0, m_nPlotHeight));

  m_bPlotValid = m_nPlotWidth > m_nSpacing && m_nPlotHeight > m_nSpacing ? 1 : 0;

  // While the system is busy its results may be changing, so the axes keep their former scale.
  if (s && !(p.busySystem && p.busySystem->Control().busy.load())) CalcAxisScale(measurer, p, correction);
  return correction;
}

void ChartBody::MeasureMargins(const platform::TextMeasurer& m, const Plotted& p) {
  const LCID lcid = p.system ? p.system->m_info.displayLcid : platform::LocaleTable::userDefault();
  const platform::FontSpec label = LabelFont(false);
  // Both ends are measured because a negative minimum can be wider than the maximum, as -1,000 is
  // beside 500.
  const int wMax = m.measure(label, FormatLocaleNumber(m_dYDataMax, 0, 0, lcid)).width;
  const int wMin = m.measure(label, FormatLocaleNumber(m_dYDataMin, 0, 0, lcid)).width;
  const int hLabel = m.measure(label, "9,999OctoberJuly").height;
  const platform::FontSpec bold = LabelFont(true);
  const int hX = m.measure(bold, m_strXTitle).height;
  const int hY = m.measure(bold, m_strYTitle).height;
  // The Y title adds its height, not its width, to this horizontal margin, as it takes up room
  // sideways.
  m_nLeftMargin = m_nTickLength + std::max(wMax, wMin) + 4 * m_nSpacing + m_nSpacingY + hY;
  m_nBottomMargin = m_nTickLength + m_nSpacingY + m_nSpacing + hLabel;
  if (!(m_nPlotBy != kPlotByTrade && m_nCurveMode == kCurveCurrentSequence)) m_nBottomMargin += hX;
  const int hT = m.measure({m_strTitleFace, m_nTitleHeight, false}, m_strTitle).height;
  m_nTopMargin = std::max(hT + 2 * m_nSpacingY, hLabel / 2 + m_nSpacingY);
}

// ---- Axis scaling -----------------------------------------------------------------------------

void ChartBody::CalcAxisScale(const platform::TextMeasurer& m, const Plotted& p, ChartCorrection& c) {
  // Comes before TradeAxis() is asked, since it can set m_nPlotBy again from the format. The
  // system must not be null, which Layout checks.
  ScaleYAxis(p, c);
  if (TradeAxis())
    ScaleTradeAxis(m, *p.system);
  else
    ScaleDateAxis(m, *p.system);
}

void ChartBody::ScaleYAxis(const Plotted& p, ChartCorrection& c) {
  const int labelSpan = TruncToInt(m_nLabelHeight * m_dTickSpacing);
  const int paneHeight = m_nPlotHeight - m_nSizePaneHeight;
  // How many label spans fit in the equity pane, at least one. With 15 fitting and data from 10300
  // to 27800, 17500 / 15 = 1167 gives a step of 2000 and an axis from 10000 to 28000.
  const double a = std::max(1.0, labelSpan > 0 ? static_cast<double>(paneHeight) / labelSpan : 1.0);
  double lo = m_dYDataMin, hi = m_dYDataMax;
  if (m_bEquityZoomed) {
    // The zoom's two ends may be stored in either order.
    lo = std::min(m_dZoomEquityMin, m_dZoomEquityMax);
    hi = std::max(m_dZoomEquityMin, m_dZoomEquityMax);
  }
  // A range that is not finite (no statistics yet, damaged values) is shown as an empty one.
  if (!std::isfinite(lo)) lo = std::isfinite(hi) ? hi : 0;
  // Two finite ends can still lie so far apart that their difference overflows; that range is
  // treated as empty too.
  if (!std::isfinite(hi) || !std::isfinite(hi - lo)) hi = lo;
  if (hi - lo == 0) hi = lo + m_dFlatSpan;
  double step = StepOf((hi - lo) / a);
  double yMin = std::floor(lo / step) * step;
  double yMax = std::ceil(hi / step) * step;

  if (m_nScale == kScaleLogarithmic && lo > 0) {
    // Starts the axis at a round value and counts whole steps up from it. Data from 3470 to 27800
    // with 15 spans gives a bottom of 3000, a step of 2000 and 13 steps, so a top of 29000.
    const double mBottom = RoundToOneDigit(lo);
    const double r = yMax - mBottom;
    step = StepOf(r / a);
    double k = std::max(1.0, std::ceil(r / step));
    yMin = std::log10(mBottom);
    yMax = std::log10(k * step + mBottom);
    if (paneHeight != 0) {
      // Labels closer than 1.05 label heights at the top: widen the step once.
      const double e = m_nLabelHeight * m_dHeadroom;
      const double u = std::pow(10.0, yMax);
      // On a log axis equal steps crowd together toward the top, so d is the equity that one label
      // covers there. In a pane 6000 high with e = 210, the axis from 3000 to 29000 gives d of
      // about 2214, above the step of 2000. Then 11 labels fit into 26000, the step becomes 5000
      // and the top 33000.
      const double f = std::pow(10.0, yMax - (yMax - yMin) / paneHeight * e);
      const double d = u - f;
      if (d > step) {
        const double r2 = u - std::pow(10.0, yMin);
        const double q = std::max(1.0, std::trunc(r2 / d));
        step = StepOf(r2 / q);
        k = std::max(1.0, std::ceil(r2 / step));
        yMax = std::log10(k * step + mBottom);
      }
    }
  } else if (m_nScale == kScaleLogarithmic) {
    // A logarithm needs positive values. The linear step and ends computed above stay in force,
    // and the scale is switched to match them.
    c.message = "Log plotting unavailable. Negative or zero equity values.";
    if (p.format) {
      m_nPlotBy = p.format->m_nPlotBy;
      p.format->m_nScale = kScaleLinear;
    }
    m_nScale = kScaleLinear;
    // The views are updated after the paint, with the view-ready event signalled first so
    // that the recalculation the update starts does not wait for this view.
    c.signalViewReady = !p.portfolio;
    c.setModified = c.updateViews = true;
  }
  // On a logarithmic axis the ends are log10 values, but the step remains an amount of equity.
  m_dYStep = step;
  m_dYMin = yMin;
  m_dYMax = yMax;
}

void ChartBody::ScaleDateAxis(const platform::TextMeasurer& m, const MarketSystem& s) {
  const LCID lcid = platform::LocaleTable::userDefault();
  // A date with two-digit month and day stands for the width of a tick label.
  const int w = m.measure(LabelFont(false),
                          platform::formatDateText(platform::OleDate::fromCivil(2000, 12, 30), lcid,
                                                   platform::DateTextPart::DateOnly))
                    .width;
  const int span = TruncToInt(w * m_dDateTickSpacing);
  const double u = std::max(1.0, span > 0 ? static_cast<double>(m_nPlotWidth) / span : 1.0);
  const int n = s.m_sequence.m_orderLength;
  if (m_bEquityZoomed || m_bSizeZoomed) {
    const double first = s.GetTradeDate(std::max(0, m_nZoomFirstTrade)).value();
    const double last = s.GetTradeDate(std::max(0, m_nZoomLastTrade)).value();
    m_dXMin = std::min(first, last);
    m_dXMax = std::max(first, last);
  } else if (n >= 1) {
    m_dXMin = s.GetTradeDate(0).value();
    m_dXMax = s.GetTradeDate(s.Curve().pointCount - 1).value();
  } else {
    m_dXMax = platform::OleDate::now().value();
    // With no trades the axis shows the day up to now.
    m_dXMin = m_dXMax - 1;
  }
  // One day at least: a zoom onto one point or trades of a single instant still get an axis
  // with a positive step.
  if (!(m_dXMax - m_dXMin > 0)) m_dXMax = m_dXMin + 1;
  m_dSizeXMin = m_dXMin;
  m_dSizeXMax = m_dXMax;
  const double o = (m_dXMax - m_dXMin) / u;
  // Steps under a day are allowed, so StepOf is not used. Scaling by 1000 keeps NiceStep out of
  // its coarse range below 1: 0.03 days becomes 30, then 50, then 0.05 days.
  m_dXStep = o < 1 ? NiceStep(1000 * o) / 1000 : NiceStep(o);
}

void ChartBody::ScaleTradeAxis(const platform::TextMeasurer& m, const MarketSystem& s) {
  const int n = s.m_sequence.m_orderLength;
  if (m_nCurveMode == kCurveCurrentSequence) {
    const int sizeSpan = TruncToInt(m_nLabelHeight * m_dSizeTickSpacing);
    const double mCount = std::max(1.0, sizeSpan > 0 ? static_cast<double>(m_nSizePaneHeight) / sizeSpan : 1.0);
    double lo, hi;
    if (m_bSizeZoomed) {
      lo = std::min(m_nZoomSizeMin, m_nZoomSizeMax);
      hi = std::max(m_nZoomSizeMin, m_nZoomSizeMax);
    } else {
      const PerfStats& st = s.m_analysis.m_statsAll;
      hi = st.m_maxSize;
      lo = st.m_minSize;
      const int sized = std::min<int>(n, static_cast<int>(s.Curve().sizes.size()));
      // The sizes on the curve may go below the recorded minimum, so they are looked through as
      // well; trades without a size there count as 0.
      for (int i = 0; i < sized; ++i) lo = std::min<double>(lo, s.Curve().sizes[static_cast<std::size_t>(i)]);
      if (sized < n) lo = std::min(lo, 0.0);
    }
    hi = std::max(hi, 1.0);
    // Keeps the smallest bar from vanishing at the axis: sizes that are all 5 start at 0, and
    // sizes from 3 to 8 start at 2.
    if (hi - lo < 1)
      lo = 0;
    else if (lo > 0 && hi < 10)
      lo = lo - 1;
    const double step = StepOf((hi - lo) / mCount);
    m_dSizeStep = step;
    m_dSizeMin = std::trunc(lo / step) * step;
    // Headroom is added above the last step: an axis from 2 to 8 with a headroom of 1.05 ends at
    // 8.3.
    m_dSizeMax = (std::ceil(hi / step) * step - m_dSizeMin) * m_dHeadroom + m_dSizeMin;
  }

  char count[32];
  // The highest number on the axis is taken as the widest label.
  std::snprintf(count, sizeof count, "%d", n + 1);
  const int span = TruncToInt(m.measure(LabelFont(false), count).width * m_dTickSpacing);
  const double u = std::max(1.0, span > 0 ? static_cast<double>(m_nPlotWidth) / span : 1.0);
  if (m_bEquityZoomed || m_bSizeZoomed) {
    m_dXMin = m_dSizeXMin = std::min(m_nZoomFirstTrade, m_nZoomLastTrade);
    m_dXMax = m_dSizeXMax = std::max(m_nZoomFirstTrade, m_nZoomLastTrade);
  } else {
    m_dXMin = m_dSizeXMin = 0;
    // Place 0 is the starting point, and one place stays free after the last trade.
    m_dXMax = m_dSizeXMax = n + 1;
  }
  // A zoom onto one trade has a range of 0 and still gets a step of 1.
  m_dXStep = StepOf((m_dXMax - m_dXMin) / u);

  // Each trade's share of the width, less a gap on both sides: 9000 twips over 100 trades with
  // gaps of 15 leaves 60. The check avoids dividing by a zero range.
  int w = m_dSizeXMax != m_dSizeXMin ? TruncToInt(m_nPlotWidth / (m_dSizeXMax - m_dSizeXMin)) - 2 * m_nBarGap
                                     : m_nPlotWidth - 2 * m_nBarGap;
  w = std::max(w, 2 * m_nBarGap);
  // The cap is applied after the minimum, so the maximum width wins if the two conflict.
  m_nBarWidth = std::min(w, m_nMaxBarWidth);
}
