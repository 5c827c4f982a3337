#pragma once
// The rules of "Parameter Studies" without widgets: the X and Y choices, the default X ranges,
// the run that sizes a market-system copy point by point and reads one statistic per point, and
// the layout of the plot as a list of lines, texts and a curve in the dialog's pixels.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/calc/marketsystem.h"
#include "engine/model/sizingmethods.h"
#include "platform/event.h"
#include "platform/fieldrange.h"
#include "platform/textmeasurer.h"

// The statistics the Y list offers, in list order.
inline constexpr int kParamStudyYCount = 8;
extern const std::array<const char*, kParamStudyYCount> kParamStudyYNames;
// The sizing parameters the X list offers, in list order, with the method each one varies: every
// method whose parameter the user chooses, at the place its row gives.
inline constexpr int kParamStudyXCount = kSizingStudyAxisCount;
extern const std::array<const char*, kParamStudyXCount> kParamStudyXNames;
extern const std::array<std::int32_t, kParamStudyXCount> kParamStudyXMethods;

// The ways to calculate a Y value.
enum ParamStudyCalc : std::int32_t { kStudyCurrentSequence = 0, kStudyMonteCarlo = 1 };

// The values of the dialog's controls.
struct ParamStudySettings {
  std::int32_t yIndex = 0;
  std::int32_t xIndex = 0;
  std::int32_t calc = kStudyCurrentSequence;
  double minX = 0;
  double maxX = 500;
  std::int32_t points = 50;
  static constexpr platform::IntRange kPointsRange{0, 10000};
};

struct ParamStudyRange {
  double minX = 0;
  double maxX = 500;
};
// The range that choosing X sets, from the system's starting equity S (and, for the generalized
// ratio, its exponent); an index outside the list gives 0 to 500.
ParamStudyRange ParamStudyDefaultRange(int xIndex, const Analysis& analysis);

// What the dialog opens on: its own copy of the market system (trades, analysis and results;
// every calculation of the study changes only this copy) and the settings, 50 points of "Net
// Profit" against "Trade Size" over the range of "Trade Size".
struct ParamStudyValues {
  MarketSystem system;
  ParamStudySettings settings;
  static ParamStudyValues From(const MarketSystem& system);
};

// Statistic `yIndex` of the last calculation: of all trades, or of the Monte Carlo results at the
// analysis's confidence level.
double ParamStudyStatistic(const Analysis& analysis, int yIndex, int calc);

// The plot run over a market-system copy: every point sizes the copy's trades with the X method
// at one parameter value, recalculates and reads the Y statistic. Only the copy changes.
class ParamStudyRunner {
 public:
  explicit ParamStudyRunner(MarketSystem& copy) : m_system(copy) {}

  // Sets the method of X with the parameters it keeps, switches the parameter sources off and
  // makes room for the points (none for points < 1).
  void Begin(const ParamStudySettings& settings);
  bool Finished() const { return m_done >= static_cast<int>(m_x.size()); }
  // The value of X at point i of the current plot.
  double XAt(int i) const;
  // Calculates the next point. A Monte Carlo point starts the copy's run and hands its done
  // event to `waitForMonteCarlo`, which returns once it was signalled; the event is set again
  // afterwards. Without a waiter the run is waited for here.
  void Step(const std::function<void(platform::Event&)>& waitForMonteCarlo = {});
  // Ends the plot: the copy keeps the method and parameters of the last point.
  void End();

  int pointsDone() const { return m_done; }
  const std::vector<double>& xs() const { return m_x; }
  const std::vector<double>& ys() const { return m_y; }
  const ParamStudySettings& settings() const { return m_settings; }

 private:
  MarketSystem& m_system;
  ParamStudySettings m_settings;
  std::int32_t m_method = 0;
  double m_second = 0;
  double m_third = 0;
  std::vector<double> m_x;
  std::vector<double> m_y;
  int m_done = 0;
};

// The step of an axis: the smallest of 1, 2, 5 and 10 times a power of ten above the raw step
// (raw steps below 10 are scaled by 1000 first); a raw step that is not positive (or not finite)
// is returned as it is.
double NiceAxisStep(double raw);

// The ends of an axis over [minValue, maxValue] with `step`: multiples of the step around the
// values. When the step is not positive or the multiples are not finite, the ends are the two
// values themselves (so equal values put every point at the middle of the axis).
struct AxisEnds {
  double lo = 0;
  double hi = 0;
};
AxisEnds ParamStudyAxisEnds(double minValue, double maxValue, double step);

// What the plot area shows, in the dialog's device pixels.
struct ParamPlotDisplay {
  struct Line {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  };
  struct Text {
    int x = 0, y = 0;  // top left
    int height = 12;   // character height of Arial bold in pixels
    std::string text;
  };
  struct Point {
    int x = 0, y = 0;
  };
  // The frame: black, solid, 2 px; drawn first and again over the grid and the curve.
  int left = 0, top = 0, right = 0, bottom = 0;
  std::vector<Line> grid;  // dotted, 1 px, RGB(160, 160, 164)
  std::vector<Text> texts;
  std::vector<Point> curve;  // solid, 2 px, blue; one polyline through the points done
};

// The plot rectangle of the dialog in pixels: (124, 17, 340, 165) dialog units at 1.5 and 2.0
// pixels per unit.
inline constexpr int kPlotLeft = 186;
inline constexpr int kPlotTop = 34;
inline constexpr int kPlotWidth = 510;
inline constexpr int kPlotHeight = 330;
inline constexpr int kTitleFontHeight = 12;
inline constexpr int kLabelFontHeight = 10;

// Lays out the plot of the first `pointsDone` points; without points, the two instruction lines.
// Labels are formatted in `lcid`; `measurer` gives pixel sizes of Arial bold.
ParamPlotDisplay LayoutParamPlot(const std::vector<double>& xs, const std::vector<double>& ys, int pointsDone,
                                 double minX, double maxX, std::uint32_t lcid,
                                 const platform::TextMeasurer& measurer);
