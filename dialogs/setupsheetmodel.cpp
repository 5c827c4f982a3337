/*
 * Holds the rules behind the setup sheet, from reading a market system into SetupValues to writing
 * the edited values back. Load() spreads the values over editable fields, Store() gathers them
 * into work, and ApplySetup() compares the result with the market system and changes what differs.
 * The size limit has its own path, since it depends on the vehicle chosen and on whether the user
 * typed one. The outcome flags tell the caller which follow-up is due.
 */
#include "dialogs/setupsheetmodel.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "engine/model/localenumber.h"

ReloadParts SplitReloadInterval(double days) {
  // Rounded to the nearest second away from zero, then split on whole seconds in 64 bits, so
  // that long intervals do not wrap.
  constexpr double kHalfSecond = 0.5 / 86400.0;
  // Half a second is added away from zero because trunc cuts toward zero. Half a day becomes
  // 43200.5 seconds, is cut to 43200 and splits into 12, 0, 0.
  const double r = days < 0 ? days - kHalfSecond : days + kHalfSecond;
  const double totalSeconds = std::trunc(r * 86400.0);
  // The bound keeps the cast to 64 bits defined; NaN and infinity leave here as well.
  if (!std::isfinite(totalSeconds) || std::fabs(totalSeconds) > 9.0e15) return {};
  const auto s = static_cast<std::int64_t>(totalSeconds);
  const std::int64_t hours = s / 3600;
  if (hours > std::numeric_limits<std::int32_t>::max() || hours < std::numeric_limits<std::int32_t>::min())
    return {};
  // Division and remainder cut toward zero, so a negative interval gives parts that are negative
  // or zero: -90 seconds splits into 0, -1 and -30.
  return {static_cast<std::int32_t>(hours), static_cast<std::int32_t>((s / 60) % 60),
          static_cast<std::int32_t>(s % 60)};
}

double LeadingNumber(std::string_view text) {
  // strtod would also take "inf", "nan" and hexadecimal forms; only decimal numbers count here.
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  std::size_t j = i;
  if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
  const std::size_t digitsFrom = j;
  while (j < text.size() && (std::isdigit(static_cast<unsigned char>(text[j])) || text[j] == '.')) ++j;
  if (j == digitsFrom) return 0;
  std::size_t end = j;
  // The exponent counts only when a digit follows it: "3e2" gives 300, while "3e" gives 3.
  if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
    std::size_t k = end + 1;
    if (k < text.size() && (text[k] == '+' || text[k] == '-')) ++k;
    if (k < text.size() && std::isdigit(static_cast<unsigned char>(text[k]))) {
      while (k < text.size() && std::isdigit(static_cast<unsigned char>(text[k]))) ++k;
      end = k;
    }
  }
  const std::string part(text.substr(i, end - i));
  char* stop = nullptr;
  const double v = std::strtod(part.c_str(), &stop);
  // A number too large for a double, such as 1e999, comes back from strtod as infinity and counts
  // as 0.
  return std::isfinite(v) ? v : 0;
}

std::string FixedText(double value, int decimals) {
  char buf[512];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  return buf;
}

std::string LeverageText(double marginPercent) {
  // The negated test also sends NaN to "NA". A margin of 30 gives "3.33:1".
  if (!(marginPercent > 0)) return "NA";
  return FixedText(100.0 / marginPercent, 2) + ":1";
}

std::string CaptionCurrencySymbol(std::uint32_t lcid) {
  std::string s = GetCurrencySymbol(lcid);
  // Room for four characters, the terminator included.
  std::size_t chars = 0;
  // Counts UTF-8 characters by skipping continuation bytes, so a three-byte euro sign is one.
  // Blanks count too, as the trimming comes later.
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++chars;
  if (chars > 3) return {};
  const auto first = s.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

const char* VehicleUnitsWord(int vehicle) { return vehicle == 1 ? "shares" : "contracts"; }

SetupValues SetupValues::From(const MarketSystem& ms, int page) {
  SetupValues v;
  v.page = page;
  v.analysis = ms.m_analysis.settings();
  v.autoReload = ms.DataSource().autoReload;
  v.reload = SplitReloadInterval(ms.DataSource().reloadInterval.days());
  v.lcid = ms.m_info.displayLcid;
  v.runsWindowLength = ms.m_analysis.m_dependencyWindowLength;
  return v;
}

void SetupSheetModel::Load(const AnalysisSettings& analysis, std::int32_t reloadOn, double days, std::uint32_t locale) {
  SetupValues v;
  v.analysis = analysis;
  v.autoReload = reloadOn;
  v.reload = SplitReloadInterval(days);
  v.lcid = locale;
  v.runsWindowLength = analysis.m_dependencyWindowLength;
  Load(v);
}

void SetupSheetModel::Load(const SetupValues& values) {
  work = values.analysis;
  autoReload = values.autoReload;
  reload = values.reload;
  lcid = values.lcid;
  shownLimit = work.m_maxSize;
  // Kept apart from work, whose vehicle the pages change: LimitFor needs the limit and vehicle as
  // they were stored.
  m_analysisLimit = work.m_maxSize;
  m_analysisStocks = work.m_vehicle == 1;
  m_typedLimit[0] = m_typedLimit[1] = std::nullopt;
  initialMargin = work.m_futuresMargin;
  m_stockMarginPct = work.m_stockMarginPct;
  m_mcConfidence = work.m_mcConfidence;
  fixedUntilSize = work.m_fixedUntilSize;
  fixedUntilEquity = work.m_fixedUntilEquity;
  unitSize = work.m_unitSize;
  predictTrades = work.m_mcPredictTrades;
  fallPercent = work.m_mcFallPercent;
  fallTrades = work.m_mcFallTrades;
  risePercent = work.m_mcRisePercent;
  riseTrades = work.m_mcRiseTrades;
  runsWindowLength = values.runsWindowLength;
  // A flag of 1 selects radio 0 and anything else radio 1; Store() turns the choice back into 1 or
  // 0.
  withdrawalRadio = work.m_withdrawalFixed == 1 ? 0 : 1;
}

std::int32_t SetupSheetModel::LimitFor(bool stocks) const {
  if (const std::optional<std::int32_t>& typed = m_typedLimit[stocks ? 1 : 0]) return *typed;
  // A value the user typed (for the other vehicle, then) is the user's choice, also where it
  // equals a default.
  if (const std::optional<std::int32_t>& other = m_typedLimit[stocks ? 0 : 1]) return *other;
  const auto defaultOf = [](bool ofStocks) { return ofStocks ? kStocksLimit : kFuturesLimit; };
  // An analysis stored for futures at 5000 gives 1000000 for stocks, because 5000 is the futures
  // default; one stored at 300 keeps 300 for both.
  if (stocks != m_analysisStocks && m_analysisLimit == defaultOf(m_analysisStocks)) return defaultOf(stocks);
  return m_analysisLimit;
}

std::int32_t SetupSheetModel::AnalysisLimitForVehicle() const { return LimitFor(work.m_vehicle == 1); }

void SetupSheetModel::OpenAccountPage() { ActivateAccountPage(); }

void SetupSheetModel::ActivateAccountPage() {
  m_shownStocks = work.m_vehicle == 1;
  shownLimit = LimitFor(m_shownStocks);
}

void SetupSheetModel::LimitEdited(std::int32_t limit) {
  shownLimit = limit;
  m_typedLimit[m_shownStocks ? 1 : 0] = limit;
}

void SetupSheetModel::LimitRead(std::int32_t limit) {
  // An unchanged number must not count as typed: that would pin a default limit, which could then
  // no longer follow the vehicle.
  if (limit != shownLimit) LimitEdited(limit);
}

std::string SetupSheetModel::CurrencyCaption(std::string_view head) const {
  return std::string(head) + GetCurrencySymbol(lcid) + "):";
}

void SetupSheetModel::Store() {
  AnalysisSettings& a = work;
  a.m_maxSize = AnalysisLimitForVehicle();
  a.m_futuresMargin = std::fabs(initialMargin);
  a.m_stockMarginPct = std::fabs(m_stockMarginPct);
  a.m_mcConfidence = m_mcConfidence;
  a.m_withdrawalFixed = withdrawalRadio == 0 ? 1 : 0;
  // While a check is off its values stay out of work, which keeps the stored ones, so edits under
  // a cleared check do not show up as a change in ApplySetup.
  if (a.m_fixedUntilOn) {
    a.m_fixedUntilSize = fixedUntilSize;
    a.m_fixedUntilEquity = fixedUntilEquity;
  }
  if (a.m_tradeInUnits) a.m_unitSize = std::max(1, unitSize);
  if (a.m_mcFallTestOn) {
    a.m_mcFallPercent = fallPercent;
    a.m_mcFallTrades = fallTrades;
  }
  if (a.m_mcRiseTestOn) {
    a.m_mcRisePercent = risePercent;
    a.m_mcRiseTrades = riseTrades;
  }
  a.m_mcPredictTrades = std::max(0, predictTrades);
}

ReloadOutcome ApplyReloadSettings(MarketSystem& ms, std::int32_t autoReload, const ReloadParts& reload) {
  ReloadOutcome out;
  // Parts that still split from the stored interval hand it back bit for bit; only a typed
  // change makes a new one.
  platform::OleSpan interval = ms.DataSource().reloadInterval;
  // A stored 90.4 seconds shows as 0, 1, 30 and, if left so, stays 90.4 seconds. A typed 1 hour 30
  // minutes gives 0.0625 days.
  if (!(reload == SplitReloadInterval(ms.DataSource().reloadInterval.days()))) {
    const double days =
        reload.hours / 24.0 + reload.minutes / 1440.0 + reload.seconds / 86400.0;
    interval = platform::OleSpan(days, std::fabs(days) <= platform::OleSpan::kMaxDays ? platform::DateStatus::Valid
                                                                                     : platform::DateStatus::Invalid);
  }
  // The interval is unchanged if operator== says so or if status and days both match.
  const bool intervalChanged = !(interval == ms.DataSource().reloadInterval) &&
                               !(interval.status() == ms.DataSource().reloadInterval.status() &&
                                 interval.days() == ms.DataSource().reloadInterval.days());
  // Switched on or off, or on with another interval: the timer starts, stops or restarts now.
  if (ms.DataSource().autoReload != autoReload || (autoReload && intervalChanged)) out.reloadTimerChanged = true;
  if (ms.DataSource().autoReload != autoReload) {
    ms.DataSource().autoReload = autoReload;
    out.modified = true;
  }
  if (intervalChanged) {
    ms.DataSource().reloadInterval = interval;
    out.modified = true;
  }
  return out;
}

SetupOutcome ApplySetup(MarketSystem& ms, const SetupValues& values) {
  SetupOutcome out;
  AnalysisSettings& doc = ms.m_analysis.settings();
  AnalysisSettings work = values.analysis;
  // With an order length of 40 a typed 100 becomes 40. The inner max keeps the upper bound from
  // falling below 0, since std::clamp requires ordered bounds.
  if (work.m_dependencyWindowsOn)
    work.m_dependencyWindowLength = std::clamp(values.runsWindowLength, 0, std::max(0, ms.m_sequence.m_orderLength));

  const ReloadOutcome reload = ApplyReloadSettings(ms, values.autoReload, values.reload);
  out.modified = reload.modified;
  out.reloadTimerChanged = reload.reloadTimerChanged;
  // A new locale asks for a view update but does not mark the results stale.
  if (values.lcid != ms.m_info.displayLcid) {
    ms.m_info.displayLcid = values.lcid;
    out.modified = out.updateViews = true;
  }

  // Copied first, because doc refers to the live settings and the assignment below overwrites the
  // old values.
  const std::int32_t oldOn = doc.m_withdrawalsOn, oldFixed = doc.m_withdrawalFixed, oldPeriod = doc.m_withdrawalPeriod;
  const double oldAmount = doc.m_withdrawalAmount;
  if (work != doc) {
    doc = work;
    out.modified = out.updateViews = out.resultsStale = true;
  }
  // The amount is compared with a tolerance, the flags and the period exactly. The rebuild follows
  // the assignment, so the market system already holds the new settings.
  if (oldOn != doc.m_withdrawalsOn || oldFixed != doc.m_withdrawalFixed || oldPeriod != doc.m_withdrawalPeriod ||
      std::fabs(oldAmount - doc.m_withdrawalAmount) > 2.220446049250313e-16) {
    ms.RebuildPeriodicWithdrawals();
    out.withdrawalsRebuilt = true;
  }
  return out;
}
