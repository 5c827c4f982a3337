#pragma once
// The rules of the "Position Sizing" sheet without its widgets: the method page (list position
// and method code, values by parameter source, which edits show and which are read-only, what
// OK writes) and the check rules of the equity-curve crossover page, which the portfolio's
// crossover page shares.
#include <array>
#include <cstdint>

#include "engine/calc/marketsystem.h"
#include "engine/model/analysis.h"
#include "platform/fieldrange.h"

// Position in the method list of a method code; -1 for codes with no entry (16 and outside).
int MethodListPosition(int code);

class PosSizeMethodModel {
 public:
  enum Source { kUser = 0, kOptimAll = 1, kWindowIn = 2, kWindowOut = 3 };

  // Takes the method and the source from the market system, with a copy of what the page
  // shows of it: the list entries in its words, and the values every source gives each method
  // (the user's parameters, the optimised ones, those of the sliding windows at its last trade).
  void Load(const MarketSystem& ms);
  // The list selection or the source changed: the method of the position is selected and the
  // values of the source shown (values typed before are dropped).
  void Select(int position, int source);
  void Select() { Select(position, source); }

  bool Visible(int value) const;   // value 0, 1 or 2
  bool ReadOnly(int value) const;
  const AnalysisSettings::MethodListItem& item() const { return m_item; }

  // OK on an opened page: the source flags, the method and (for user entries) the values.
  void Apply(AnalysisSettings& a) const;

  std::int32_t position = -1;
  std::int32_t source = 0;
  std::int32_t method = kSizingUndefined;
  std::array<double, 3> values{};
  bool opened = false;

 private:
  using MethodValues = std::array<std::array<double, 3>, kSizingMethodCount>;
  // By source: the user's own values, the optimisation of all trades, the sliding windows'
  // in-sample and walk-forward values.
  std::array<MethodValues, 4> m_sourceValues{};
  // The list entries by position, and the entry shown for no position.
  std::array<AnalysisSettings::MethodListItem, kSizingUndefined> m_listItems;
  AnalysisSettings::MethodListItem m_noListItem;
  AnalysisSettings::MethodListItem m_item;
};

// The crossover page's fields, as the analysis and the chart format hold them.
struct CrossoverSettings {
  std::int32_t stop = 0, stopDirection = 0;
  std::int32_t increase = 0, increaseDirection = 0;
  double increasePercent = 0;
  std::int32_t decrease = 0, decreaseDirection = 0;
  double decreasePercent = 0;
  std::int32_t maLength = 0, showMovingAverage = 0, maType = 0;

  static constexpr platform::NumberRange kIncreasePercentRange{0, 10000};
  // A decrease takes at most the whole size.
  static constexpr platform::NumberRange kDecreasePercentRange{0, 100};
  static constexpr platform::IntRange kLengthRange{0, 100000};

  static CrossoverSettings From(const AnalysisSettings& a, int showMovingAverage);
  void To(AnalysisSettings& a) const;
};

// What "Position Sizing" opens with, and what it hands back at OK: the page (at OK, the page
// active then; -1 when none was), the method page's working model and the crossover settings.
struct PosSizeValues {
  int page = 0;
  PosSizeMethodModel method;
  CrossoverSettings crossover;
  static PosSizeValues From(const MarketSystem& ms, int showMovingAverage, int page);
};

struct CrossoverChecks {
  std::int32_t stop = 0, increase = 0, decrease = 0;
  bool operator==(const CrossoverChecks&) const = default;
};

enum class CrossoverEvent {
  Open,              // the page opened with these flags
  StopChecked,
  StopCleared,
  IncreaseChecked,
  IncreaseCleared,
  DecreaseChecked,
  DecreaseCleared,
  StopDirection,     // a stop direction radio clicked
  IncreaseTouched,   // the increase percent edited or a direction radio clicked
  DecreaseTouched,
};

// The three check states after a user event.
CrossoverChecks ApplyCrossoverEvent(CrossoverChecks checks, CrossoverEvent event);
