/*
 * Turns typed trade numbers, picked dates and combo-box choices into values the toolbar can act
 * on. Typed text is parsed first and then clamped to the stored trades, so an out-of-range number
 * is corrected while non-numeric text is refused with a message. The choice functions fall back to
 * item 0 when the data cannot support the plot, and report whether the outcome differs from the
 * old value. The pane functions follow such a change and move the height into or out of its saved
 * copy. No state is kept here between calls.
 */
#include "app/charttoolbarmodel.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "charts/chart.h"
#include "engine/model/perfstats.h"
#include "engine/model/sequence.h"
#include "platform/uiservices.h"

namespace charttoolbar {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

void refuse(const std::string& text, platform::MessageIcon icon = platform::MessageIcon::None) {
  platform::ui().showMessage(text, platform::MessageButtons::Ok, icon);
}

}  // namespace

std::optional<int> ParseTradeNumber(std::string_view text) {
  std::size_t b = 0;
  std::size_t e = text.size();
  while (b < e && isBlank(text[b])) ++b;
  while (e > b && isBlank(text[e - 1])) --e;
  std::string_view t = text.substr(b, e - b);
  bool negative = false;
  if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
    negative = t.front() == '-';
    t.remove_prefix(1);
  }
  // The sign is already stripped, so a second one fails here. from_chars takes a leading minus
  // itself and would otherwise read "+-5" as -5.
  if (t.empty() || !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  // Magnitude as 64 bits so that "-2147483648" fits and anything longer is refused.
  long long magnitude = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), magnitude);
  if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  const long long value = negative ? -magnitude : magnitude;
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) return std::nullopt;
  return static_cast<int>(value);
}

ShownRange RangeToShow(int tradeCount, int firstIndex, int lastIndex) {
  if (tradeCount <= 0) return {};
  auto shown = [&](int index) {
    // index + 1 without overflow for a damaged range
    const long long k = static_cast<long long>(index) + 1;
    // Over 10 trades, index -1 gives 0 and shows 1, while index 99 gives 100 and shows 10.
    return static_cast<int>(std::min<long long>(std::max<long long>(k, 1), tradeCount));
  };
  return {shown(firstIndex), shown(lastIndex)};
}

PickerDate DateForTrade(const Sequence& sequence, int number) {
  const int n = sequence.m_tradeCount;
  if (n <= 0) return platform::OleDate::now();
  const int k = std::min(std::max(number, 1), n);
  // A trade whose slot was never filled (its document's trades were not read) has no date either.
  const Trade trade = sequence.GetTrade(k - 1);
  if (!trade.m_exitDate.isValid()) return std::nullopt;
  return trade.m_exitDate;
}

int NearestTrade(const Sequence& sequence, double pickedDate, Picker picker) {
  const double day = std::trunc(pickedDate);
  // The smaller of the count and the list's size bounds the loop, so the index stays inside
  // m_trades when the two disagree.
  const int n = std::min<int>(sequence.m_tradeCount, static_cast<int>(sequence.m_trades.size()));
  int best = 0;
  double bestDistance = std::numeric_limits<double>::infinity();
  for (int i = 0; i < n; ++i) {
    const platform::OleDate& exit = sequence.m_trades[static_cast<std::size_t>(i)].m_exitDate;
    if (!exit.isValid()) continue;
    const double distance = std::fabs(day - std::trunc(exit.value()));
    // Strict comparison keeps the earliest of equals, and the second test lets a later one replace
    // it. With exit days 10, 12 and 12 and day 11 picked, Start returns 1 and End returns 3.
    if (distance < bestDistance || (picker == Picker::End && distance == bestDistance)) {
      best = i;
      bestDistance = distance;
    }
  }
  return best + 1;
}

// The two optional layers differ: an empty outer one means the text was refused, while an outer
// one holding an empty PickerDate means the trade has no exit date.
std::optional<PickerDate> OnTradeNumberTyped(const Sequence& sequence, std::string_view text) {
  const std::optional<int> value = ParseTradeNumber(text);
  if (!value) {
    refuse(kInvalidTradeNumber);
    return std::nullopt;
  }
  return DateForTrade(sequence, *value);
}

std::optional<TradeRange> RangeToRecalculate(std::string_view firstText, std::string_view lastText, int tradeCount) {
  const std::optional<int> a = ParseTradeNumber(firstText);
  const std::optional<int> b = ParseTradeNumber(lastText);
  if (!a || !b) {
    refuse(kInvalidTradeNumber);
    return std::nullopt;
  }
  const int first = std::min(std::max(*a, 1), tradeCount);
  // A last number below the first is raised to it: "5" and "2" over 10 trades give 5 to 5. With no
  // trades the upper clamp makes both 0.
  const int last = std::min(std::max(first, *b), tradeCount);
  return TradeRange{first, last};
}

Choice ChooseScale(int oldScale, int chosen, const PerfStats& allTrades) {
  int value = chosen;
  if (value == 1 && (allTrades.m_lowestEquity <= 0 || allTrades.m_highestEquity <= 0)) {
    refuse(kLogUnavailable);
    value = 0;
  }
  // The comparison uses the value after the fallback. Choosing 1 with equity at or below 0 gives
  // {0, false} if the old scale was 0, but {0, true} if it was 1.
  return {value, value != oldScale};
}

Choice ChoosePlotBy(int oldPlotBy, int chosen, const Sequence& sequence) {
  int value = chosen;
  if (value > 0 && !sequence.m_hasDates) {
    refuse(DateRangeMessage(sequence), platform::MessageIcon::Information);
    value = 0;
  }
  return {value, value != oldPlotBy};
}

Choice ChooseCurveMode(int oldMode, int chosen, bool monteCarloValid) {
  int value = chosen;
  if (value != 0 && !monteCarloValid) {
    refuse(kMonteCarloUnavailable);
    value = 0;
  }
  return {value, value != oldMode};
}

bool PlotByChanged(SizePane& pane, int oldPlotBy, int newPlotBy, int curveMode) {
  if (curveMode != 0) return false;
  // Leaving a period plot restores the saved height, also on the way to another period plot; only
  // the step from 0 to a period plot saves it. Saving again between period plots would replace the
  // saved value with whatever height holds by then.
  if (oldPlotBy != 0)
    pane.height = pane.splitWhileHidden;
  else if (newPlotBy > 0)
    pane.splitWhileHidden = pane.height;
  return true;
}

bool CurveModeChanged(SizePane& pane, int newMode, int plotBy) {
  if (plotBy != 0) return false;
  if (newMode != 0)
    pane.splitWhileHidden = pane.height;
  else
    pane.height = pane.splitWhileHidden;
  return true;
}

}  // namespace charttoolbar
