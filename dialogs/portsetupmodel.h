#pragma once
// The rules of the "Portfolio Setup" sheet without its widgets: the member list of "Market
// Systems" (which chosen files become members, the row texts, the descriptions read once per
// run), the fields of "Settings", what OK hands back, and how the document takes it in.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dialogs/setupsheetmodel.h"
#include "dialogs/testoptions.h"
#include "engine/calc/marketsystemdocument.h"
#include "engine/calc/portfolio.h"
#include "platform/oledate.h"

// A chosen file is a member file when its name, trimmed of blanks, ends in "qvx" in any case.
bool IsMemberFilePath(std::string_view path);

// "Market System" and "File Location" of a member path: the name after the last separator,
// and the folder up to and including it (empty without a separator).
struct MemberPathParts {
  std::string name;
  std::string location;
  bool operator==(const MemberPathParts&) const = default;
};
MemberPathParts SplitMemberPath(const std::string& path);

// The description cell of each member file, read at most once per file version: the entry is
// kept while the file's modification time stays the same. Reading takes the document's
// records only, never its trades file.
class MemberDescriptionCache {
 public:
  using Reader = std::function<std::optional<MarketSystemDocumentTitle>(const std::string& path)>;
  explicit MemberDescriptionCache(Reader reader = ReadMarketSystemDocumentTitle) : m_reader(std::move(reader)) {}

  // The chart title when the document sets its own, else empty; empty for a file that cannot
  // be read.
  const std::string& Description(const std::string& path);
  // How many documents were read so far.
  int reads() const { return m_reads; }

 private:
  struct Entry {
    std::optional<std::filesystem::file_time_type> stamp;
    std::string description;
  };
  Reader m_reader;
  std::unordered_map<std::string, Entry> m_entries;
  int m_reads = 0;
};

// "Market Systems": the member paths with the reload settings; `opened` when the page was shown
// (only then do its choices reach the portfolio).
class PortSetupMembers {
 public:
  void Load(const Portfolio& portfolio);
  // Appends every chosen member file (trimmed), repeats included; the number added.
  int Add(const std::vector<std::string>& chosen);
  // Drops the rows given (any order, repeats and rows outside ignored); the number removed.
  int Remove(const std::vector<int>& rows);
  int count() const { return static_cast<int>(paths.size()); }

  std::vector<std::string> paths;
  std::int32_t autoReload = 0;
  ReloadParts reload;
  bool opened = false;
};

// "Settings": the combined analysis's account, Monte Carlo, dependency and significance
// settings with the display locale.
struct PortSetupSettings {
  double startingEquity = 0;
  std::uint32_t lcid = 0;
  std::int32_t mcSamples = 500;
  double confidence = 95;
  std::int32_t mcMode = 0;
  std::int32_t predictTrades = 30;
  std::int32_t fallOn = 0, fallTrades = 0;
  double fallPercent = 0;
  std::int32_t riseOn = 0, riseTrades = 0;
  double risePercent = 0;
  std::int32_t runsOn = 0, runsWindow = 0;
  std::int32_t tTestRules = 0, tTestLevel = 4;
  double riskFree = 0;

  static PortSetupSettings From(const AnalysisSettings& a, std::uint32_t lcid);
  // The confidence box's text: its leading number, 0 for letters.
  void ConfidenceText(std::string_view text) { confidence = ConfidenceFromText(text); }
  std::string ConfidenceShown() const { return ConfidenceShownText(confidence); }
  // Into the analysis: the window only while its test is on (clamped to 0 .. orderLength), each
  // probability test's numbers only while it is on, a negative prediction count as 0.
  void To(AnalysisSettings& a, int orderLength) const;
};

// The trade range the combined system shows, remembered before the sheet runs, so that the
// same dates can be shown again after the members change.
struct RememberedRange {
  std::optional<int> first, last;  // 1-based trade numbers
  platform::OleDate firstDate, lastDate;
  int tradeCount = 0;
};
// The range the combined system shows now (its first and last trade, clamped to its trades;
// 0 and 0 without trades); a number without a trade takes the time now as its date.
RememberedRange RememberTradeRange(const Sequence& combined, platform::OleDate now);

// What the sheet opens with and hands back at OK: the page (at OK, the page active then; -1 when
// none was), the member list with its reload settings (taken at OK only when its page was
// opened), the settings, and the range shown when it opened.
struct PortSetupValues {
  int page = 0;
  PortSetupMembers members;
  PortSetupSettings settings;
  RememberedRange range;
  static PortSetupValues From(const Portfolio& portfolio, int page, platform::OleDate now);
};

// 1-based first and last trade of the combined trades whose exit dates, in whole days, lie
// nearest the two dates: the earliest such trade for the start, the latest for the end. Trades
// without a valid exit date are passed over; nothing when no trade has one.
struct TradeNumbers {
  int first = 0, last = 0;
  bool operator==(const TradeNumbers&) const = default;
};
std::optional<TradeNumbers> NearestTradeRange(const std::vector<platform::OleDate>& exitDates,
                                              platform::OleDate firstDate, platform::OleDate lastDate);

struct PortSetupOutcome {
  bool modified = false;
  bool updateViews = false;
  bool summaryStale = false;
  bool reloadTimerChanged = false;
  bool membersChanged = false;
  // The trade range to set again after the members changed.
  std::optional<TradeNumbers> range;
};

// OK of the sheet into the portfolio: locale, members (reloaded when they changed), reload
// settings, settings; the results of the combined system are invalidated when anything that
// feeds them changed. The caller marks the document and sets the range.
PortSetupOutcome ApplyPortfolioSetup(Portfolio& portfolio, const PortSetupValues& values);
