#pragma once
// The rules of the "Analysis Setup" sheet without its widgets: what its pages show for an
// analysis, how typed values are read, and what OK writes back. The pages exchange their
// controls with the fields here; pages never shown keep what they were given.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "engine/calc/marketsystem.h"
#include "engine/model/analysis.h"
#include "dialogs/testoptions.h"
#include "platform/fieldrange.h"

struct ReloadParts {
  std::int32_t hours = 0;
  std::int32_t minutes = 0;
  std::int32_t seconds = 0;
  bool operator==(const ReloadParts&) const = default;
  // Each of the three parts as typed.
  static constexpr platform::IntRange kPartRange{0, std::numeric_limits<std::int32_t>::max()};
};

// Hours, minutes and seconds of a reload interval in days, rounded to the nearest second.
// Intervals that are not finite or whose hours do not fit an int give 0, 0, 0.
ReloadParts SplitReloadInterval(double days);
// The number at the start of a text ("75 %" gives 75); 0 when it does not start with one.
double LeadingNumber(std::string_view text);
// printf's "%.*f" in the C locale.
std::string FixedText(double value, int decimals);
// "%.2f:1" of 100 / margin percent, or "NA" when the percent is not above 0.
std::string LeverageText(double marginPercent);
// The locale's currency symbol trimmed of blanks; empty when it does not fit four characters.
std::string CaptionCurrencySymbol(std::uint32_t lcid);
// "shares" for stocks, "contracts" for futures.
const char* VehicleUnitsWord(int vehicle);

struct SetupValues;

class SetupSheetModel {
 public:
  static constexpr std::int32_t kFuturesLimit = 5000;
  static constexpr std::int32_t kStocksLimit = 1000000;
  // What the sheet's own fields accept as typed (the Options fields it shares with "Portfolio
  // Setup" are in TestOptionRanges): the default size, the size limit, the minimum size and
  // the fixed size at the start are at least one.
  static constexpr platform::IntRange kAtLeastOne{1, std::numeric_limits<std::int32_t>::max()};

  // Copy-in: the analysis settings and the market system's settings kept outside them.
  void Load(const SetupValues& values);
  void Load(const AnalysisSettings& analysis, std::int32_t autoReload, double reloadDays, std::uint32_t lcid);

  // "Account Settings" opened: it shows the limit of the vehicle chosen now.
  void OpenAccountPage();
  // The trade size limit of the vehicle chosen now, the same whichever page opened first: the
  // one typed for that vehicle; else the one typed last, for the other vehicle; else the
  // analysis's own, which follows the vehicle only while it is the default of the vehicle it was
  // stored with, so that a switch never leaves one vehicle trading under the other's default
  // cap, nor drops a limit the user chose, whatever its value.
  std::int32_t AnalysisLimitForVehicle() const;
  // "Account Settings" activated: the limit shown follows the vehicle chosen.
  void ActivateAccountPage();
  // The user typed a limit: it is the limit of the vehicle it was shown for, even when "Input
  // Data" has chosen the other one since.
  void LimitEdited(std::int32_t limit);
  // The shown limit read at OK: typed only when it differs from what the page was given.
  void LimitRead(std::int32_t limit);
  // The margin list: an entry chosen or text typed.
  void MarginText(std::string_view text) { m_stockMarginPct = LeadingNumber(text); }
  void ConfidenceText(std::string_view text) { m_mcConfidence = ConfidenceFromText(text); }
  std::string MarginShown() const { return FixedText(m_stockMarginPct, 1); }
  std::string ConfidenceShown() const { return ConfidenceShownText(m_mcConfidence); }
  std::string Leverage() const { return LeverageText(m_stockMarginPct); }
  const char* UnitsWord() const { return VehicleUnitsWord(work.m_vehicle); }
  std::string CurrencySymbol() const { return CaptionCurrencySymbol(lcid); }
  // "Starting account size ($):" and the like.
  std::string CurrencyCaption(std::string_view head) const;

  // OK: the fields into the working settings (see the copy-back rules in the .cpp).
  void Store();

  // Fields the pages exchange directly (the working settings hold the plain ones).
  AnalysisSettings work;
  std::int32_t autoReload = 0;
  ReloadParts reload;
  std::uint32_t lcid = 0;
  std::int32_t shownLimit = 0;
  // Values stored only under their check or with a rule.
  double initialMargin = 0;
  std::int32_t fixedUntilSize = 1;
  double fixedUntilEquity = 0;
  std::int32_t unitSize = 1;
  std::int32_t predictTrades = 0;
  double fallPercent = 0, risePercent = 0;
  std::int32_t fallTrades = 0, riseTrades = 0;
  std::int32_t runsWindowLength = 0;
  // "fixed amount" (0) or "% of equity" (1).
  std::int32_t withdrawalRadio = 0;

 private:
  double m_stockMarginPct = 100;
  double m_mcConfidence = 95;
  std::int32_t LimitFor(bool stocks) const;
  // The analysis's limit and whether it was stored for stocks; the limit typed for each vehicle
  // (futures, stocks).
  std::int32_t m_analysisLimit = kFuturesLimit;
  bool m_analysisStocks = false;
  std::optional<std::int32_t> m_typedLimit[2];
  bool m_shownStocks = false;

 public:
  double marginPercent() const { return m_stockMarginPct; }
  double confidence() const { return m_mcConfidence; }
};

// What the "Analysis Setup" sheet opens with and hands back at OK (the page: at OK, the page
// active then; -1 when none was). It carries the analysis's settings, never its results.
struct SetupValues {
  int page = 0;
  AnalysisSettings analysis;
  std::int32_t autoReload = 0;
  ReloadParts reload;
  std::uint32_t lcid = 0;
  std::int32_t runsWindowLength = 0;
  // The market system's analysis settings with its reload and locale settings.
  static SetupValues From(const MarketSystem& ms, int page);
};

struct SetupOutcome {
  bool modified = false;
  bool updateViews = false;
  bool resultsStale = false;  // the summary and the dependent results must be recalculated
  bool reloadTimerChanged = false;
  bool withdrawalsRebuilt = false;
};

// The reload check and the interval's parts taken into a market system (the analysis sheet's
// and the portfolio sheet's rule): parts that still split from the stored interval keep it bit
// for bit; the timer starts, stops or restarts when reloading is switched on or off, or stays on
// with another interval.
struct ReloadOutcome {
  bool modified = false;
  bool reloadTimerChanged = false;
};
ReloadOutcome ApplyReloadSettings(MarketSystem& ms, std::int32_t autoReload, const ReloadParts& reload);

// Takes the sheet's values into the market system: store, compare, rebuild the withdrawal
// trades when their settings changed. The analysis keeps its results; whether they still hold
// is the document's decision (resultsStale). The caller marks the document and updates its views.
SetupOutcome ApplySetup(MarketSystem& ms, const SetupValues& values);
