#pragma once
// The rules of the chart toolbar, free of widgets: what its trade edits and date pickers show
// for a document, how a typed number or a picked date becomes a trade, the range Recalculate
// selects, and what choosing a scale, a plot type or an equity type does. Refusals are shown
// through platform::ui(). Trade numbers are 1-based positions in the stored trade list.
#include <optional>
#include <string_view>

#include "platform/oledate.h"

class PerfStats;
class Sequence;

namespace charttoolbar {

inline constexpr const char* kInvalidTradeNumber = "Invalid trade number entered in menu bar.";
inline constexpr const char* kLogUnavailable = "Log plotting unavailable. Negative or zero equity values.";
inline constexpr const char* kMonteCarloUnavailable =
    "Monte Carlo plotting unavailable. Please run Monte Carlo analysis first.";

// A trade number as typed: blanks, an optional sign, digits and blanks, within int range.
// Anything else (also an empty text) is no number.
std::optional<int> ParseTradeNumber(std::string_view text);

// The 1-based first and last trade the edits show for a 0-based selected range over n trades
// (0 and 0 without trades).
struct ShownRange {
  int first = 0;
  int last = 0;
  bool operator==(const ShownRange&) const = default;
};
ShownRange RangeToShow(int tradeCount, int firstIndex, int lastIndex);

// What a date picker shows: a date, or no date (an empty picker).
using PickerDate = std::optional<platform::OleDate>;

// The date a picker shows for trade number `number` (clamped to 1..n): that trade's exit date;
// no date when the trade has none (today's date would pass for the trade's own); now when there
// are no trades.
PickerDate DateForTrade(const Sequence& sequence, int number);

// The 1-based trade whose exit day lies nearest to the picked day (both truncated to whole
// days). The start picker takes the first of equal distances, the end picker the last; trades
// without a valid exit date are skipped; no trade qualifies: 1 (position 0).
enum class Picker { Start, End };
int NearestTrade(const Sequence& sequence, double pickedDate, Picker picker);

// What a typed number does: what the picker shows now, or nothing after the refusal was shown.
std::optional<PickerDate> OnTradeNumberTyped(const Sequence& sequence, std::string_view text);

// The range Recalculate selects from the two edits (1-based, first <= last once clamped), or
// nothing after the refusal was shown.
struct TradeRange {
  int first = 0;
  int last = 0;
  bool operator==(const TradeRange&) const = default;
};
std::optional<TradeRange> RangeToRecalculate(std::string_view firstText, std::string_view lastText, int tradeCount);

// A combo-box choice: the value to keep, and whether it differs from the format's (store it,
// mark the document modified, let the view apply it) or not (select it in the combo again).
struct Choice {
  int value = 0;
  bool changed = false;
  bool operator==(const Choice&) const = default;
};
// Logarithmic needs every equity above 0.
Choice ChooseScale(int oldScale, int chosen, const PerfStats& allTrades);
// Period plots need usable trade dates; the refusal is the sequence's own text.
Choice ChoosePlotBy(int oldPlotBy, int chosen, const Sequence& sequence);
// Monte Carlo bands need valid Monte Carlo results.
Choice ChooseCurveMode(int oldMode, int chosen, bool monteCarloValid);

// The chart's size pane across plot and equity type changes: it is hidden by period plots and
// Monte Carlo bands and comes back with the height it had.
struct SizePane {
  int height = 0;            // m_nSizePaneHeight
  int splitWhileHidden = 0;  // m_nSplitWhileHidden
};
// After the plot type changed from oldPlotBy to newPlotBy; returns whether the view is to apply
// the display settings (not while Monte Carlo bands are shown).
bool PlotByChanged(SizePane& pane, int oldPlotBy, int newPlotBy, int curveMode);
// After the equity type changed to newMode; returns whether the view is to apply the settings.
bool CurveModeChanged(SizePane& pane, int newMode, int plotBy);

}  // namespace charttoolbar
