// The rules of a portfolio's setup and position-sizing sheets without widgets: member files,
// descriptions, settings, the document's OK, the nearest-dates range, and the sizing dialogs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>

#include <unistd.h>

#include "calc/portfoliofixture.h"
#include "dialogs/portpsmodel.h"
#include "dialogs/possizemodel.h"
#include "dialogs/portsetupmodel.h"
#include "engine/calc/portfoliodocument.h"
#include "support/recordinguiservices.h"

namespace fs = std::filesystem;
using platform::OleDate;

// Add returns how many paths it took. Of the five, only c.txt is refused: the ending is matched
// without regard to case, blanks round a path are trimmed, a name that is just "qvx" passes, and a
// path already listed is added a second time.
TEST(PortSetupMembers, AddsMemberFilesOnlyAndRemovesInOrder) {
  PortSetupMembers m;
  m.paths = {"/d/x.qvx"};
  EXPECT_EQ(m.Add({"/d/a.QVX", "/d/b.qvx", "/d/c.txt", " /d/x.qvx ", "/d/qvx"}), 4);
  EXPECT_EQ(m.paths, (std::vector<std::string>{"/d/x.qvx", "/d/a.QVX", "/d/b.qvx", "/d/x.qvx", "/d/qvx"}));
  // Rows in any order, repeated or outside the list.
  EXPECT_EQ(m.Remove({3, 0, 3, 9}), 2);
  // Row numbers refer to the list as it stood before the call. Rows 0 and 3 were the two copies of
  // x.qvx; had row 0 gone first and 3 then been applied to the shortened list, /d/qvx would have
  // been lost instead. The repeated 3 counts once and 9 is ignored, hence the result 2.
  EXPECT_EQ(m.paths, (std::vector<std::string>{"/d/a.QVX", "/d/b.qvx", "/d/qvx"}));
  EXPECT_EQ(m.Remove({0, 1, 2}), 3);
  EXPECT_EQ(m.count(), 0);
  EXPECT_EQ(m.Add({"c.txt"}), 0);
}

// The location keeps its trailing separator, so location plus name gives the stored path back.
// Both slash and backslash count as separators on any platform, because a portfolio may hold paths
// stored on another system. Without a separator the location is empty, and a path ending in one
// has an empty name.
TEST(PortSetupMembers, SplitsNameAndLocationAtTheLastSeparator) {
  struct Case {
    const char* path;
    MemberPathParts parts;
  } cases[] = {
      {R"(C:\Data\trend.qvx)", {"trend.qvx", R"(C:\Data\)"}},
      {"/home/u/sys/a.qvx", {"a.qvx", "/home/u/sys/"}},
      {"trend.qvx", {"trend.qvx", ""}},
      {"/dir/", {"", "/dir/"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitMemberPath(c.path), c.parts) << c.path;
}

// Hours are not wrapped at a day: 1.5 days shows as 36 hours, and 3615897 days as 3615897 * 24 =
// 86781528 hours, which still fits 32 bits. One second, stored as the fraction 1/86400, must not
// be lost to truncation. Values that are not a number or lie beyond any date span show as zeros.
TEST(PortSetupMembers, ShowsTheStoredIntervalOnWholeSeconds) {
  struct Case {
    double days;
    ReloadParts parts;
  } cases[] = {
      {1.5, {36, 0, 0}},
      {0.5, {12, 0, 0}},
      {1.0 / 86400, {0, 0, 1}},
      // The largest interval a date span holds still splits exactly.
      {3615897.0, {86781528, 0, 0}},
      {std::numeric_limits<double>::quiet_NaN(), {0, 0, 0}},
      {1e300, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    Portfolio p;
    p.m_combined.DataSource().reloadInterval = platform::OleSpan(c.days);
    PortSetupMembers m;
    m.Load(p);
    EXPECT_EQ(m.reload, c.parts) << c.days;
  }
}

// Text without a leading number gives 0, not the previous value, so the 97.5 entered before does
// not survive "abc". The shown text has two decimals whatever was typed.
TEST(PortSetupSettings, ConfidenceReadsTheLeadingNumber) {
  PortSetupSettings s;
  s.ConfidenceText("97.5");
  EXPECT_EQ(s.confidence, 97.5);
  EXPECT_EQ(s.ConfidenceShown(), "97.50");
  s.ConfidenceText("abc");
  EXPECT_EQ(s.confidence, 0);
}

TEST(PortSetupSettings, StoresTestNumbersOnlyWhileTheirTestIsOn) {
  Analysis a;
  a.m_mcFallPercent = 5;
  a.m_mcRiseTrades = 7;
  a.m_dependencyWindowLength = 3;
  // From copies the numbers of the analysis into the sheet's values, so the edits below touch
  // nothing in the analysis until To is called.
  PortSetupSettings s = PortSetupSettings::From(a, 0x0409);
  // The switch of this test is not turned on, so the 50 must be dropped and the stored 5 kept.
  s.fallPercent = 50;
  s.riseOn = 1;
  s.riseTrades = 70;
  s.runsOn = 1;
  s.runsWindow = 500;
  s.predictTrades = -4;
  // The second argument caps the window of the runs test: 500 is stored as 120. The negative count
  // of trades to predict is raised to 0.
  s.To(a, 120);
  EXPECT_EQ(a.m_mcFallPercent, 5);
  EXPECT_EQ(a.m_mcRiseTrades, 70);
  EXPECT_EQ(a.m_dependencyWindowLength, 120);
  EXPECT_EQ(a.m_mcPredictTrades, 0);
}

// The result holds trade numbers counted from 1. Dates are cut to whole days before distances are
// compared, and a tie goes outwards, so the range takes in every trade of the boundary days.
TEST(NearestTradeRange, TakesWholeDaysEarliestForTheStartLatestForTheEnd) {
  const auto d = [](double v) { return OleDate(v); };
  const OleDate bad = OleDate::invalid();
  struct Case {
    std::vector<OleDate> exits;
    double first, last;
    TradeNumbers want;
  } cases[] = {
      // Exact days; the times of day do not count.
      {{d(10.2), d(11.9), d(12.5), d(13.1)}, 11.0, 12.99, {2, 3}},
      // Ties: the first of the nearest for the start, the last for the end.
      {{d(10), d(12), d(12), d(14), d(14)}, 12, 13, {2, 5}},
      {{d(10), d(12), d(12), d(14), d(14)}, 11, 11, {1, 3}},
      {{d(10), d(12), d(12), d(14)}, 12.7, 12.2, {2, 3}},
      // Trades without a valid exit date are passed over.
      {{bad, d(20), bad, d(30), bad}, 0, 100, {2, 4}},
      // Beyond either end: the outermost trades.
      {{d(10), d(11)}, 1, 99, {1, 2}},
  };
  // In the second case the end, 13, is one day from both 12 and 14, so the last trade on 14,
  // number 5, wins. In the fourth, 12.7 to 12.2 looks reversed, but both are day 12 and give
  // trades 2 to 3. Trades without a date still use up a number: the valid ones among five are 2
  // and 4.
  for (const Case& c : cases) {
    const auto got = NearestTradeRange(c.exits, d(c.first), d(c.last));
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, c.want) << c.first << " " << c.last;
  }
  // With no valid exit date there is nothing to be nearest to, so callers get an empty optional
  // and must test it before use.
  EXPECT_FALSE(NearestTradeRange({bad, bad}, d(1), d(2)));
  EXPECT_FALSE(NearestTradeRange({}, d(1), d(2)));
}

TEST(RememberTradeRange, TakesTheRangeTheCombinedSystemShows) {
  Portfolio p;
  porttest::Build(p, {porttest::DatedMember({porttest::Day(1, 0, 1), porttest::Day(1, 1, 5), porttest::Day(1, 2, 9)})});
  // A fixed time far from the trades' dates, so that a date taken from the clock can't be mistaken
  // for one taken from a trade.
  const OleDate now(50000);
  Sequence s = p.m_combined.m_sequence;
  // The sequence holds its range as indices from 0, while the remembered range holds numbers from
  // 1: indices 1 and 2 come back as trades 2 and 3.
  s.m_firstTrade = 1;
  s.m_lastTrade = 2;
  const RememberedRange r = RememberTradeRange(s, now);
  EXPECT_EQ(r.first, 2);
  EXPECT_EQ(r.last, 3);
  EXPECT_EQ(r.firstDate.value(), 40005);
  EXPECT_EQ(r.lastDate.value(), 40009);
  EXPECT_EQ(r.tradeCount, 3);
  // A damaged range is clamped to the trades, as the chart shows it.
  s.m_firstTrade = -7;
  s.m_lastTrade = 99;
  const RememberedRange clamped = RememberTradeRange(s, now);
  EXPECT_EQ(clamped.first, 1);
  EXPECT_EQ(clamped.last, 3);
  // Without trades there is no trade to date: the time now.
  const RememberedRange none = RememberTradeRange(Sequence{}, now);
  // Number 0 marks "no trade", since real trade numbers start at 1.
  EXPECT_EQ(none.first, 0);
  EXPECT_EQ(none.firstDate.value(), 50000);
}

TEST(MemberDescriptionCache, ReadsEachFileVersionOnce) {
  // The process number keeps test runs going on at the same time out of each other's files.
  const fs::path dir = fs::temp_directory_path() / ("qvx_desc_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string a = (dir / "a.qvx").string(), b = (dir / "b.qvx").string();
  std::ofstream(a) << "x";
  std::ofstream(b) << "x";
  int reads = 0;
  // The running count goes into the title, so an expected text tells which read produced it:
  // "Trend 1" asked for a second time proves that the cache answered.
  MemberDescriptionCache cache([&](const std::string& path) -> std::optional<MarketSystemDocumentTitle> {
    ++reads;
    if (path == a) return MarketSystemDocumentTitle{false, "Trend " + std::to_string(reads)};
    return MarketSystemDocumentTitle{true, "automatic"};
  });
  EXPECT_EQ(cache.Description(a), "Trend 1");
  // A title that was made automatically is no description, so the row stays empty rather than
  // showing it.
  EXPECT_EQ(cache.Description(b), "");
  EXPECT_EQ(cache.Description(a), "Trend 1");
  EXPECT_EQ(cache.Description((dir / "missing.qvx").string()), "");
  // Two reads for four questions: the repeated one came from the cache, and the missing file never
  // reached the reader.
  EXPECT_EQ(reads, 2);
  // A changed file is read again.
  fs::last_write_time(a, fs::last_write_time(a) + std::chrono::seconds(5));
  // The write time alone marks the new version, as the content is still "x". It is moved by five
  // seconds because a quick rewrite could fall within the file system's time resolution. The count
  // was 2, so this read yields "Trend 3".
  EXPECT_EQ(cache.Description(a), "Trend 3");
  fs::remove_all(dir);
}

TEST(MemberDescriptionCache, ReadsTheTitleWithoutTheTradesFile) {
  RecordingUiServices ui;  // any message (a trades-file question) fails the test
  const fs::path dir = fs::temp_directory_path() / ("qvx_title_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // The document names its trades file beside it; only the document is copied.
  const std::string doc = (dir / "es-futures.qvx").string();
  fs::copy_file(QVX_SOURCE_DIR "/examples/es-futures.qvx", doc, fs::copy_options::overwrite_existing);
  const auto title = ReadMarketSystemDocumentTitle(doc);
  ASSERT_TRUE(title);
  // Without a reader passed in, the cache uses its own, which must agree with the title read
  // directly above.
  MemberDescriptionCache cache;
  EXPECT_EQ(cache.Description(doc), title->autoTitle ? "" : title->title);
  fs::remove_all(dir);
}

// ---- The document's OK ------------------------------------------------------------------------

class PortSetupApply : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets its own directory, named by process and test, so that tests run in parallel
    // don't remove each other's files in TearDown.
    dir = fs::temp_directory_path() / ("qvx_portsetup_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    for (const char* f : {"es-futures.qvx", "es-futures-default.csv", "cl-crude.qvx", "cl-executions.xml",
                          "futures-portfolio.qvxport"})
      fs::copy_file(fs::path(QVX_SOURCE_DIR "/examples") / f, dir / f, fs::copy_options::overwrite_existing);
    PortChartFormat format;
    std::int32_t version = 0;
    ASSERT_EQ(LoadPortfolioDocument((dir / "futures-portfolio.qvxport").string(), p, format, version),
              DocumentReadStatus::Read);
    ASSERT_EQ(p.m_memberCount, 2);
    // Results are marked valid without being calculated, so a test can see whether the OK
    // discarded or kept them.
    p.m_optData.m_valid = 1;
    p.m_combined.m_analysis.m_mcValid = 1;
    p.m_combined.m_analysis.m_tTestDone = 1;
  }
  void TearDown() override { fs::remove_all(dir); }
  // What the sheet returns when the user changes nothing and never opens the members page. Tests
  // start from this and alter one thing, so any reported change comes from that one thing.
  PortSetupValues unchanged() const {
    PortSetupValues r;
    r.settings = PortSetupSettings::From(p.m_combined.m_analysis, p.m_combined.m_info.displayLcid);
    return r;
  }
  PortSetupMembers members() const {
    PortSetupMembers m;
    m.Load(p);
    // This flag says that the page was shown. Without it the OK ignores the list and the reload
    // settings held here.
    m.opened = true;
    return m;
  }

  RecordingUiServices ui;
  fs::path dir;
  Portfolio p;
};

TEST_F(PortSetupApply, SettingsPageAloneKeepsMembersAndInterval) {
  p.m_combined.DataSource().reloadInterval = platform::OleSpan(0.25);
  p.m_combined.DataSource().autoReload = 1;
  const std::vector<std::string> paths = p.m_memberPaths;
  // The member list handed over is empty, but its page was not opened, so the emptiness must not
  // be taken as a request to remove all members.
  const PortSetupOutcome out = ApplyPortfolioSetup(p, unchanged());
  EXPECT_FALSE(out.modified || out.updateViews || out.membersChanged || out.summaryStale);
  EXPECT_EQ(p.m_memberPaths, paths);
  EXPECT_EQ(p.m_combined.DataSource().reloadInterval.days(), 0.25);
  EXPECT_EQ(p.m_combined.DataSource().autoReload, 1);
  EXPECT_EQ(p.m_optData.m_valid, 1);
  EXPECT_EQ(p.m_combined.m_analysis.m_mcValid, 1);
}

TEST_F(PortSetupApply, SameFilesInAnotherOrderReloadNothing) {
  PortSetupValues r = unchanged();
  r.members = members();
  // The lists are compared without regard to order, so a swap alone neither reloads the files nor
  // drops the optimization results.
  std::swap(r.members.paths[0], r.members.paths[1]);
  const PortSetupOutcome out = ApplyPortfolioSetup(p, r);
  EXPECT_FALSE(out.membersChanged || out.modified);
  EXPECT_EQ(p.m_optData.m_valid, 1);
}

TEST_F(PortSetupApply, ChangedMembersReload) {
  const int before = p.m_combined.m_sequence.m_tradeCount;
  PortSetupValues r = unchanged();
  r.members = members();
  // Removes the second of the two members. Trades must drop but not to zero, which shows that the
  // combined sequence was rebuilt from the remaining one.
  r.members.Remove({1});
  const PortSetupOutcome out = ApplyPortfolioSetup(p, r);
  EXPECT_TRUE(out.membersChanged && out.modified && out.updateViews && out.summaryStale);
  EXPECT_EQ(p.m_memberCount, 1);
  EXPECT_LT(p.m_combined.m_sequence.m_tradeCount, before);
  EXPECT_GT(p.m_combined.m_sequence.m_tradeCount, 0);
}

TEST_F(PortSetupApply, AddingAMemberKeepsTheShownDatesByNearestExits) {
  // A reference on purpose: after the OK it reads the rebuilt sequence, and the day lookup below
  // depends on that. The shown range is set on a copy, so the portfolio itself is untouched.
  const Sequence& s = p.m_combined.m_sequence;
  ASSERT_TRUE(s.m_hasDates);
  Sequence shown = s;
  shown.m_firstTrade = 19;
  shown.m_lastTrade = 39;
  // Indices 19 and 39 are trades 20 and 40. The dates have to be remembered before the OK, as new
  // trades mixed in afterwards give the same dates other numbers.
  const RememberedRange range = RememberTradeRange(shown, OleDate::now());
  PortSetupValues r = unchanged();
  r.members = members();
  r.members.Add({(dir / "cl-crude.qvx").string()});
  r.range = range;
  const PortSetupOutcome out = ApplyPortfolioSetup(p, r);
  ASSERT_TRUE(out.range);
  // Numbers count from 1, so one is taken off for the index. Only whole days are compared, because
  // the nearest exit is chosen by day and may have another time.
  const auto day = [&](int number) { return std::trunc(s.m_trades[static_cast<std::size_t>(number - 1)].m_exitDate.value()); };
  EXPECT_EQ(day(out.range->first), std::trunc(range.firstDate.value()));
  EXPECT_EQ(day(out.range->last), std::trunc(range.lastDate.value()));
  // The whole range shown: nothing to set again.
  PortSetupValues again = unchanged();
  again.members = members();
  again.members.Remove({2});
  Sequence whole = s;
  whole.m_firstTrade = 0;
  whole.m_lastTrade = s.m_tradeCount - 1;
  again.range = RememberTradeRange(whole, OleDate::now());
  EXPECT_FALSE(ApplyPortfolioSetup(p, again).range);
}

TEST_F(PortSetupApply, NoStartingAccountTakesTheLargestMembers) {
  p.m_members[0].m_analysis.m_startingEquity = 10000;
  p.m_members[1].m_analysis.m_startingEquity = 25000;
  PortSetupValues r = unchanged();
  // Zero stands for "no starting account": the OK then puts in the largest of the members' values,
  // here 25000 out of 10000 and 25000, and not their sum.
  r.settings.startingEquity = 0;
  const PortSetupOutcome out = ApplyPortfolioSetup(p, r);
  EXPECT_TRUE(out.summaryStale);
  EXPECT_EQ(p.m_combined.m_analysis.m_startingEquity, 25000);
}

TEST_F(PortSetupApply, ALocaleChangeAloneUpdatesTheViewsAndKeepsResults) {
  PortSetupValues r = unchanged();
  // Picks whichever of German and US English is not in use, so the locale really changes whatever
  // the example file holds.
  r.settings.lcid = p.m_combined.m_info.displayLcid == 0x0407 ? 0x0409 : 0x0407;
  const PortSetupOutcome out = ApplyPortfolioSetup(p, r);
  EXPECT_TRUE(out.modified && out.updateViews);
  EXPECT_FALSE(out.summaryStale);
  EXPECT_EQ(p.m_combined.m_info.displayLcid, r.settings.lcid);
  EXPECT_EQ(p.m_combined.m_analysis.m_mcValid, 1);
}

TEST_F(PortSetupApply, ReloadSettingsComeBackOnlyFromTheShownPage) {
  p.m_combined.DataSource().reloadInterval = platform::OleSpan(1.0 / 3);
  PortSetupValues r = unchanged();
  r.members = members();
  // Parts that split from the stored interval keep it exactly.
  EXPECT_FALSE(ApplyPortfolioSetup(p, r).modified);
  // Compared exactly and not with a tolerance: a third of a day shows as 8 hours, and an interval
  // rebuilt from those parts could differ in its last bits and mark the document as modified.
  EXPECT_EQ(p.m_combined.DataSource().reloadInterval.days(), 1.0 / 3);
  r.members.autoReload = 1;
  r.members.reload = {1, 30, 0};
  const PortSetupOutcome out = ApplyPortfolioSetup(p, r);
  EXPECT_TRUE(out.modified);
  EXPECT_TRUE(out.reloadTimerChanged);  // switched on: the timer starts at once
  // One hour and thirty minutes is 1.5 hours, stored as a fraction of a day: 1.5 / 24 = 0.0625.
  EXPECT_DOUBLE_EQ(p.m_combined.DataSource().reloadInterval.days(), 1.5 / 24);
}

// ---- Position sizing --------------------------------------------------------------------------

class PortPSModels : public ::testing::Test {
 protected:
  // Each source gets its own fixed-risk value so that a test can tell them apart. For the first
  // member these are 2 from the user, 3 from its file and 1.5 from the optimization; the second
  // member's user value is 3.
  void SetUp() override {
    porttest::Build(p, {porttest::Undated({100, -50, 80}), porttest::Undated({30, 40})});
    for (int i = 0; i < 2; ++i) {
      PortPSData& d = p.m_memberSizing[static_cast<std::size_t>(i)];
      d.m_userParam1[kSizingFixedRisk] = 2 + i;
      d.m_userParam1[kSizingKelly] = 0.25;
      d.m_optParam1[kSizingFixedRisk] = 1.5;
    }
    p.m_members[0].m_analysis.m_sizingMethod = kSizingFixedRisk;
    p.m_members[0].m_analysis.m_fixedFraction = 3;
  }
  Portfolio p;
};

TEST_F(PortPSModels, WritesNothingUnlessThePageWasOpened) {
  PortPSMembersModel page;
  page.WriteBack(p);
  EXPECT_EQ(p.m_memberMethod[0], kSizingFixedUnits);

  page.Open(p);
  page.SetMember(0, kSizingFixedRisk, ParameterSource::User, {4, 0, 0});
  // The nines are passed along with a source that is not the user's, so WriteBack must store the
  // method and the source but not these values.
  page.SetMember(1, kSizingFixedRisk, ParameterSource::PortfolioOptimization, {9, 9, 9});
  EXPECT_EQ(p.m_memberMethod[0], kSizingFixedUnits);  // only the sheet's OK writes
  page.WriteBack(p);
  EXPECT_EQ(p.m_memberMethod, (std::vector<std::int32_t>{kSizingFixedRisk, kSizingFixedRisk}));
  EXPECT_EQ(p.m_memberParamSource[1], ParameterSource::PortfolioOptimization);
  EXPECT_EQ(p.m_memberSizing[0].m_userParam1[kSizingFixedRisk], 4);
  EXPECT_EQ(p.m_memberSizing[1].m_userParam1[kSizingFixedRisk], 3);  // other sources keep the user's values
}

// Member 1, without a description, is named by its file; its values read in the portfolio's
// locale (en-US) though it shows its own figures in German.
TEST_F(PortPSModels, RowTextsFollowTheSource) {
  PortPSMembersModel page;
  // The page is opened before the names, paths and locales change below, yet the rows show the new
  // ones: RowText reads them from the portfolio at each call, so the portfolio must outlive the
  // page.
  page.Open(p);
  p.m_memberPaths[0] = "/data/trend.qvx";
  p.m_members[0].m_info.description = "";
  p.m_members[1].m_info.description = "Breakout";
  p.m_combined.m_info.displayLcid = 0x0409;
  p.m_members[0].m_info.displayLcid = 0x0407;
  struct Case {
    int source;
    const char* sourceText;
    const char* values;
  } cases[] = {{ParameterSource::User, "User Selected", "ff = 2.500%"},
               {ParameterSource::MemberFile, "Market System File", "ff = 3.000%"},
               {ParameterSource::PortfolioOptimization, "Portfolio Optimization", "ff = 1.500%"},
               {7, "unknown", "ff = 0.000%"}};
  for (const Case& c : cases) {
    // The 2.5 shows only while the source is the user. The other sources fetch their own figures,
    // 3 and 1.5, and an unknown source falls back to zeros instead of failing.
    page.SetMember(0, kSizingFixedRisk, c.source, {2.5, 0, 0});
    const PortPSMembersModel::Row row = page.RowText(0);
    EXPECT_EQ(row.number, "1");
    EXPECT_EQ(row.name, "trend.qvx");
    EXPECT_EQ(row.path, "/data/trend.qvx");
    EXPECT_EQ(row.source, c.sourceText);
    EXPECT_EQ(row.values, c.values) << c.sourceText;
  }
  EXPECT_EQ(page.RowText(1).name, "Breakout");
  // Members kept in one folder are told apart, also by a path stored on Windows.
  p.m_memberPaths[0] = "C:\\Data\\Trend.qvx";
  EXPECT_EQ(page.RowText(0).name, "Trend.qvx");
  // The member's own method is put back after naming the working one.
  EXPECT_EQ(p.m_members[0].m_analysis.m_sizingMethod, kSizingFixedRisk);
}

// A fee or a withdrawal standing last in a member's file is no trade of its own: the values its
// file gives are those of its trades, as its next trade takes them.
TEST(PortPSMemberValues, OwnFileValuesPassOverACostStandingLast) {
  Portfolio p;
  porttest::Build(p, {porttest::Undated({100}),
                      porttest::MemberTrades{{calctest::PlTrade(30), calctest::OfType(calctest::PlTrade(-25), kTradeCostFee)}}});
  p.m_members[1].m_analysis.m_fixedUnits = 4;
  p.m_memberParamSource[1] = ParameterSource::MemberFile;
  // Three values come back for any method; those that fixed units doesn't use are 0.
  EXPECT_EQ(MemberSourceValues(p, 1, kSizingFixedUnits, ParameterSource::MemberFile), (std::array<double, 3>{4, 0, 0}));
  PortPSMembersModel page;
  page.Open(p);
  page.SetMember(1, kSizingFixedUnits, ParameterSource::MemberFile, {});
  EXPECT_EQ(page.RowText(1).values, "Contracts = 4");
}

TEST_F(PortPSModels, MethodDialogShowsStoredUserValuesAfterASourceSwitch) {
  // The 7 comes from the page and is not yet in the portfolio, which still holds 2 for this
  // member. The dialog must start from the page's value, or an edit made there earlier would seem
  // lost.
  PortPSMethModel dlg(p, 0, kSizingFixedRisk, ParameterSource::User, {7, 0, 0});
  dlg.Show();
  EXPECT_EQ(dlg.values[0], 7);  // the working values stand in for the stored ones
  dlg.values[0] = 99;           // typed
  dlg.SelectSource(ParameterSource::MemberFile);
  EXPECT_EQ(dlg.values[0], 3);
  EXPECT_TRUE(dlg.ReadOnly(0) && dlg.ReadOnly(1));
  dlg.SelectSource(ParameterSource::User);
  // Neither the typed 99 nor the portfolio's 2 returns: switching the source discards unsaved
  // typing and goes back to the values the dialog was opened with.
  EXPECT_EQ(dlg.values[0], 7);
  EXPECT_FALSE(dlg.ReadOnly(0));

  dlg.SelectPosition(MethodListPosition(kSizingKelly));
  EXPECT_EQ(dlg.method, kSizingKelly);
  EXPECT_EQ(dlg.values[0], 0.25);
  // Read-only even though the source is still the user, since for this method the value comes from
  // the trades.
  EXPECT_TRUE(dlg.ReadOnly(0));
}

TEST_F(PortPSModels, AnUndefinedMethodStaysUndefined) {
  PortPSMethModel dlg(p, 0, kSizingUndefined, ParameterSource::User, {});
  dlg.Show();
  // An undefined method has no place in the list, so nothing is selected. Showing the dialog must
  // not turn that into the first entry, as an OK would then change the member.
  EXPECT_EQ(dlg.position, -1);
  EXPECT_EQ(dlg.item().listCaption, "None");
  EXPECT_EQ(dlg.method, kSizingUndefined);
  for (int v = 0; v < 3; ++v) EXPECT_FALSE(dlg.Visible(v));
}

TEST_F(PortPSModels, SetAllStartsFromTheFirstMemberAndAppliesByMethod) {
  PortPSMembersModel page;
  page.Open(p);
  page.SetMember(1, kSizingFixedRisk, ParameterSource::User, {5, 0, 0});
  {
    const PSSetAllModel all(page);
    // A switch starts on only where the members agree: the methods differ, while both sources are
    // the user's. The position and values come from the first member, which has fixed units with a
    // value of 1.
    EXPECT_EQ(all.methodOn, 0);  // the methods differ
    EXPECT_EQ(all.sourceOn, 1);
    EXPECT_EQ(all.position, MethodListPosition(kSizingFixedUnits));
    EXPECT_EQ(all.values[0], 1);
  }
  struct Case {
    int method;
    std::int32_t wantSource;
    bool valuesSet;
    bool sourceEnabled;
  } cases[] = {
      {kSizingKelly, ParameterSource::MemberFile, false, false},
      {kSizingOptimalF, ParameterSource::MemberFile, false, false},
      {kSizingNone, ParameterSource::User, false, false},
      {kSizingMaxPossible, ParameterSource::User, false, false},
      {kSizingFixedAmount, ParameterSource::User, true, true},
  };
  for (const Case& c : cases) {
    // Each case works on a copy, so what one method applied can't leak into the next.
    PortPSMembersModel work = page;
    PSSetAllModel all(work);
    // 8 occurs nowhere on the page, so finding it afterwards proves that Apply wrote it. It is set
    // before the method is chosen, which must keep it.
    all.values = {8, 0, 0};
    all.MethodChosen(MethodListPosition(c.method));
    EXPECT_EQ(all.methodOn, 1);
    EXPECT_EQ(all.sourceEnabled, c.sourceEnabled) << c.method;
    all.Apply(work);
    for (int i = 0; i < 2; ++i) {
      const auto k = static_cast<std::size_t>(i);
      EXPECT_EQ(work.method[k], c.method);
      EXPECT_EQ(work.source[k], c.wantSource) << c.method;
      // Only the fixed amount takes the entered value. Kelly and optimal f force the source to the
      // member's file, the other two force it to the user, and all four leave the members' values
      // alone.
      EXPECT_EQ(work.values[k][0] == 8, c.valuesSet) << c.method;
    }
  }
  // The first row is hidden for the methods whose value comes from the trades.
  PSSetAllModel kelly(page);
  kelly.MethodChosen(MethodListPosition(kSizingKelly));
  EXPECT_FALSE(kelly.Visible(0));
  EXPECT_TRUE(kelly.item().caption1.empty());
}
