#pragma once
// The in-memory state of one equity chart and the passes that run on every paint or print:
// the layout (margins, plot, size pane), the axis scaling, and the drawing of the plot layer
// (axes, curves, bands, marks, bars, legends, frame) and of the overlay layer (rubber band),
// both through a ChartCanvas. QVX2Chart charts a market system, PortChart a portfolio or one
// of its members; they share ChartBody. No Qt here.
//
// How a view uses it:
//   on every document update   chart.ApplyFormat(format, sequence); chart.SetData(...)
//   before painting            ChartCorrection c = chart.Layout(measurer, device);
//   painting                   chart.DrawPlot(canvas) (cached), chart.DrawOverlay(canvas)
//   after the paint            run `c` when c.Any(): never inside the paint.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "charts/chartcanvas.h"
#include "engine/model/chartformat.h"
#include "engine/model/statistics.h"
#include "platform/oledate.h"
#include "platform/textmeasurer.h"

class MarketSystem;
class Portfolio;
class Sequence;

enum ChartPane : std::int32_t { kPaneEquity = 0, kPaneSize = 1 };

// What a layout pass found out of step with the document and has already changed in the chart
// and in the document's chart format. The view runs it after the paint, in this order: signal
// the document's view-ready event, set the document modified, update all its views, then show
// the message (information icon, OK button) when there is one.
struct ChartCorrection {
  bool signalViewReady = false;
  bool setModified = false;
  bool updateViews = false;
  std::string message;
  bool Any() const { return signalViewReady || setModified || updateViews || !message.empty(); }
};

// Why the trades cannot be plotted by period, from the sequence's date problem: the message of
// the chart's correction and of the chart tool bar's refusal.
std::string DateRangeMessage(const Sequence& sequence);

// The device a chart is laid out for: its size and resolution (a widget's logicalDpiX/Y, 96 for
// an image, the printer's resolution).
struct ChartDevice {
  int width = 0;   // pixels
  int height = 0;  // pixels
  double dpiX = 96;
  double dpiY = 96;
};

struct DevicePoint {
  int x = 0;
  int y = 0;
  bool operator==(const DevicePoint&) const = default;
};

// The result of DataToPoint.
struct ChartPoint {
  int x = 0;
  int y = 0;
  bool inside = false;
};

// What PointToTradeIndex finds under a device point.
struct ChartHit {
  int trade = 0;             // equity point index: 0 the start, i after the i-th trade
  double paneValue = 0;      // equity (equity pane) or size (size pane) at the point's height
  platform::OleDate date;    // on a date axis the date under the point, else left null
  double equity = 0;         // equity at the point's height, clamped to the equity axis
  ChartPane pane = kPaneEquity;
  bool inside = false;       // the point lies within the axis ranges
};

// What MoveSplitLine did.
struct SplitMove {
  bool moved = false;           // the size pane took the new height: repaint the whole chart
  bool formatChanged = false;   // stored in the format too: mark the document modified
};

// v truncated toward zero into the int range: infinities to its ends, NaN to 0.
inline int TruncToInt(double v) {
  if (v > -2147483647.0 && v < 2147483647.0) return static_cast<int>(v);
  if (v >= 2147483647.0) return 2147483647;
  return v <= -2147483647.0 ? -2147483647 : 0;  // NaN compares false both ways
}

// Label step helpers of the axis scaling.
// The smallest of 1, 2, 5 and 10 times 10^trunc(log10|x|) that is greater than x; x itself for
// x <= 0 or a value that is not finite.
double NiceStep(double x);
// x rounded toward minus infinity to one significant digit; x itself below 10 in magnitude.
double RoundToOneDigit(double x);

// The notice written above the plot's right end.
inline constexpr const char* kChartNotice = "Qvexian 3.5 - Veltrosin Software";

class ChartBody {
 public:
  ChartBody();
  virtual ~ChartBody() = default;

  // Maps axis values to twips (on a log scale pass log10 of the equity). Inside when both lie
  // within the axis ranges, bounds included; an empty range maps to 0.
  ChartPoint DataToPoint(double x, double y) const;
  // Device pixel of the view to twips relative to the plot's bottom-left corner.
  TwipsPoint DeviceToLogical(DevicePoint p) const;
  // The plot in device pixels (right and bottom excluded).
  DeviceRect PlotDeviceRect() const;

  // Lays the chart out for the device: mode corrections, margins, plot, size pane and axis
  // scales. Returns what the view must do once the paint is over.
  ChartCorrection Layout(const platform::TextMeasurer& measurer, const ChartDevice& device);
  // The plot layer: everything but the rubber band (or only the busy notice).
  void DrawPlot(ChartCanvas& canvas);
  // The overlay layer, drawn over the plot layer: the rubber band while one is dragged.
  void DrawOverlay(ChartCanvas& canvas);
  // Both layers, for images and paper.
  void Draw(ChartCanvas& canvas) {
    DrawPlot(canvas);
    DrawOverlay(canvas);
  }

  // ---- Interaction (device pixels of the view, in the geometry of the last layout) --------
  // The trade, date, equity and pane under a point of the chart of `s` (the plotted system).
  ChartHit PointToTradeIndex(DevicePoint p, const MarketSystem& s) const;
  // True when the point grabs the split line between the equity and the size pane.
  bool IsOnSplitLine(DevicePoint p) const;
  // Drops the split line at the point; refused on or outside the plot's edges. The height goes
  // into `format` too unless a pane is zoomed.
  SplitMove MoveSplitLine(DevicePoint p, ChartFormatFields& format);
  // The strips to repaint for the rubber band: the old band's four edges, then the new band's.
  std::array<DeviceRect, 8> CalcDragBox() const;
  // Zoom ranges and flags from the rubber band's corners.
  void ZoomToDrag(const MarketSystem& s);
  // Zoom ranges from the current axes (the flags are left alone).
  void InitZoomRange(const MarketSystem& s);
  // Repaint strips of the new and the old crosshair (0, 1 new; 2, 3 old); moves the label box to
  // the previous box and sizes and places a new one at the cursor, unless it cannot fit.
  std::array<DeviceRect, 4> CalcCursorBox();
  // The data-label lines the box shows, top to bottom.
  std::vector<std::string> LabelLines() const;
  // The moving average of `s` at equity point i as the chart draws it (the cached whole curve
  // for the exponential and triple-smoothed averages, the one-point form otherwise); false when
  // it has no value there.
  bool MovingAverageAtPoint(const MarketSystem& s, int i, double& value);
  // Index of the equity point of `s` whose date lies nearest to v (ties to the first or the
  // last such index); 0 without points.
  static int NearestDatePoint(const MarketSystem& s, double v, bool tieToLast);

  // Drops the cached moving-average curve (it is also rebuilt whenever the equity, the length
  // or the type it was made from differ).
  void InvalidateCurves() { m_maCache = {}; }

  // ---- Geometry and layout ------------------------------------------------------------------
  double m_dTwipsPerPixel = 1.0;   // per horizontal device pixel
  double m_dTwipsPerPixelY = 1.0;  // per vertical device pixel
  std::int32_t m_nUnitsPerInch = 1440;
  std::int32_t m_nBottomMargin = 0, m_nLeftMargin = 0, m_nTopMargin = 0;
  std::int32_t m_nPlotLeftPx = 0, m_nPlotBottomPx = 0;
  std::int32_t m_nPlotWidth = 0, m_nPlotHeight = 0;
  std::int32_t m_nSizePaneHeight = 0;
  std::int32_t m_bPlotValid = 0;
  std::int32_t m_nSpacing = 0, m_nSpacingPx = 1;
  std::int32_t m_nSpacingY = 0, m_nSpacingYPx = 1;
  std::int32_t m_nMarkerSize = 0, m_nMarkerSizePx = 6;
  std::int32_t m_nTickLength = 0, m_nTickLengthPx = 3;
  std::int32_t m_nMaxBarWidth = 0, m_nMaxBarWidthPx = 12;
  std::int32_t m_nMinBarHeight = 0, m_nMinBarHeightPx = 1;
  std::int32_t m_nBarGap = 0, m_nBarGapPx = 1;
  std::int32_t m_nTwipsPerPoint = 20;
  std::int32_t m_nLabelHeight = 0, m_nTitleHeight = 0;
  std::int32_t m_nDataLabelLineHeight = 0, m_nDataLabelCharWidth = 0;  // pixels
  double m_dYDataMax = 0, m_dYDataMin = 0;

  // ---- Axis scales --------------------------------------------------------------------------
  double m_dXMin = 0, m_dYMin = 0, m_dXMax = 0, m_dYMax = 0;
  double m_dSizeXMin = 0, m_dSizeMin = 0, m_dSizeXMax = 0, m_dSizeMax = 0;
  double m_dYStep = 1, m_dSizeStep = 1, m_dXStep = 1;
  std::int32_t m_nBarWidth = 0;

  // ---- Constants ----------------------------------------------------------------------------
  const double m_dFlatSpan = 1.0;
  const double m_dHeadroom = 1.05;
  const double m_dTickSpacing = 3.0;
  const double m_dSizeTickSpacing = 2.0;
  const double m_dDateTickSpacing = 1.3;
  const double m_dSplitTolerance = 0.2;
  const std::int32_t m_nNoticePointSize = 7;
  const std::int32_t m_nDataLabelPointSize = 8;
  const std::string m_strDataLabelFace = "Arial";
  std::int32_t m_nLabelBoxWidth = 130, m_nLabelBoxHeight = 95;
  const ChartColor m_crFrame = 0;
  std::string m_strXTitle = "Trade";

  // ---- Settings copied from the format ------------------------------------------------------
  std::int32_t m_bGrid = 1, m_bMarkers = 1, m_bMovingAverage = 0, m_bIdealCurve = 1;
  std::int32_t m_bAreaFill = 1, m_bNewHighs = 0;
  std::int32_t m_nScale = kScaleLinear, m_nPlotBy = kPlotByTrade, m_nCurveMode = kCurveCurrentSequence;
  ChartColor m_crEquity = 0x800000, m_crSizeBars = 0x808080, m_crMovingAverage = 0x00FF00;
  ChartColor m_crIdeal = 0x0000FF, m_crNewHigh = 0x808080;
  std::string m_strLabelFace = "Arial", m_strTitleFace = "Arial";
  std::int32_t m_nLabelPointSize = 9, m_nTitlePointSize = 9;
  std::int32_t m_nEquityWidth = 30, m_nMovingAverageWidth = 30, m_nIdealWidth = 30;
  std::int32_t m_bSplitUserSet = 0;
  std::string m_strTitle;

  // ---- Texts of the chart's own passes ------------------------------------------------------
  std::string m_strYTitle = "Equity ()";
  std::string m_strSizeTitle;
  std::int32_t m_bFutures = 1;

  // ---- Zoom, rubber band, split line and cursor (device pixels) ----------------------------
  std::int32_t m_bEquityZoomed = 0, m_bSizeZoomed = 0;
  std::int32_t m_nZoomFirstTrade = 0, m_nZoomLastTrade = 0;
  std::int32_t m_nZoomSizeMin = 0, m_nZoomSizeMax = 0;
  double m_dZoomEquityMin = 0, m_dZoomEquityMax = 0;
  std::int32_t m_nDragStartPane = kPaneEquity, m_nDragEndPane = kPaneEquity;
  std::int32_t m_bRubberBand = 0;
  DevicePoint m_ptDragStart, m_ptDragCurrent, m_ptDragPrevious;
  std::int32_t m_nSplitBeforeZoom = 0;
  std::int32_t m_nSplitWhileHidden = 0;
  DevicePoint m_ptCursor, m_ptPrevCursor;
  std::int32_t m_bCursor = 0;
  DeviceRect m_rcLabelBox, m_rcPrevLabelBox;

  // ---- Data-label texts (filled by the views) ------------------------------------------------
  std::string m_strLabelTrade, m_strLabelExitDate, m_strLabelAccount, m_strLabelMovingAverage;
  std::string m_strLabelDrawdown, m_strLabelPositionSize, m_strLabelPositionPL, m_strLabelDate;
  std::string m_strLabelEquity, m_strLabelHighEquity, m_strLabelMidEquity, m_strLabelLowEquity;
  std::int32_t m_bLabelMovingAverage = 0;

  // ---- Monte Carlo band colours -------------------------------------------------------------
  ChartColor m_crMonteCarloHigh = 0x000080, m_crMonteCarloLow = 0x008000;
  ChartColor m_crMonteCarloMid = 0x808080, m_crMonteCarloFill = 0xABF5A7;

 protected:
  // What one pass plots, resolved from the data the view handed over.
  struct Plotted {
    const MarketSystem* system = nullptr;       // plotted system; nullptr draws nothing
    const MarketSystem* busySystem = nullptr;   // whose busy flag shows the notice
    ChartFormatFields* format = nullptr;        // the document's record, changed by corrections
    double idealStart = 0;                      // S of the ideal curve
    bool linearIdeal = true;
    std::string equityLegend = "Equity";
    std::string busyText = "Optimization in progress. Please wait...";
    std::string busyMeasure = "Optimization";
    bool portfolio = false;
    bool monteCarloValid = false;
    const Sequence* datesSequence = nullptr;    // dates-usable flag and its message
  };
  virtual Plotted Resolve() const = 0;
  void CopyFormat(const ChartFormatFields& format, const std::string& title);

 private:
  void CorrectModes(const Plotted& p, ChartCorrection& c);
  void MeasureMargins(const platform::TextMeasurer& m, const Plotted& p);
  void CalcAxisScale(const platform::TextMeasurer& m, const Plotted& p, ChartCorrection& c);
  void ScaleYAxis(const Plotted& p, ChartCorrection& c);
  void ScaleDateAxis(const platform::TextMeasurer& m, const MarketSystem& s);
  void ScaleTradeAxis(const platform::TextMeasurer& m, const MarketSystem& s);

  void DrawAxes(ChartCanvas& canvas, const Plotted& p);
  void DrawBusyNotice(ChartCanvas& canvas, const Plotted& p);
  void DrawEquityPane(ChartCanvas& canvas, const Plotted& p);
  // The date of each equity point, for the per-trade curves of a date axis.
  struct PointDates;
  void DrawMovingAverage(ChartCanvas& canvas, const MarketSystem& s, const PointDates& dates);
  void DrawIdealCurve(ChartCanvas& canvas, const Plotted& p, const PointDates& dates);
  void DrawSizeBars(ChartCanvas& canvas, const MarketSystem& s);
  void DrawLegend(ChartCanvas& canvas, const Plotted& p);
  void DrawFrame(ChartCanvas& canvas);

  bool EquityPaneVisible() const { return m_bEquityZoomed || !m_bSizeZoomed; }
  bool SizePaneVisible() const {
    return m_nPlotBy == kPlotByTrade && m_nCurveMode == kCurveCurrentSequence &&
           (m_bSizeZoomed || !m_bEquityZoomed);
  }
  bool TradeAxis() const { return m_nPlotBy == kPlotByTrade || m_nCurveMode == kCurveMonteCarloBands; }
  bool Log() const { return m_nScale == kScaleLogarithmic; }
  // Unrounded twips of an axis value; the drawing clips in these before converting.
  double MapX(double x) const {
    return m_dXMax == m_dXMin ? 0 : m_nPlotWidth / (m_dXMax - m_dXMin) * (x - m_dXMin);
  }
  double MapY(double v) const {
    return m_dYMax == m_dYMin
               ? 0
               : m_nSizePaneHeight + (m_nPlotHeight - m_nSizePaneHeight) / (m_dYMax - m_dYMin) * (v - m_dYMin);
  }
  double MapSizeX(double x) const {
    return m_dSizeXMax == m_dSizeXMin ? 0 : m_nPlotWidth / (m_dSizeXMax - m_dSizeXMin) * (x - m_dSizeXMin);
  }
  double MapSize(double s) const {
    return m_dSizeMax == m_dSizeMin ? 0 : m_nSizePaneHeight / (m_dSizeMax - m_dSizeMin) * (s - m_dSizeMin);
  }
  // The value a curve plots (log10 on a log scale).
  double AxisValue(double v) const;
  // Draws the connected points that walk(f) hands to f in order, clipped in double to a little
  // more than the plot. The walk runs twice and must give the same points both times.
  template <class Walk>
  void ClippedPolyline(ChartCanvas& canvas, const Walk& walk) const;
  platform::FontSpec LabelFont(bool bold) const { return {m_strLabelFace, m_nLabelHeight, bold}; }

  // The moving average of the last drawing and what it was made from.
  struct MovingAverageCache {
    std::vector<double> equity;
    int type = -1;
    int length = -1;
    MovingAverageCurve curve;
  };
  MovingAverageCache m_maCache;
  // Makes m_maCache the curve of `s`'s current equity; false when `s` has no full curve.
  bool EnsureMovingAverageCache(const MarketSystem& s);
  // Line 3 of the data label.
  virtual std::string LabelTradeLine() const { return m_strLabelTrade; }
  void DrawCursor(ChartCanvas& canvas);

  // Working storage of the drawing, kept between paints. Curves and bars go to the canvas a
  // piece at a time, so that it stays small however many trades there are.
  struct Scratch {
    std::vector<TwipsPoint> run;
    std::vector<TwipsRect> bars;
  };
  mutable Scratch m_scratch;
};

class QVX2Chart : public ChartBody {
 public:
  // Copies the format's settings and its title for the sequence (GetTitle may set the
  // automatic title in the format).
  void ApplyFormat(QVX2ChartFormat& format, const Sequence& sequence);
  // The document's market system and chart format, referred to until the next call; the
  // layout's corrections change the format.
  void SetData(const MarketSystem& system, QVX2ChartFormat& format) {
    m_system = &system;
    m_format = &format;
  }

 protected:
  Plotted Resolve() const override;

 private:
  const MarketSystem* m_system = nullptr;
  QVX2ChartFormat* m_format = nullptr;
};

class PortChart : public ChartBody {
 public:
  std::string m_strLabelMember;

  void ApplyFormat(PortChartFormat& format, const Sequence& sequence);
  void SetData(const Portfolio& portfolio, PortChartFormat& format) {
    m_portfolio = &portfolio;
    m_format = &format;
  }
  // The system the chart plots: the combined one, or the chosen member when the format asks
  // for one that exists (a member index outside the portfolio plots the whole portfolio).
  const MarketSystem* PlottedSystem() const;

 protected:
  Plotted Resolve() const override;
  std::string LabelTradeLine() const override {
    return m_strLabelTrade.empty() ? m_strLabelMember : m_strLabelTrade + "   " + m_strLabelMember;
  }

 private:
  const Portfolio* m_portfolio = nullptr;
  PortChartFormat* m_format = nullptr;
};
