/*
 * Takes a portfolio's setup out into plain values and puts the edited values back.
 * PortSetupValues::From copies the paths, reload settings, analysis settings and shown trade
 * range; the sheet edits the copies, and ApplyPortfolioSetup writes them into the portfolio.
 * Members go in before the settings, because the order length that limits the dependency window
 * and the trades matched against the old dates are read after loading. The outcome's flags tell
 * the caller what to refresh.
 */
#include "dialogs/portsetupmodel.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>
#include <system_error>


namespace {

// Returns a view into the caller's characters, valid only as long as they are.
std::string_view TrimBlanks(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

std::optional<std::filesystem::file_time_type> Stamp(const std::string& path) {
  // With an error code, a missing file gives an empty stamp instead of an exception.
  std::error_code ec;
  const auto t = std::filesystem::last_write_time(std::filesystem::path(path), ec);
  if (ec) return std::nullopt;
  return t;
}

}  // namespace

// Only the last three characters count, no dot is required: "a.QVX " passes, and so does "qvx"
// alone.
bool IsMemberFilePath(std::string_view path) {
  path = TrimBlanks(path);
  if (path.size() < 3) return false;
  const std::string_view tail = path.substr(path.size() - 3);
  // tolower() is undefined for negative values, which a plain char may hold, hence the cast.
  for (std::size_t i = 0; i < 3; ++i)
    if (std::tolower(static_cast<unsigned char>(tail[i])) != "qvx"[i]) return false;
  return true;
}

MemberPathParts SplitMemberPath(const std::string& path) {
  // Paths stored by the older program use backslashes; this system's own use slashes.
  const auto cut = path.find_last_of("\\/");
  // Without a separator the whole path is the name; "/data/b.qvx" gives "b.qvx" and "/data/".
  if (cut == std::string::npos) return {path, {}};
  return {path.substr(cut + 1), path.substr(0, cut + 1)};
}

const std::string& MemberDescriptionCache::Description(const std::string& path) {
  // Taken before the read, so a file written meanwhile shows another time at the next call and is
  // read again.
  const auto stamp = Stamp(path);
  auto it = m_entries.find(path);
  // Two empty stamps compare equal, so a file without a readable time keeps its empty entry and is
  // not tried again until it has one.
  if (it != m_entries.end() && it->second.stamp == stamp) return it->second.description;
  Entry entry;
  entry.stamp = stamp;
  if (stamp) {
    ++m_reads;
    if (const auto title = m_reader(path); title && !title->autoTitle) entry.description = title->title;
  }
  // The reference stays valid when other paths are added, but its text changes when this path's
  // entry is replaced.
  return (m_entries[path] = std::move(entry)).description;
}

void PortSetupMembers::Load(const Portfolio& portfolio) {
  const auto n = static_cast<std::size_t>(std::max(0, portfolio.m_memberCount));
  paths.assign(portfolio.m_memberPaths.begin(),
               portfolio.m_memberPaths.begin() + static_cast<std::ptrdiff_t>(std::min(n, portfolio.m_memberPaths.size())));
  // Keeps count() equal to the portfolio's member count, which ApplyPortfolioSetup() compares: a
  // count of 3 with two stored paths gives those two and an empty one.
  paths.resize(n);
  autoReload = portfolio.m_combined.DataSource().autoReload;
  reload = SplitReloadInterval(portfolio.m_combined.DataSource().reloadInterval.days());
}

int PortSetupMembers::Add(const std::vector<std::string>& chosen) {
  int added = 0;
  for (const std::string& path : chosen) {
    if (!IsMemberFilePath(path)) continue;
    paths.emplace_back(TrimBlanks(path));
    ++added;
  }
  return added;
}

// Rows refer to the list before removal, and the rest keep their order: from five paths, rows 3,
// 1, 3 leave those at 0, 2 and 4 and return 2.
int PortSetupMembers::Remove(const std::vector<int>& rows) {
  const std::set<int> drop(rows.begin(), rows.end());
  std::vector<std::string> kept;
  kept.reserve(paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i)
    if (!drop.count(static_cast<int>(i))) kept.push_back(std::move(paths[i]));
  // Must be counted before the next line replaces the old list.
  const int removed = static_cast<int>(paths.size() - kept.size());
  paths = std::move(kept);
  return removed;
}

PortSetupSettings PortSetupSettings::From(const AnalysisSettings& a, std::uint32_t lcid) {
  PortSetupSettings s;
  s.startingEquity = a.m_startingEquity;
  s.lcid = lcid;
  s.mcSamples = a.m_mcSamples;
  s.confidence = a.m_mcConfidence;
  s.mcMode = a.m_mcMode;
  s.predictTrades = a.m_mcPredictTrades;
  s.fallOn = a.m_mcFallTestOn;
  s.fallPercent = a.m_mcFallPercent;
  s.fallTrades = a.m_mcFallTrades;
  s.riseOn = a.m_mcRiseTestOn;
  s.risePercent = a.m_mcRisePercent;
  s.riseTrades = a.m_mcRiseTrades;
  s.runsOn = a.m_dependencyWindowsOn;
  s.runsWindow = a.m_dependencyWindowLength;
  s.tTestRules = a.m_tTestRules;
  s.tTestLevel = a.m_tTestLevel;
  s.riskFree = a.m_riskFreeRate;
  return s;
}

// The locale is not written here, since it belongs to the system's info; ApplyPortfolioSetup()
// sets it.
void PortSetupSettings::To(AnalysisSettings& a, int orderLength) const {
  a.m_startingEquity = startingEquity;
  a.m_dependencyWindowsOn = runsOn;
  // A window of 30 with an order of 20 is stored as 20. The inner max keeps the upper bound from
  // falling below 0, as clamp requires.
  if (runsOn) a.m_dependencyWindowLength = std::clamp(runsWindow, 0, std::max(0, orderLength));
  a.m_mcSamples = mcSamples;
  a.m_mcConfidence = confidence;
  a.m_mcFallTestOn = fallOn;
  // While a test is off its stored numbers stay, so edits to them don't count as a change of
  // settings.
  if (fallOn) {
    a.m_mcFallPercent = fallPercent;
    a.m_mcFallTrades = fallTrades;
  }
  a.m_mcRiseTestOn = riseOn;
  if (riseOn) {
    a.m_mcRisePercent = risePercent;
    a.m_mcRiseTrades = riseTrades;
  }
  a.m_mcMode = mcMode;
  a.m_mcPredictTrades = std::max(0, predictTrades);
  a.m_riskFreeRate = riskFree;
  a.m_tTestRules = tTestRules;
  a.m_tTestLevel = tTestLevel;
}

RememberedRange RememberTradeRange(const Sequence& combined, platform::OleDate now) {
  RememberedRange r;
  r.tradeCount = combined.m_tradeCount;
  const auto dateOf = [&](int number) {
    const int index = number - 1;
    // Number 0, given when there are no trades, becomes index -1 and so takes the time now.
    if (index < 0 || index >= combined.m_tradeCount || index >= static_cast<int>(combined.m_trades.size())) return now;
    return combined.m_trades[static_cast<std::size_t>(index)].m_exitDate;
  };
  // The numbers the chart shows: index + 1 clamped to 1 .. the trade count, 0 without trades.
  const auto shown = [&](int index) {
    if (combined.m_tradeCount <= 0) return 0;
    // Widened before adding 1, so the largest int can't overflow. With 10 trades, index -1 shows
    // as 1 and index 25 as 10.
    const long long k = static_cast<long long>(index) + 1;
    return static_cast<int>(std::min<long long>(std::max<long long>(k, 1), combined.m_tradeCount));
  };
  r.first = shown(combined.m_firstTrade);
  r.last = shown(combined.m_lastTrade);
  r.firstDate = dateOf(*r.first);
  r.lastDate = dateOf(*r.last);
  return r;
}

PortSetupValues PortSetupValues::From(const Portfolio& portfolio, int page, platform::OleDate now) {
  PortSetupValues v;
  v.page = page;
  v.members.Load(portfolio);
  v.settings = PortSetupSettings::From(portfolio.m_combined.m_analysis, portfolio.m_combined.m_info.displayLcid);
  v.range = RememberTradeRange(portfolio.m_combined.m_sequence, now);
  return v;
}

// Two independent searches in one pass. With exits on days 10, 12, 12 and 15 and both dates on day
// 12, the start is trade 2 and the end trade 3.
std::optional<TradeNumbers> NearestTradeRange(const std::vector<platform::OleDate>& exitDates,
                                              platform::OleDate firstDate, platform::OleDate lastDate) {
  // The whole part of an OLE date is the day and the fraction the time, so truncating compares
  // days only.
  const double wantFirst = std::trunc(firstDate.value());
  const double wantLast = std::trunc(lastDate.value());
  std::optional<TradeNumbers> out;
  double bestFirst = 0, bestLast = 0;
  for (std::size_t i = 0; i < exitDates.size(); ++i) {
    if (!exitDates[i].isValid()) continue;
    const double day = std::trunc(exitDates[i].value());
    const double dFirst = std::fabs(day - wantFirst);
    const double dLast = std::fabs(day - wantLast);
    // Counts skipped trades too, so the number stays the trade's position in the full list.
    const int number = static_cast<int>(i) + 1;
    // The first valid trade seeds both searches; the zeros in bestFirst and bestLast are never
    // compared.
    if (!out) {
      out = TradeNumbers{number, number};
      bestFirst = dFirst;
      bestLast = dLast;
      continue;
    }
    // Strictly nearer for the start keeps the earliest of a tie; nearer or as near for the end
    // takes the latest.
    if (dFirst < bestFirst) {
      bestFirst = dFirst;
      out->first = number;
    }
    if (dLast <= bestLast) {
      bestLast = dLast;
      out->last = number;
    }
  }
  return out;
}

PortSetupOutcome ApplyPortfolioSetup(Portfolio& portfolio, const PortSetupValues& values) {
  const RememberedRange& range = values.range;
  PortSetupOutcome out;
  MarketSystem& combined = portfolio.m_combined;
  // A copy made before loading members or writing settings, so the comparison below sees changes
  // from either.
  const AnalysisSettings before = combined.m_analysis.settings();

  bool localeChanged = false;
  if (values.settings.lcid != combined.m_info.displayLcid) {
    combined.m_info.displayLcid = values.settings.lcid;
    out.modified = true;
    localeChanged = true;
  }

  if (values.members.opened) {
    const PortSetupMembers& m = values.members;
    const int count = m.count();
    // Loading is skipped when the count and paths agree, so an OK without member changes leaves
    // the trades alone.
    const bool same = count == portfolio.m_memberCount && portfolio.ContainsAllPaths(m.paths, count) == 1;
    if (!same) {
      portfolio.SetMarketSystems(count, 1, m.paths);
      portfolio.LoadMarketSystems();
      out.membersChanged = true;
      const Sequence& s = combined.m_sequence;
      // A full view needs no restoring: 1 to 50 of 50 is not partial, 10 to 50 is. Without trades
      // both numbers are 0, which is not partial either.
      const bool partShown = range.first && range.last && (*range.first > 1 || *range.last < range.tradeCount);
      if (s.m_hasDates && s.m_tradeCount > 0 && partShown) {
        std::vector<platform::OleDate> dates;
        const int n = std::min<int>(s.m_tradeCount, static_cast<int>(s.m_trades.size()));
        dates.reserve(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) dates.push_back(s.m_trades[static_cast<std::size_t>(i)].m_exitDate);
        out.range = NearestTradeRange(dates, range.firstDate, range.lastDate);
      }
    }
    const ReloadOutcome reload = ApplyReloadSettings(combined, m.autoReload, m.reload);
    out.modified = out.modified || reload.modified;
    out.reloadTimerChanged = reload.reloadTimerChanged;
  }

  Analysis& a = combined.m_analysis;
  // Must follow the loading above, as the window is limited by the order length of the new trades.
  values.settings.To(a, combined.m_sequence.m_orderLength);

  if (!(a.settings() == before) || out.membersChanged) {
    out.summaryStale = true;
    // Without a positive starting size, the combined system takes the largest of its members':
    // 10000 and 25000 give 25000. It stays at 0 if no member has more.
    if (!(a.m_startingEquity > 0) && portfolio.m_memberCount > 0) {
      double largest = 0;
      for (const MarketSystem& member : portfolio.m_members)
        largest = std::max(largest, member.m_analysis.m_startingEquity);
      a.m_startingEquity = largest;
    }
    out.modified = out.updateViews = true;
  } else if (localeChanged) {
    // A new locale alone redraws the views but leaves the summary valid.
    out.updateViews = true;
  }
  return out;
}
